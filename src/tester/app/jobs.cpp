/*
 * Runs one test as several child processes of the running executable and joins their results.
 * run_jobs starts all the shards first, then collects them in shard order, prints the output each
 * one left in a file, and merges the summaries they wrote. A temporary folder holds the captured
 * output and the summaries the user did not ask to keep. It has to last until run_merge is done,
 * because that call is given the summaries by path. A refused step budget or an exception ends in
 * exit status 2.
 */
#include "tester/app/jobs.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

#include "process/process.h"
#include "tester/log/settings.h"
#include "tester/scale/merge.h"
#include "tester/scale/shard.h"

namespace tester {
namespace {

constexpr int kExitError = 2;

// A folder for files nobody asked to keep, removed with everything in it.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    const char* dir = getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X's in the buffer it is given,
    // so pattern must be a writable string and names the real folder only after the call.
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/tester-jobs-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot create a folder " + pattern + ": " + std::strerror(errno));
    path_ = pattern;
    // Nor is it left behind when a signal ends the tester.
    process::remove_folder_on_termination(path_);
  }
  ~TemporaryFolder() {
    process::remove_folder_on_termination("");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy's destructor would remove the folder while the original still uses it.
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Rewinds first because a child that wrote through this descriptor moved the file offset it shares
// with the parent. Without the lseek, reading would begin where the child stopped and give
// nothing.
std::string read_all(int fd) {
  std::string text;
  char chunk[4096];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(got));
  return text;
}

// Tells a file that cannot be opened (nothing returned, the reason in `error`) from an empty one
// (an empty string).
std::optional<std::string> read_file(const std::string& path, std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return std::nullopt;
  }
  std::string text = read_all(fd);
  close(fd);
  return text;
}

// One shard run by this tester: its child and where its output goes.
struct Job {
  Shard shard;
  std::string summary;
  int output_fd = -1;
  std::unique_ptr<process::Child> child;
  int status = 0;
};

}  // namespace

int run_jobs(const std::string& program, const std::vector<std::string>& args,
             const TesterOptions& options, std::int32_t seed, std::ostream& out,
             std::ostream& err) {
  // The caller must have made sure that --jobs was given: the optional is read unchecked.
  const std::uint32_t count = *options.jobs;
  // Each shard would refuse a budget that leaves one of them without a step,
  // and leave a summary of no test: refused before any starts.
  if (const std::optional<std::string> message =
          check_shard_budget(options.steps.value_or(RunSettings().steps), count)) {
    err << "tester: error: " << *message << " (-j " << count << ")\n";
    return kExitError;
  }
  try {
    // Declared before `jobs` and so destroyed after it: when an exception leaves this block, the
    // Child objects go before the folder their output is in.
    TemporaryFolder folder;
    // With --jobs among its arguments a child would start shards itself. The seed, summary, log
    // and progress options are set anew for each child below, and the report and JUnit file are
    // written once, from the merged summaries.
    const std::vector<std::string> common =
        args_without(args, {"jobs", "seed", "summary", "log", "report", "junit", "no-progress"});
    out << "tester: seed " << seed << ", " << count << " shards at once" << std::endl;
    std::vector<Job> jobs(count);
    for (std::uint32_t k = 1; k <= count; ++k) {
      Job& job = jobs[k - 1];
      job.shard = {k, count};
      // One shard's summary would be named as the merged one: it is kept aside.
      job.summary = options.summary && count > 1
                        ? shard_path(*options.summary, job.shard)
                        : folder.path() + "/" + shard_path("summary.json", job.shard);
      // The child's own options go before the common words, since those end with the
      // implementation's command, where `--shard` would be read as an argument of the
      // implementation.
      std::vector<std::string> argv = {
          program,     "--shard",   shard_name(job.shard), "--seed", std::to_string(seed),
          "--summary", job.summary, "--no-progress"};
      if (options.log) argv.insert(argv.end(), {"--log", shard_path(*options.log, job.shard)});
      argv.insert(argv.end(), common.begin(), common.end());
      const std::string output = folder.path() + "/" + shard_path("output.txt", job.shard);
      job.output_fd = open(output.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (job.output_fd < 0)
        throw std::runtime_error("cannot create " + output + ": " + std::strerror(errno));
      process::SpawnOptions spawn;
      // The child is this same binary, however the tester was found; `program` only serves as its
      // argv[0].
      spawn.program = "/proc/self/exe";
      spawn.in = process::Redirect::null();
      spawn.out = process::Redirect::to_fd(job.output_fd);
      spawn.err = process::Redirect::to_fd(job.output_fd);
      spawn.end_with_parent = true;
      job.child = std::make_unique<process::Child>(argv, spawn);
    }
    // Collecting begins only after every shard has been started. Waiting inside the loop above
    // would run them one after another.
    std::vector<SummaryFile> files;
    for (Job& job : jobs) {
      job.status = job.child->stop(-1);
      out << "--- shard " << shard_name(job.shard) << " ("
          << process::describe_wait_status(job.status) << ")\n"
          << read_all(job.output_fd);
      close(job.output_fd);
      SummaryFile file{job.summary, std::nullopt, ""};
      // A shard without a readable summary still gets its entry, with read_error in place of the
      // text, so the merge sees that it is missing.
      file.text = read_file(job.summary, &file.read_error);
      files.push_back(std::move(file));
    }
    out << "--- merged\n";
    const MergedResult merged = merge_summaries(files);
    print_merged(out, merged);
    std::vector<std::string> merge_args;
    if (options.report) merge_args.insert(merge_args.end(), {"--report", *options.report});
    if (options.junit) merge_args.insert(merge_args.end(), {"--junit", *options.junit});
    if (options.summary) merge_args.insert(merge_args.end(), {"--summary", *options.summary});
    if (!merge_args.empty()) {
      // The merged files, written as `tester merge` writes them; its printout
      // is the one above.
      std::vector<std::string> all;
      for (const Job& job : jobs) all.push_back(job.summary);
      all.insert(all.end(), merge_args.begin(), merge_args.end());
      std::ostringstream ignored;
      // run_merge works from the files, apart from `merged` above. If the two disagree, for
      // example 2 here against 0 there, the whole run ends with 2.
      const int status = run_merge(program, all, ignored, err);
      if (status != merge_exit_status(merged)) return kExitError;
    }
    out.flush();
    return merge_exit_status(merged);
  } catch (const std::exception& error) {
    out.flush();
    err << "tester: error: " << error.what() << "\n";
    return kExitError;
  }
}

}  // namespace tester
