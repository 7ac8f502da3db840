#include "coverage/coverage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "coverage/record_reader.h"
#include "coverage/summary.h"
#include "coverage/write_back.h"

namespace coverage {
namespace {

// Opens the data file for reading if it is a regular file. Anything else is
// refused before it is read: a device or a pipe would never end, or end empty
// and then be replaced by a regular file at write-back.
std::FILE* open_data_file(const std::string& path, std::string& refusal) {
  struct stat status;
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    refusal = "not a regular file";
    return nullptr;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {  // replaced meanwhile
    refusal = "not a regular file";
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "r");
  if (file == nullptr) ::close(fd);
  return file;
}

// Whether the file ends inside a line: with a record that lacks its count, a
// file cut short by a full disk or an interrupted copy. Its last record still
// loads as the format says. Any white space ends a record, so a last line
// without its line end is no sign of a cut by itself.
bool ends_inside_a_line(std::FILE* file) {
  if (std::fseek(file, -1, SEEK_END) != 0) return false;  // empty
  return std::fgetc(file) != '\n';
}

std::optional<BlockTable> load_file(Coverage& coverage) {
  std::FILE* file = open_data_file(coverage.data_file, coverage.not_loaded);
  if (file == nullptr) return std::nullopt;
  // A read error (a failing disk) means the table is not really loaded; going
  // on with part of it would write a truncated table back.
  std::optional<BlockTable> table = load_blocks(file);
  if (table) coverage.cut_short = table->last_count_missing && ends_inside_a_line(file);
  std::fclose(file);
  return table;
}

// The count that a block's marks of this run make of the count found, as
// MarkCov counts them: the first covers a block at 0, and in mode I each adds one.
std::int32_t counted(std::int32_t count, std::int64_t marks, bool incremental) {
  if (!incremental) return count == 0 ? 1 : count;
  const std::int64_t sum = std::int64_t{count} + marks;
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

bool init_coverage(Coverage& coverage, const Settings& settings) {
  coverage.mode = parse_mode(settings.mode);
  coverage.data_file = settings.data_file;
  coverage.table = BlockTable{};
  coverage.done = 0;
  coverage.marks.clear();
  coverage.not_loaded.clear();
  coverage.cut_short = false;
  if (coverage.mode.disabled) return true;

  std::optional<BlockTable> table = load_file(coverage);
  if (!table) return false;
  coverage.table = std::move(*table);
  coverage.marks.assign(coverage.table.blocks.size(), 0);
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

  ++coverage.marks[*found];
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
  return update_file(coverage.data_file, [&coverage](std::FILE* current) {
    std::optional<BlockTable> now = current ? load_blocks(current) : coverage.table;
    if (!now) return std::optional<std::string>();
    if (current != nullptr) {
      // The file decides which blocks there are; a block that has left it
      // meanwhile takes its marks with it.
      const BlockTable& loaded = coverage.table;
      for (std::size_t i = 0; i < loaded.blocks.size(); ++i) {
        if (coverage.marks[i] == 0) continue;
        if (std::optional<std::size_t> there = find_block(*now, loaded.blocks[i].name)) {
          std::int32_t& count = now->blocks[*there].count;
          count = counted(count, coverage.marks[i], coverage.mode.incremental);
        }
      }
    }
    return std::optional<std::string>(format_blocks(*now));
  });
}

int run_coverage(const Settings& settings, std::FILE* in, std::FILE* out, std::FILE* err) {
  Coverage coverage;
  coverage.out = out;
  if (!init_coverage(coverage, settings)) {
    std::fprintf(err, "COVERAGEDATAFILE not loaded! (%s)\n", settings.data_file.c_str());
    if (!coverage.not_loaded.empty()) {
      std::fprintf(err, "coverage: %s: %s\n", settings.data_file.c_str(),
                   coverage.not_loaded.c_str());
    }
    return kExitNotLoaded;
  }
  if (coverage.cut_short) {
    std::fprintf(err,
                 "coverage: warning: %s: the last line has no line end; its record may have "
                 "been cut short (it is read as it stands)\n",
                 settings.data_file.c_str());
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
