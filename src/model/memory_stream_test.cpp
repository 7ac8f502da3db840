/*
 * Drives the in-memory stream through ordinary stdio calls and checks overwriting, bounded line
 * reads, seeks, gaps and growth. Reading everything back starts with a rewind, which also flushes
 * pending writes.
 */
#include "model/memory_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string read_all(std::FILE* stream) {
  std::rewind(stream);
  std::string text;
  // An int keeps EOF distinct from every byte value.
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) text += static_cast<char>(c);
  return text;
}

TEST(MemoryStream, BehavesLikeATemporaryFile) {
  std::FILE* stream = open_memory_stream();
  ASSERT_NE(stream, nullptr);
  std::fputs("hello world", stream);
  EXPECT_EQ(std::ftell(stream), 11);
  std::rewind(stream);
  std::fputs("HI", stream);
  EXPECT_EQ(std::ftell(stream), 2);
  EXPECT_EQ(read_all(stream), "HIllo world") << "a shorter write leaves the rest in place";

  char line[8];
  std::rewind(stream);
  ASSERT_NE(std::fgets(line, 3, stream), nullptr);
  EXPECT_STREQ(line, "HI") << "a line read stops at its length";

  ASSERT_EQ(std::fseek(stream, 0, SEEK_END), 0);
  EXPECT_EQ(std::ftell(stream), 11);
  // Moves from 11 to 13, so the "!" makes 14 bytes. The expected string states its length because
  // it contains zeros.
  ASSERT_EQ(std::fseek(stream, 2, SEEK_CUR), 0);
  std::fputs("!", stream);
  EXPECT_EQ(read_all(stream), std::string("HIllo world\0\0!", 14)) << "a gap reads as zeros";
  EXPECT_NE(std::fseek(stream, -1, SEEK_SET), 0);
  EXPECT_EQ(std::fclose(stream), 0);
}

TEST(MemoryStream, HoldsLongTexts) {
  std::FILE* stream = open_memory_stream();
  ASSERT_NE(stream, nullptr);
  // Far more than the first 256-byte allocation, so the buffer has to grow.
  std::string text(100000, 'x');
  text += "\nend";
  std::fputs(text.c_str(), stream);
  EXPECT_EQ(read_all(stream), text);
  std::fclose(stream);
}

}  // namespace
