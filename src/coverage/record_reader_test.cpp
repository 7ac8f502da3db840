#include "coverage/record_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "coverage/test_streams.h"

namespace coverage {
namespace {

using Records = std::vector<std::pair<std::string, std::optional<int>>>;

Records read_all(const std::string& text) {
  auto stream = testing::read_from(text);
  RecordReader reader(stream.get());
  Records records;
  std::string name;
  while (reader.read_name(name)) records.emplace_back(name, reader.read_count());
  EXPECT_FALSE(reader.failed());
  return records;
}

// What the C library's fscanf(stream, "%s %d\n", ...) loop makes of the text:
// the reader must split every input the same way.
Records read_all_with_fscanf(const std::string& text) {
  auto stream = testing::read_from(text);
  Records records;
  std::vector<char> name(text.size() + 1);
  for (;;) {
    int count = 0;
    const int fields = std::fscanf(stream.get(), "%s %d\n", name.data(), &count);
    if (fields == EOF || fields == 0) break;
    records.emplace_back(name.data(), fields == 2 ? std::optional<int>(count) : std::nullopt);
  }
  return records;
}

TEST(RecordReader, SplitsLikeTheCLibrary) {
  const std::vector<std::string> inputs = {
      "",
      " \n\t ",
      "a 1\nb 2\n",
      "a\t 1 \n\n  b\r\n2\v\fc",
      "a\nb\nc",
      "a b 3 c",
      "a -x b 2",   // the lone sign is lost, "x" becomes a name
      "a - 5",      // so is this one, and "5" becomes a name
      "a --5",      // one sign is lost, "-5" becomes a name
      "a +-3 b",    //
      "a +",        // a sign at the very end
      "a -",        //
      "a +5 b -7",  // signed counts
      "a 0x5",      // "0" is the count, "x5" the next name
      "a 12abc 3",  // "12" is the count, "abc" the next name
      "a 0005",     //
      "a 5-",       // "-" is the next name
      "7 8 9",      // a number where a name is due is a name
      "name_with.punct:1 -0",
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE("input: \"" + input + "\"");
    EXPECT_EQ(read_all(input), read_all_with_fscanf(input));
  }
}

TEST(RecordReader, ClampsCountsToTheIntRange) {
  // The C library's result is undefined here; a huge count stays huge.
  EXPECT_EQ(read_all("a 2147483647 b 2147483648 c 99999999999999999999999 d -2147483648 "
                     "e -2147483649 f -99999999999999999999"),
            (Records{{"a", 2147483647},
                     {"b", 2147483647},
                     {"c", 2147483647},
                     {"d", -2147483647 - 1},
                     {"e", -2147483647 - 1},
                     {"f", -2147483647 - 1}}));
}

TEST(RecordReader, ReadsNamesOfAnyLength) {
  const std::string long_name(100000, 'n');
  EXPECT_EQ(read_all(long_name + " 3\n" + long_name + "x"),
            (Records{{long_name, 3}, {long_name + "x", std::nullopt}}));
}

TEST(RecordReader, LeavesTheByteAfterANameUnread) {
  // A mark is acted on before the reader looks past the end of its line, so an
  // interactive writer gets its answer without sending more.
  const std::string text = "mark\nnext";
  auto stream = testing::read_from(text);
  RecordReader reader(stream.get());
  std::string name;
  ASSERT_TRUE(reader.read_name(name));
  EXPECT_EQ(name, "mark");
  EXPECT_EQ(std::getc(stream.get()), '\n');
}

}  // namespace
}  // namespace coverage
