/*
 * Checks the naming of Mealy symbols from two sides: a table fixes the values of each symbol and
 * the way back, and the event parser must take each generated text apart into the same values. The
 * second half is needed because the plain-name rule mirrors the lexer's, and only parsing shows
 * that the two agree.
 */
#include "models/mealy_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/expr.h"

namespace {

TEST(MealyEvents, NamesSymbolsByTheStatedRule) {
  // "0x" alone stays plain because the encoded form needs at least one digit. "0x41" is encoded
  // again, since as written it would decode to "A". In "a||b" the empty middle name turns the
  // whole symbol, bars included, into one hexadecimal value.
  const struct {
    const char* symbol;
    std::vector<std::string> values;
  } cases[] = {
      {"scan_req", {"scan_req"}},
      {"ai1_ce1", {"ai1_ce1"}},
      {"c1_ConnAck__c2_Empty", {"c1_ConnAck__c2_Empty"}},
      {"42", {"42"}},
      {"1abc", {"1abc"}},
      {"0x", {"0x"}},
      {"BTLE|BTLE_DATA|L2CAP_Hdr", {"BTLE", "BTLE_DATA", "L2CAP_Hdr"}},
      {"a b", {"0x612062"}},
      {"_x", {"0x5f78"}},
      {"x_", {"0x785f"}},
      {"of", {"0x6f66"}},
      {"Ofsort", {"0x4f66736f7274"}},
      {"0x41", {"0x30783431"}},
      {"a||b", {"0x617c7c62"}},
      {"a|", {"0x617c"}},
      {"CONNECT(c1)", {"0x434f4e4e45435428633129"}},
      {"\xC3\xA9t\xC3\xA9", {"0xc3a974c3a9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    EXPECT_EQ(symbol_values(c.symbol), c.values);
    EXPECT_EQ(symbol_of_values(c.values), c.symbol) << "the name leads back to the symbol";
  }
  EXPECT_EQ(mealy_event(kMealyOutputGate, "BTLE|BTLE_DATA"), "Out !BTLE !BTLE_DATA");
  EXPECT_EQ(mealy_event(kMealyInputGate, "scan_req"), "In !scan_req");
}

TEST(MealyEvents, EveryEventReadsBackAsItsValues) {
  // The event notation itself is the judge: each value must come back as one
  // offer holding exactly that name.
  for (const char* symbol : {"scan_req", "42", "c1_ConnAck__c2_Empty", "BTLE|BTLE_DATA", "a b",
                             "of", "Of", "ofsort", "oF", "x(y)", "i", "tau", "In"}) {
    SCOPED_TRACE(symbol);
    const std::string text = mealy_event(kMealyOutputGate, symbol);
    ut_event event = parse_event(text.c_str());
    ASSERT_NE(event, nullptr) << text;
    std::vector<std::string> values;
    // Each Cons node carries one offer, so "BTLE|BTLE_DATA" takes two rounds and "a b" one.
    for (ut_experiments list = event->ut_experiments_1; list->prod_sel == sel_Consut_experiments;
         list = list->ut_experiments_1) {
      ut_term term = list->ut_experiment_1->ut_term_1;
      ASSERT_EQ(term->ut_terms_1->prod_sel, sel_Nilut_terms) << "a value is a plain name";
      values.push_back(term->nocasestring_1->name);
    }
    EXPECT_EQ(values, symbol_values(symbol));
  }
}

}  // namespace
