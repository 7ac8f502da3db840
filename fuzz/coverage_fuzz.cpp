// Fuzz target: the coverage filter's data-file loader and mark reader, through
// the whole run (load, tally, write back).
//
// Input layout: the first byte's low three bits select the mode letters C, I
// and D; the rest is the data file, then, after the first line holding only
// "%%", the marks read from standard input. The run is checked against a
// plain model of the tally: the exact summary lines, the exit status, and in
// mode C the exact file written back. The loaded table must also survive
// being written and loaded again unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "coverage/block_table.h"
#include "coverage/coverage.h"
#include "coverage/record_reader.h"
#include "fuzz/fuzz_support.h"

namespace {

[[noreturn]] void fail(const std::string& why) {
  fuzz::property_failed("coverage_fuzz", why);
}

std::filesystem::path work_dir;

void remove_work_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(work_dir, ignored);
}

// A directory of the process's own, in memory where the system offers it:
// mode C renames a new file over the data file at every run.
std::string work_file() {
  work_dir = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
  work_dir /= "coverage-fuzz-" + std::to_string(getpid());
  std::filesystem::create_directories(work_dir);
  std::atexit(remove_work_dir);
  return (work_dir / "blocks.dat").string();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) fail("cannot write the data file for the run");
}

std::string summary(std::int64_t total, std::int64_t done, const std::string* name) {
  float percent = total == 0 ? 0.0f : static_cast<float>(done * 100) / static_cast<float>(total);
  char head[160];
  std::snprintf(head, sizeof head, "LOG COVERAGE total=%lld todo=%lld done=%lld percent=%f",
                static_cast<long long>(total), static_cast<long long>(total - done),
                static_cast<long long>(done), static_cast<double>(percent));
  std::string line = head;
  if (name != nullptr) line += " id=" + *name;
  return line + "\n";
}

std::vector<std::string> marks_in(const std::string& text) {
  fuzz::ByteStream stream(text);
  coverage::RecordReader reader(stream.get());
  std::vector<std::string> marks;
  std::string name;
  while (reader.read_name(name)) {
    marks.push_back(name);
    reader.read_count();
  }
  return marks;
}

struct Expected {
  std::string output;
  std::string written;  // the table in data-file format after the tally
};

// The tally as users are told it works.
Expected tally(std::vector<coverage::Block> blocks, const std::vector<std::string>& marks,
               const coverage::Mode& mode) {
  Expected expected;
  if (mode.disabled) return expected;
  const auto total = static_cast<std::int64_t>(blocks.size());
  std::int64_t done = 0;
  for (const coverage::Block& block : blocks)
    if (block.count > 0) ++done;
  expected.output = summary(total, done, nullptr);
  for (const std::string& mark : marks) {
    std::size_t at = 0;
    while (at < blocks.size() && blocks[at].name != mark) ++at;  // the first of equal names
    if (at == blocks.size()) continue;
    std::int32_t& count = blocks[at].count;
    if (count == 0) {
      ++done;
      count = 1;
      expected.output += summary(total, done, &blocks[at].name);
    } else if (mode.incremental) {
      if (count < std::numeric_limits<std::int32_t>::max()) ++count;
    } else {
      expected.output += summary(total, done, &blocks[at].name);
    }
  }
  for (const coverage::Block& block : blocks)
    expected.written += block.name + " " + std::to_string(block.count) + "\n";
  return expected;
}

std::vector<coverage::Block> load(const std::string& text) {
  fuzz::ByteStream stream(text);
  std::optional<coverage::BlockTable> table = coverage::load_blocks(stream.get());
  if (!table) fail("a table in memory did not load");
  for (const coverage::Block& block : table->blocks) {
    if (block.name.empty()) fail("a block without a name");
    for (char c : block.name)
      if (c == ' ' || (c >= '\t' && c <= '\r')) fail("white space in a block name");
    if (!coverage::find_block(*table, block.name)) fail("a block name that is not found");
  }
  return table->blocks;
}

bool same_blocks(const std::vector<coverage::Block>& a, const std::vector<coverage::Block>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].count != b[i].count) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = work_file();
  if (size == 0) return 0;
  const std::string mode_letters =
      std::string(data[0] & 1 ? "C" : "") + (data[0] & 2 ? "I" : "") + (data[0] & 4 ? "D" : "");
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string file_text = rest;
  std::string mark_text;
  std::size_t separator = rest.find("\n%%\n");
  if (separator != std::string::npos) {
    file_text = rest.substr(0, separator + 1);
    mark_text = rest.substr(separator + 4);
  }

  // The loader on its own, and its own output loaded back.
  const std::vector<coverage::Block> blocks = load(file_text);
  coverage::BlockTable table;
  table.blocks = blocks;
  if (!same_blocks(load(coverage::format_blocks(table)), blocks))
    fail("a table written and loaded again is not the same");

  // The whole run, on a real data file.
  write_file(path, file_text);
  coverage::Settings settings{mode_letters, path};
  fuzz::ByteStream marks(mark_text);
  char* out_text = nullptr;
  std::size_t out_size = 0;
  std::FILE* out = open_memstream(&out_text, &out_size);
  std::FILE* err = std::fopen("/dev/null", "w");
  if (out == nullptr || err == nullptr) fail("cannot open the output streams");
  int status = coverage::run_coverage(settings, marks.get(), out, err);
  std::fclose(out);
  std::fclose(err);
  const std::string output(out_text, out_size);
  std::free(out_text);

  const Expected expected = tally(blocks, marks_in(mark_text), coverage::parse_mode(mode_letters));
  if (status != 0) fail("exit status " + std::to_string(status));
  if (output != expected.output)
    fail("summary lines differ: expected\n" + expected.output.substr(0, 2000) + "got\n" +
         output.substr(0, 2000));
  const std::string after = read_file(path);
  const bool writes_back =
      mode_letters.find('C') != std::string::npos && mode_letters.find('D') == std::string::npos;
  if (after != (writes_back ? expected.written : file_text))
    fail(writes_back ? "the data file written back is wrong" : "the data file was changed");
  return 0;
}
