/*
 * Checks the numbers that intern returns and then the whole text table, so that both a wrong
 * number and a stray or missing entry show up.
 */
#include "models/model_labels.h"

#include <gtest/gtest.h>

namespace {

// On a refused label the test fails with the reason but runs on; ~0u then takes the place of the
// number and equals none of those expected.
uint32_t number(ModelLabels& labels, std::string_view label) {
  std::string error;
  std::optional<uint32_t> n = labels.intern(label, error);
  EXPECT_TRUE(n) << label << ": " << error;
  return n.value_or(~0u);
}

TEST(ModelLabels, OneEntryPerEventInOrderOfFirstUse) {
  ModelLabels labels({});
  EXPECT_EQ(number(labels, "m1(d1)"), 0u);
  EXPECT_EQ(number(labels, "tau"), 1u);
  EXPECT_EQ(number(labels, "m1 !d1"), 0u);  // the same event written otherwise
  EXPECT_EQ(number(labels, "i"), 1u);       // every internal step is "i"
  EXPECT_EQ(number(labels, "m1(d2)"), 2u);
  EXPECT_EQ(number(labels, "m1(d1)"), 0u);
  EXPECT_EQ(labels.texts(), (std::vector<std::string>{"m1 ! d1", "i", "m1 ! d2"}));
}

TEST(ModelLabels, HiddenGatesBecomeInternalIgnoringLetterCase) {
  ModelLabels labels({"H1", "unused", "h2"});
  // A visible label comes first, so the shared internal number is 1 and h3 gets 2.
  EXPECT_EQ(number(labels, "m2(x)"), 0u);
  EXPECT_EQ(number(labels, "h1(x, y)"), 1u);
  EXPECT_EQ(number(labels, "H2"), 1u);
  EXPECT_EQ(number(labels, "i"), 1u);
  EXPECT_EQ(number(labels, "h3"), 2u);  // a gate only sharing a prefix stays visible
  EXPECT_EQ(labels.texts(), (std::vector<std::string>{"m2 ! x", "i", "h3"}));
  EXPECT_EQ(labels.unused_hidden_gates(), (std::vector<std::string>{"unused"}));
}

TEST(ModelLabels, RefusedLabelGivesTheReason) {
  ModelLabels labels({});
  std::string error;
  EXPECT_FALSE(labels.intern("m3(a,)", error));
  EXPECT_NE(error.find("empty argument"), std::string::npos) << error;
  // A refused label must not take a number.
  EXPECT_TRUE(labels.texts().empty());
}

}  // namespace
