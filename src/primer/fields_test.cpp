/*
 * Checks the in-place splitting of driver command lines: getfields through a table of texts in
 * both delimiter modes, get_pairs through a fixture with a three-key table, and the name order the
 * table search depends on. The fixture's run() captures what get_pairs prints, so a test can
 * compare the warnings as well as the values stored. An expected output of "" therefore means that
 * no warning came.
 */
#include "primer/fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ---- getfields ------------------------------------------------------------------

struct SplitCase {
  const char* text;
  int maxargs;
  int multiflag;
  const char* delims;
  // The fields expected; their number also sets the size of the args array in the test.
  std::vector<std::string> fields;
};

TEST(GetFields, Splits) {
  const SplitCase cases[] = {
      // Multi-delimiter mode, as used for key=value.
      {"key=value", 2, 1, "=", {"key", "value"}},
      {"key==value", 2, 1, "=", {"key", "value"}},
      {"key=a=b", 2, 1, "=", {"key", "a=b"}},
      {"key==a==b", 2, 1, "=", {"key", "a==b"}},
      {"key=a b", 2, 1, "=", {"key", "a b"}},
      {"key", 2, 1, "=", {"key"}},
      {"key=", 2, 1, "=", {"key"}},
      {"key==", 2, 1, "=", {"key"}},
      {"=value", 2, 1, "=", {"value"}},
      {"", 2, 1, "=", {}},
      {"===", 2, 1, "=", {}},
      {"\t\ta\t\tb\t", 10, 1, "\t", {"a", "b"}},
      {"a, b,,c", 10, 1, " ,", {"a", "b", "c"}},
      // The last field allowed keeps the rest, delimiters included.
      {"a\tb\tc\t\td", 3, 1, "\t", {"a", "b", "c\t\td"}},
      {"a\tb", 2, 1, "\t", {"a", "b"}},
      {"a\tb\t", 2, 1, "\t", {"a", "b\t"}},
      {"a\tb", 1, 1, "\t", {"a\tb"}},
      // Single-delimiter mode: every delimiter ends a field, even an empty one.
      {"a\t\tb", 10, 0, "\t", {"a", "", "b"}},
      {"\ta\t", 10, 0, "\t", {"", "a", ""}},
      {"", 10, 0, "\t", {""}},
      {"a\t\tb", 2, 0, "\t", {"a", "\tb"}},
      // No room: nothing is split.
      {"a\tb", 0, 1, "\t", {}},
      {"a\tb", -1, 0, "\t", {}},
  };
  for (const SplitCase& c : cases) {
    // A fresh writable copy, because getfields writes string ends into its text.
    std::string text = c.text;
    // One slot more than expected, so that a single surplus field shows up as a mismatch instead
    // of being written past the array.
    std::vector<char*> args(c.fields.size() + 1, nullptr);
    int n = getfields(text.data(), args.data(), c.maxargs, c.multiflag, c.delims);
    std::vector<std::string> fields(args.begin(), args.begin() + std::max(n, 0));
    EXPECT_EQ(fields, c.fields) << "text: " << c.text << " maxargs " << c.maxargs << " multiflag "
                                << c.multiflag;
  }
}

TEST(GetFields, WorksInPlace) {
  char text[] = "ab\tcd";
  char* args[2];
  ASSERT_EQ(getfields(text, args, 2, 1, "\t"), 2);
  EXPECT_EQ(args[0], text);
  EXPECT_EQ(args[1], text + 3);
  // The tab at index 2 has become the end of the first field, which is why the second starts at
  // index 3 with nothing copied.
  EXPECT_EQ(text[2], '\0');
}

// ---- get_pairs ----------------------------------------------------------------------

// The command reader's largest table: three keys in strcmp order.
class GetPairs : public testing::Test {
 protected:
  // Runs get_pairs on a copy of the line; returns what it printed.
  std::string run(const std::string& line) {
    // Kept in a member because the values stored point into this text and are read after run()
    // returns. Another run() replaces the text, so earlier values must be checked before it.
    text_ = line;
    Pair table[] = {{"channel", &channel_}, {"event", &event_}, {"suspension", &suspension_}};
    testing::internal::CaptureStdout();
    get_pairs(text_.data(), table, 3);
    return testing::internal::GetCapturedStdout();
  }
  static std::string value(const char* v) { return v == nullptr ? "<none>" : v; }

  std::string text_;
  char* channel_ = nullptr;
  char* event_ = nullptr;
  char* suspension_ = nullptr;
};

TEST_F(GetPairs, StoresValuesOfKnownKeys) {
  // The line names its keys in another order than the table: only the table has to be sorted.
  EXPECT_EQ(run("event=G !a\tchannel=in"), "");
  EXPECT_EQ(value(event_), "G !a");
  EXPECT_EQ(value(channel_), "in");
  EXPECT_EQ(value(suspension_), "<none>");
}

TEST_F(GetPairs, ExtraTabsChangeNothing) {
  EXPECT_EQ(run("\t\tevent=G\t\t\tchannel=in\t"), "");
  EXPECT_EQ(value(event_), "G");
  EXPECT_EQ(value(channel_), "in");
}

TEST_F(GetPairs, ValueKeepsLaterEqualSignsAndBlanks) {
  // The two equal signs after the key count as one delimiter. The value is then the second and
  // last piece allowed, so the later ones stay in it.
  EXPECT_EQ(run("event==G !a == b\tsuspension=1"), "");
  EXPECT_EQ(value(event_), "G !a == b");
  EXPECT_EQ(value(suspension_), "1");
}

TEST_F(GetPairs, MalformedFieldsWarnAndSetNothing) {
  // Each of the three has a single piece: "event", "channel" and "in". A missing key and a missing
  // value thus give the same warning, and the sound field after them is still stored.
  EXPECT_EQ(run("event=\tchannel\t=in\tsuspension=1"),
            "A_WARNING getfields returns 1\n"
            "A_WARNING getfields returns 1\n"
            "A_WARNING getfields returns 1\n");
  EXPECT_EQ(value(event_), "<none>");
  EXPECT_EQ(value(channel_), "<none>");
  EXPECT_EQ(value(suspension_), "1");
}

TEST_F(GetPairs, EmptyLineDoesNothing) {
  // No fields at all means no round of pairs, so there is not even a warning about 0 pieces.
  EXPECT_EQ(run(""), "");
  EXPECT_EQ(run("\t\t"), "");
  EXPECT_EQ(value(event_), "<none>");
}

TEST_F(GetPairs, UnknownKeysAreIgnoredSilently) {
  // Keys are compared byte for byte, so neither spelling finds "event".
  EXPECT_EQ(run("EVENT=G\tother=x\tEvent=H"), "");
  EXPECT_EQ(value(event_), "<none>");
}

TEST_F(GetPairs, LaterValueWinsWithWarning) {
  // Three values give two warnings, since the first finds the variable still null.
  EXPECT_EQ(run("event=G\tevent=H\tevent=K"),
            "A_WARNING get_items: multiple values for key event\n"
            "A_WARNING get_items: multiple values for key event\n");
  EXPECT_EQ(value(event_), "K");
}

TEST_F(GetPairs, ManyFieldsAreAllReadInOrder) {
  // 25 fields: channel in the tenth (the first field of the second round),
  // event in the 19th and 25th, a malformed field in the 20th.
  std::string line;
  // Rounds treat fields 1 to 9, 10 to 18 and 19 to 25. The last finds fewer than ten fields, which
  // ends the loop.
  for (int i = 1; i <= 25; ++i) {
    std::string field = "k" + std::to_string(i) + "=v" + std::to_string(i);
    if (i == 10) field = "channel=ten";
    if (i == 19) field = "event=nineteen";
    if (i == 20) field = "twenty";
    if (i == 25) field = "event=last";
    // Every third field is followed by two tabs, so fields 9 and 18 put an extra tab exactly where
    // one round hands the rest to the next.
    line += field + (i % 3 == 0 ? "\t\t" : "\t");
  }
  EXPECT_EQ(run(line),
            "A_WARNING getfields returns 1\n"
            "A_WARNING get_items: multiple values for key event\n");
  EXPECT_EQ(value(channel_), "ten");
  EXPECT_EQ(value(event_), "last");
}

// The split into key and value is checked before the table size, so "b" still warns, while "a=1"
// is dropped before the null table would be searched.
TEST(GetPairsTable, EmptyTableStillWarns) {
  std::string line = "a=1\tb";
  testing::internal::CaptureStdout();
  get_pairs(line.data(), nullptr, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "A_WARNING getfields returns 1\n");
}

TEST(PairCmp, OrdersByName) {
  // paircmp reads only the names, so one variable can serve all three entries.
  char* unused = nullptr;
  Pair a = {"channel", &unused};
  Pair b = {"event", &unused};
  Pair upper = {"Event", &unused};
  EXPECT_LT(paircmp(&a, &b), 0);
  EXPECT_GT(paircmp(&b, &a), 0);
  EXPECT_EQ(paircmp(&b, &b), 0);
  EXPECT_NE(paircmp(&b, &upper), 0);
}

}  // namespace
