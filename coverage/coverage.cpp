#include "coverage/coverage.h"

#include <limits>
#include <utility>

#include "coverage/record_reader.h"
#include "coverage/summary.h"
#include "coverage/write_back.h"

namespace coverage {
namespace {

std::optional<BlockTable> load_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return std::nullopt;
  // A read error (a directory, a failing disk) means the table is not really
  // loaded; going on with part of it would write a truncated table back.
  std::optional<BlockTable> table = load_blocks(file);
  std::fclose(file);
  return table;
}

}  // namespace

bool init_coverage(Coverage& coverage, const Settings& settings) {
  coverage.mode = parse_mode(settings.mode);
  coverage.data_file = settings.data_file;
  coverage.table = BlockTable{};
  coverage.done = 0;
  if (coverage.mode.disabled) return true;

  std::optional<BlockTable> table = load_file(coverage.data_file);
  if (!table) return false;
  coverage.table = std::move(*table);
  for (const Block& block : coverage.table.blocks) {
    if (block.count > 0) ++coverage.done;
  }
  print_coverage(coverage, std::nullopt);
  return true;
}

void MarkCov(Coverage& coverage, const std::string& name) {
  if (coverage.mode.disabled) return;
  const std::optional<std::size_t> found = find_block(coverage.table, name);
  if (!found) return;

  std::int32_t& count = coverage.table.blocks[*found].count;
  if (count == 0) {
    ++coverage.done;
    count = 1;
    print_coverage(coverage, found);
  } else if (coverage.mode.incremental) {
    // A block marked more than two thousand million times stays at the top.
    if (count < std::numeric_limits<std::int32_t>::max()) ++count;
  } else {
    print_coverage(coverage, found);
  }
}

void print_coverage(const Coverage& coverage, std::optional<std::size_t> block) {
  const std::string* name = block ? &coverage.table.blocks[*block].name : nullptr;
  write_summary(coverage.out, static_cast<std::int64_t>(coverage.table.blocks.size()),
                coverage.done, name);
}

std::optional<std::string> done_coverage(const Coverage& coverage) {
  if (coverage.mode.disabled || !coverage.mode.cumulative) return std::nullopt;
  return replace_file(coverage.data_file, format_blocks(coverage.table));
}

int run_coverage(const Settings& settings, std::FILE* in, std::FILE* out, std::FILE* err) {
  Coverage coverage;
  coverage.out = out;
  if (!init_coverage(coverage, settings)) {
    std::fprintf(err, "COVERAGEDATAFILE not loaded! (%s)\n", settings.data_file.c_str());
    return kExitNotLoaded;
  }

  RecordReader marks(in);
  std::string name;
  while (marks.read_name(name)) {
    // The mark is tallied before looking for its number, so that on an
    // interactive input its summary appears as soon as its line is complete.
    MarkCov(coverage, name);
    marks.read_count();  // a mark's number means nothing to the tally
  }

  if (const std::optional<std::string> failure = done_coverage(coverage)) {
    std::fprintf(err, "COVERAGEDATAFILE not written back! (%s: %s; the file is left as it was)\n",
                 settings.data_file.c_str(), failure->c_str());
    return kExitNotWritten;
  }
  return 0;
}

}  // namespace coverage
