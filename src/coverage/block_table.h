// The table of coverage blocks: names with hit counts, in data-file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace coverage {

struct Block {
  std::int32_t count = 0;  // hits so far; the block is covered when above 0
  std::string name;
};

struct BlockTable {
  std::vector<Block> blocks;  // in the order of the data file, which is kept on write-back
  // Data files are meant to list their names in strictly ascending byte order, and
  // then a binary search over blocks finds them. Files that are not (edited by
  // hand, say) get an index in name order instead, so that no present name is
  // missed; with duplicate names the first one in the file is the one counted.
  bool sorted = true;
  std::vector<std::size_t> by_name;  // positions in name order; only when !sorted
  bool last_count_missing = false;   // the last record is a name without its count
};

/// Reads every "name count" record of the stream into a new table; a record
/// without a readable count gets count 0. Nothing when the stream fails.
std::optional<BlockTable> load_blocks(std::FILE* stream);

/// The position of the block with exactly this name, or nothing.
std::optional<std::size_t> find_block(const BlockTable& table, const std::string& name);

/// Writes the table in data-file format, one "name count\n" line per block.
std::string format_blocks(const BlockTable& table);

}  // namespace coverage
