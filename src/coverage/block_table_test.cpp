#include "coverage/block_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coverage/test_streams.h"

namespace coverage {
namespace {

BlockTable load(const std::string& text) {
  auto stream = testing::read_from(text);
  std::optional<BlockTable> table = load_blocks(stream.get());
  EXPECT_TRUE(table.has_value());
  return table.value_or(BlockTable{});
}

std::vector<std::pair<std::string, int>> contents(const BlockTable& table) {
  std::vector<std::pair<std::string, int>> result;
  for (const Block& block : table.blocks) result.emplace_back(block.name, block.count);
  return result;
}

TEST(LoadBlocks, RecordsInFileOrderMissingCountsZero) {
  const BlockTable table = load("a 0\nb\t7   c\nd -x 4\ne");
  EXPECT_EQ(contents(table), (std::vector<std::pair<std::string, int>>{
                                 {"a", 0}, {"b", 7}, {"c", 0}, {"d", 0}, {"x", 4}, {"e", 0}}));
  EXPECT_FALSE(table.sorted);  // "x" comes before "e"
}

TEST(LoadBlocks, FailsOnAReadError) {
  // A directory opens for reading but every read fails.
  std::FILE* directory = std::fopen(".", "r");
  ASSERT_NE(directory, nullptr);
  EXPECT_FALSE(load_blocks(directory).has_value());
  std::fclose(directory);
}

TEST(FindBlock, SortedTablesOfEverySize) {
  // Every present name is found and every gap misses, for odd and even sizes,
  // so that each way the search can narrow is taken.
  for (int size = 0; size <= 17; ++size) {
    std::string text;
    for (int i = 0; i < size; ++i) text += "b" + std::to_string(10 + i) + " 0\n";
    const BlockTable table = load(text);
    ASSERT_TRUE(table.sorted);
    for (int i = 0; i < size; ++i) {
      SCOPED_TRACE("size " + std::to_string(size) + ", block " + std::to_string(i));
      EXPECT_EQ(find_block(table, "b" + std::to_string(10 + i)), static_cast<std::size_t>(i));
      EXPECT_EQ(find_block(table, "b" + std::to_string(10 + i) + "x"), std::nullopt);
    }
    EXPECT_EQ(find_block(table, "a"), std::nullopt);
    EXPECT_EQ(find_block(table, "c"), std::nullopt);
    EXPECT_EQ(find_block(table, ""), std::nullopt);
  }
}

TEST(FindBlock, ComparesBytesUnsigned) {
  // Bytes above 0x7f sort after ASCII, as the C library's strcmp orders them.
  const BlockTable table = load("a 0\nz 0\n\xc3\xa9t\xc3\xa9 0\n");
  EXPECT_TRUE(table.sorted);
  EXPECT_EQ(find_block(table, "\xc3\xa9t\xc3\xa9"), 2u);
  EXPECT_EQ(find_block(table, "z"), 1u);
}

TEST(FindBlock, UnsortedTablesStillFindEveryName) {
  const BlockTable table = load("m 0\nc 0\nx 0\na 0\nc 5\n");
  EXPECT_FALSE(table.sorted);
  EXPECT_EQ(find_block(table, "m"), 0u);
  EXPECT_EQ(find_block(table, "x"), 2u);
  EXPECT_EQ(find_block(table, "a"), 3u);
  EXPECT_EQ(find_block(table, "c"), 1u);  // the first of the two
  EXPECT_EQ(find_block(table, "b"), std::nullopt);
  EXPECT_EQ(find_block(table, "z"), std::nullopt);
}

TEST(FormatBlocks, OneLinePerBlockInOrder) {
  BlockTable table = load("b\t3 a\n\nc -2");
  table.blocks[1].count = 2147483647;
  EXPECT_EQ(format_blocks(table), "b 3\na 2147483647\nc -2\n");
  EXPECT_EQ(format_blocks(BlockTable{}), "");
}

}  // namespace
}  // namespace coverage
