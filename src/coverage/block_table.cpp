#include "coverage/block_table.h"

#include <algorithm>
#include <charconv>

#include "coverage/record_reader.h"

namespace coverage {
namespace {

bool strictly_ascending(const std::vector<Block>& blocks) {
  return std::adjacent_find(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
           return a.name >= b.name;
         }) == blocks.end();
}

// The search that data files have always been looked up with. It narrows
// [lo, hi] around the name and settles on one entry, which is the answer only if
// its name is the one sought. Kept step for step so that a sorted table gives
// the same answers it always did.
std::optional<std::size_t> binary_search(const std::vector<Block>& blocks,
                                         const std::string& name) {
  if (blocks.empty()) return std::nullopt;
  std::ptrdiff_t lo = 0;
  std::ptrdiff_t hi = static_cast<std::ptrdiff_t>(blocks.size()) - 1;
  // Division truncates toward zero, so mid is 0 when hi has dropped to -1.
  std::ptrdiff_t mid = (lo + hi) / 2;
  while (lo < hi) {
    const int order = blocks[static_cast<std::size_t>(mid)].name.compare(name);
    if (order > 0) {
      hi = mid - 1;
    } else if (order < 0) {
      lo = mid + 1;
    } else {
      lo = hi = mid;
    }
    mid = (lo + hi) / 2;
  }
  const auto at = static_cast<std::size_t>(mid);
  if (blocks[at].name == name) return at;
  return std::nullopt;
}

}  // namespace

std::optional<BlockTable> load_blocks(std::FILE* stream) {
  BlockTable table;
  RecordReader reader(stream);
  std::string name;
  while (reader.read_name(name)) {
    const std::optional<std::int32_t> count = reader.read_count();
    table.last_count_missing = !count;
    table.blocks.push_back(Block{count.value_or(0), name});
  }
  if (reader.failed()) return std::nullopt;

  table.sorted = strictly_ascending(table.blocks);
  if (!table.sorted) {
    table.by_name.resize(table.blocks.size());
    for (std::size_t i = 0; i < table.by_name.size(); ++i) table.by_name[i] = i;
    // Stable, so that of equal names the one first in the file comes first.
    std::stable_sort(table.by_name.begin(), table.by_name.end(), [&](std::size_t a, std::size_t b) {
      return table.blocks[a].name < table.blocks[b].name;
    });
  }
  return table;
}

std::optional<std::size_t> find_block(const BlockTable& table, const std::string& name) {
  if (table.sorted) return binary_search(table.blocks, name);
  const auto it = std::lower_bound(table.by_name.begin(), table.by_name.end(), name,
                                   [&](std::size_t position, const std::string& sought) {
                                     return table.blocks[position].name < sought;
                                   });
  if (it != table.by_name.end() && table.blocks[*it].name == name) return *it;
  return std::nullopt;
}

std::string format_blocks(const BlockTable& table) {
  std::string text;
  char digits[16];
  for (const Block& block : table.blocks) {
    text += block.name;
    text += ' ';
    const auto end = std::to_chars(digits, digits + sizeof digits, block.count).ptr;
    text.append(digits, end);
    text += '\n';
  }
  return text;
}

}  // namespace coverage
