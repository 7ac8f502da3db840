// Runs the coverage program as its users do: in a directory of its own, with
// the environment, arguments, input and data file of each case, and checks what
// it printed, how it exited and what the data file holds afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "process/process.h"

namespace {

namespace fs = std::filesystem;

using Environment = std::vector<std::pair<std::string, std::string>>;

// run() adds these entries behind the two that program_options() puts in to unset both variables,
// so a value given here has to win over the earlier entry of the same name.
struct Invocation {
  Environment env;  // COVERAGE and COVDATAFILE are unset unless given here
  std::vector<std::string> args;
  // Reaches the program through a file, so the whole text is there from the start and is followed
  // at once by end of input. A case that needs marks to arrive one at a time cannot use run().
  std::string input;
};

struct Outcome {
  std::string out;
  std::string err;
  // The exit code, or 1000 plus the signal number if a signal ended the program. It stays at -1 if
  // the program could not be started.
  int status = -1;
};

// A file that cannot be opened reads as an empty string, the same as an empty file. A case that
// expects no file at all must therefore ask fs::exists.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // program started next sees the complete text. An existing file is replaced.
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh directory per test: the program runs in work/, where its data file
// is; its standard streams are files one level up, out of its way.
class CoverageProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "coverage-program-XXXXXX").string();
    // mkdtemp replaces the six X characters inside the string itself, so afterwards the pattern
    // holds the name of the directory that was made.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directory(work());
  }
  void TearDown() override {
    // A test may have taken the write permission from work/. Without it the entries inside cannot
    // be deleted, so it has to be given back before remove_all.
    fs::permissions(work(), fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }

  fs::path work() const { return root_ / "work"; }
  fs::path data() const { return work() / "cov.dat"; }

  // Shows whether a run left anything beside the data file, such as a temporary file from a failed
  // write-back. The names are sorted because a directory iterator gives them in no fixed order.
  std::vector<std::string> work_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // A file size limit, if given, makes the program's writes to files fail beyond it.
  Outcome run(const Invocation& invocation, std::optional<rlim_t> file_size_limit = {}) {
    write_file(root_ / "stdin", invocation.input);
    Outcome outcome;
    const int in = ::open((root_ / "stdin").c_str(), O_RDONLY | O_CLOEXEC);
    // O_TRUNC matters when a test calls run() twice: the second outcome must not hold the tail of
    // a longer first one.
    const int out =
        ::open((root_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err =
        ::open((root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    process::SpawnOptions options = program_options();
    options.in = process::Redirect::to_fd(in);
    options.out = process::Redirect::to_fd(out);
    options.err = process::Redirect::to_fd(err);
    // Added after the unset entries and not in place of them, so a variable that the case leaves
    // out stays unset even if the shell running the tests has it.
    for (const auto& [name, value] : invocation.env) options.environment.emplace_back(name, value);
    if (file_size_limit) {
      options.before_exec = [limit = *file_size_limit] {
        // Ignored, the signal turns an over-long write into an ordinary error.
        ::signal(SIGXFSZ, SIG_IGN);
        // Sets the soft and the hard limit alike. Both the limit and the ignored signal outlast
        // exec, so they hold in the program while the test itself keeps writing without a limit.
        // The limit also covers the stdout and stderr files, so what is printed has to fit below
        // it too.
        const rlimit size{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
      };
    }
    std::vector<std::string> argv{COVERAGE_PROGRAM};
    argv.insert(argv.end(), invocation.args.begin(), invocation.args.end());
    try {
      const int status = process::Child(argv, options).stop(-1);
      // Exit codes end at 255, so adding 1000 keeps a death by signal apart from every one of
      // them: signal 11 gives 1011, which no expected status can match by accident.
      outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    } catch (const process::SpawnError& error) {
      // A failure that does not return, so the descriptors below are still closed and the caller
      // gets an outcome with status -1.
      ADD_FAILURE() << error.what();
    }
    for (const int fd : {in, out, err}) ::close(fd);
    outcome.out = read_file(root_ / "stdout");
    outcome.err = read_file(root_ / "stderr");
    return outcome;
  }

  // The program runs in work/, with COVERAGE and COVDATAFILE unset unless a
  // case sets them.
  process::SpawnOptions program_options() const {
    process::SpawnOptions options;
    options.directory = work().string();
    // An entry without a value unsets the variable. This keeps the settings of whoever runs the
    // tests from changing what a case does.
    options.environment = {{"COVERAGE", std::nullopt}, {"COVDATAFILE", std::nullopt}};
    return options;
  }

  fs::path root_;
};

// ---- Transcripts ----

struct Transcript {
  // Becomes the last part of the test's name, so it must be unique among the rows and made of
  // letters and digits.
  const char* name;
  std::optional<std::string> data;  // cov.dat before the run; none: no such file
  Invocation invocation;
  std::string out;
  std::string err;
  int status;
  std::optional<std::string> data_after;  // none: the file must not exist
};

// In strictly ascending order and with nothing covered, so each block marked for the first time
// adds exactly 25 percent.
const std::string kFour = "blk_a 0\nblk_b 0\nblk_c 0\nblk_d 0\n";
// Legal but irregular: tabs, a record spread over lines, a count left out.
const std::string kIrregular = "blk_a\t0\nblk_b 0   blk_c\n3\nblk_d\n";
// With no mode set, a repeated mark is reported again and the data file is never written.
const Environment kPlain{{"COVDATAFILE", "cov.dat"}};

Environment with_mode(const std::string& mode) {
  return {{"COVERAGE", mode}, {"COVDATAFILE", "cov.dat"}};
}

std::string summary(int total, int done, const std::string& percent, const std::string& id = "") {
  return "LOG COVERAGE total=" + std::to_string(total) + " todo=" + std::to_string(total - done) +
         " done=" + std::to_string(done) + " percent=" + percent + (id.empty() ? "" : " id=" + id) +
         "\n";
}

// Each row gives the data file before, the environment, arguments and input, then the output,
// errors, status and data file after. The file is expected to change only in rows whose mode has C
// and no D. In the others the bytes must stay the same, irregular spacing included.
std::vector<Transcript> transcripts() {
  // Some rows turn on how words pair up. In "blk_a 17 12" the 17 is the number of blk_a, so 12 is
  // the next name. In "a0 b1 3 c2 -" only b1 has a number, and the lone dash is neither a count
  // nor a name. With the arguments -s -d missing.dat, the mode is the text "-d", so missing.dat is
  // a stray word and cov.dat from the environment is still used.
  return {
      {"LoadsUncoveredBlocks", kFour, {kPlain, {}, ""}, summary(4, 0, "0.000000"), "", 0, kFour},
      {"FirstMarkThenRepeatWithoutI",
       kFour,
       {kPlain, {}, "blk_b\nblk_b\n"},
       summary(4, 0, "0.000000") + summary(4, 1, "25.000000", "blk_b") +
           summary(4, 1, "25.000000", "blk_b"),
       "",
       0,
       kFour},
      {"RepeatWithIIsSilent",
       kFour,
       {with_mode("I"), {}, "blk_b\nblk_b\nblk_c\n"},
       summary(4, 0, "0.000000") + summary(4, 1, "25.000000", "blk_b") +
           summary(4, 2, "50.000000", "blk_c"),
       "",
       0,
       kFour},
      {"CountsLoadedAboveZero",
       "x 0\ny 7\nz 0\n",
       {kPlain, {}, "z\ny\n"},
       summary(3, 1, "33.333332") + summary(3, 2, "66.666664", "z") +
           summary(3, 2, "66.666664", "y"),
       "",
       0,
       "x 0\ny 7\nz 0\n"},
      {"MarksWithAndWithoutNumbers",
       kFour,
       {kPlain, {}, "blk_a 5\nblk_b\nblk_c 7 blk_d\n"},
       summary(4, 0, "0.000000") + summary(4, 1, "25.000000", "blk_a") +
           summary(4, 2, "50.000000", "blk_b") + summary(4, 3, "75.000000", "blk_c") +
           summary(4, 4, "100.000000", "blk_d"),
       "",
       0,
       kFour},
      {"NumberAfterAMarksNumberIsAName",
       "12 0\nblk_a 0\n",
       {kPlain, {}, "blk_a 17 12\n"},
       summary(2, 0, "0.000000") + summary(2, 1, "50.000000", "blk_a") +
           summary(2, 2, "100.000000", "12"),
       "",
       0,
       "12 0\nblk_a 0\n"},
      {"UnknownMarkPrintsNothing",
       kFour,
       {kPlain, {}, "nosuch\nblk_\nblk_e\n"},
       summary(4, 0, "0.000000"),
       "",
       0,
       kFour},
      {"CumulativeWritesNewCountsInFileOrder",
       kIrregular,
       {with_mode("C"), {}, "blk_d blk_a blk_d"},
       summary(4, 1, "25.000000") + summary(4, 2, "50.000000", "blk_d") +
           summary(4, 3, "75.000000", "blk_a") + summary(4, 3, "75.000000", "blk_d"),
       "",
       0,
       "blk_a 1\nblk_b 0\nblk_c 3\nblk_d 1\n"},
      {"WithoutCTheFileKeepsItsBytes",
       kIrregular,
       {with_mode("I"), {}, "blk_d blk_a blk_d"},
       summary(4, 1, "25.000000") + summary(4, 2, "50.000000", "blk_d") +
           summary(4, 3, "75.000000", "blk_a"),
       "",
       0,
       kIrregular},
      {"CountsThatAreNotNumbers",
       "a0 b1 3 c2 -\n",
       {with_mode("C"), {}, ""},
       summary(3, 1, "33.333332"),
       "",
       0,
       "a0 0\nb1 3\nc2 0\n"},
      {"EmptyTable", "", {with_mode("C"), {}, "blk_a\n"}, summary(0, 0, "0.000000"), "", 0, ""},
      {"UnsortedTableFindsEveryName",
       "b 0\na 0\nc 0\n",
       {with_mode("C"), {}, "a\nc\n"},
       summary(3, 0, "0.000000") + summary(3, 1, "33.333332", "a") +
           summary(3, 2, "66.666664", "c"),
       "",
       0,
       "b 0\na 1\nc 1\n"},
      {"ModeDIsSilentWithoutAFile",
       std::nullopt,
       {with_mode("xDy"), {}, "blk_a\n"},
       "",
       "",
       0,
       std::nullopt},
      {"ModeDNeverWrites",
       kIrregular,
       {with_mode("CDI"), {}, "blk_a blk_b\n"},
       "",
       "",
       0,
       kIrregular},
      {"MissingDataFile",
       std::nullopt,
       {{{"COVDATAFILE", "missing.dat"}}, {}, "blk_a\n"},
       "",
       "COVERAGEDATAFILE not loaded! (missing.dat)\n",
       255,
       std::nullopt},
      {"NoDataFileNamed",
       kFour,
       {{}, {}, "blk_a\n"},
       "",
       "COVERAGEDATAFILE not loaded! ()\n",
       255,
       kFour},
      {"DataFileIsADirectory",
       kFour,
       {{{"COVDATAFILE", "."}}, {}, ""},
       "",
       "COVERAGEDATAFILE not loaded! (.)\ncoverage: .: not a regular file\n",
       255,
       kFour},
      {"DataFileIsADevice",
       kFour,
       {{{"COVDATAFILE", "/dev/null"}}, {}, "blk_a\n"},
       "",
       "COVERAGEDATAFILE not loaded! (/dev/null)\ncoverage: /dev/null: not a regular file\n",
       255,
       kFour},
      {"LastLineCutShort",
       "blk_a 0\nblk_b 1\nblk",
       {with_mode("C"), {}, "blk_a\n"},
       summary(3, 1, "33.333332") + summary(3, 2, "66.666664", "blk_a"),
       "coverage: warning: cov.dat: the last line has no line end; its record may have been cut "
       "short (it is read as it stands)\n",
       0,
       "blk_a 1\nblk_b 1\nblk 0\n"},
      // Any white space separates records: a last line without its line end
      // but with its count is whole.
      {"LastLineWithoutLineEndIsWhole",
       "blk_a 0 blk_b 0",
       {with_mode("C"), {}, "blk_a\n"},
       summary(2, 0, "0.000000") + summary(2, 1, "50.000000", "blk_a"),
       "",
       0,
       "blk_a 1\nblk_b 0\n"},
      {"OptionsOverrideEnvironment",
       kFour,
       {{{"COVERAGE", "D"}, {"COVDATAFILE", "missing.dat"}}, {"-s", "C", "-d", "cov.dat"}, "blk_c"},
       summary(4, 0, "0.000000") + summary(4, 1, "25.000000", "blk_c"),
       "",
       0,
       "blk_a 0\nblk_b 0\nblk_c 1\nblk_d 0\n"},
      {"ValueAfterSIsTakenUnchanged",
       kFour,
       {kPlain, {"-s", "-d", "missing.dat"}, "blk_c"},
       summary(4, 0, "0.000000") + summary(4, 1, "25.000000", "blk_c"),
       "",
       0,
       kFour},
      {"TrailingOptionHasNoEffect",
       kFour,
       {with_mode("D"), {"-d", "missing.dat", "-s"}, ""},
       "",
       "",
       0,
       kFour},
      {"LastOptionWins",
       kFour,
       {{}, {"-d", "missing.dat", "-s", "D", "x", "-d", "cov.dat", "-s", "C"}, "blk_a"},
       summary(4, 0, "0.000000") + summary(4, 1, "25.000000", "blk_a"),
       "",
       0,
       "blk_a 1\nblk_b 0\nblk_c 0\nblk_d 0\n"},
  };
}

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Transcript& transcript, std::ostream* os) {
  *os << transcript.name;
}

// Takes the directory handling from the fixture and the row from the parameter, so each row runs
// in a fresh directory of its own.
class Transcripts : public CoverageProgram, public ::testing::WithParamInterface<Transcript> {};

TEST_P(Transcripts, Run) {
  const Transcript& t = GetParam();
  // A row without data leaves cov.dat absent, which is not the same as the empty file of the
  // EmptyTable row.
  if (t.data) write_file(data(), *t.data);
  const Outcome outcome = run(t.invocation);
  // These checks do not stop the test, so one failing row shows its output, errors, status and
  // file together.
  EXPECT_EQ(outcome.out, t.out);
  EXPECT_EQ(outcome.err, t.err);
  EXPECT_EQ(outcome.status, t.status);
  if (t.data_after) {
    EXPECT_EQ(read_file(data()), *t.data_after);
  } else {
    EXPECT_FALSE(fs::exists(data()));
  }
}

INSTANTIATE_TEST_SUITE_P(CoverageProgram, Transcripts, ::testing::ValuesIn(transcripts()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Runs that need more than one transcript line ----

TEST_F(CoverageProgram, CumulativeIncrementalAccumulatesOverRuns) {
  write_file(data(), "blk_a 0\nblk_b 0\n");
  // In mode CI the second blk_a prints nothing but still counts, so blk_a goes from 0 to 2 and
  // blk_b from 0 to 1.
  const Outcome first = run({with_mode("CI"), {}, "blk_a blk_a blk_b"});
  EXPECT_EQ(first.out, summary(2, 0, "0.000000") + summary(2, 1, "50.000000", "blk_a") +
                           summary(2, 2, "100.000000", "blk_b"));
  EXPECT_EQ(read_file(data()), "blk_a 2\nblk_b 1\n");

  const Outcome second = run({with_mode("IC"), {}, "blk_a\nblk_b 9\nblk_a\n"});
  // Both blocks were covered when loaded, so no mark is a first one and only the summary after
  // loading appears. The 9 behind blk_b is not added: the counts go from 2 to 4 and from 1 to 2,
  // one for each mark.
  EXPECT_EQ(second.out, summary(2, 2, "100.000000"));
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(read_file(data()), "blk_a 4\nblk_b 2\n");
}

TEST_F(CoverageProgram, TablesBeyondFiveThousandBlocks) {
  std::string table;
  std::string written;
  char name[16];
  for (int i = 0; i < 6000; ++i) {
    // Padding with zeros makes the byte order agree with the number order, so the table counts as
    // sorted and is searched directly, without an index.
    std::snprintf(name, sizeof name, "b%05d", i);
    table += std::string(name) + " 0\n";
    // The marked blocks are the first, one in the middle and the last, so both ends of the search
    // range are reached.
    written += std::string(name) + (i == 0 || i == 3000 || i == 5999 ? " 1\n" : " 0\n");
  }
  write_file(data(), table);
  // b06000 lies just past the last name. It must add neither a summary line nor a block.
  const Outcome outcome = run({with_mode("C"), {}, "b05999\nb00000\nb03000\nb06000\n"});
  EXPECT_EQ(outcome.out, summary(6000, 0, "0.000000") + summary(6000, 1, "0.016667", "b05999") +
                             summary(6000, 2, "0.033333", "b00000") +
                             summary(6000, 3, "0.050000", "b03000"));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(read_file(data()), written);
}

TEST_F(CoverageProgram, LongNames) {
  // Block names, the mode string and the data file name all far beyond 80 bytes.
  const std::string a(5000, 'a');
  // Sorts after the 5000 letters although it is shorter: the first 300 bytes are equal, and then
  // 'b' is greater than 'a'. The table written below is therefore in ascending order.
  const std::string b = std::string(300, 'a') + "b";
  // Long names are split over a folder and a file because file systems commonly limit a single
  // name to 255 bytes, while the whole path may be longer.
  const std::string folder(200, 'f');
  fs::create_directory(work() / folder);
  const fs::path long_data = work() / folder / (std::string(150, 'n') + ".dat");
  write_file(long_data, a + " 0\n" + b + " 0\n");

  // The only letter that matters comes last, so the write-back checked below happens only if the
  // mode string is read to its end.
  const std::string mode = std::string(500, 'x') + "C";
  const Outcome outcome =
      run({{{"COVERAGE", mode}, {"COVDATAFILE", fs::relative(long_data, work()).string()}},
           {},
           b + "\n" + a + " 1\n"});
  EXPECT_EQ(outcome.out, summary(2, 0, "0.000000") + summary(2, 1, "50.000000", b) +
                             summary(2, 2, "100.000000", a));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(read_file(long_data), a + " 1\n" + b + " 1\n");
}

TEST_F(CoverageProgram, ReportsEachMarkBeforeTheInputEnds) {
  // A driver waits for the summary of one mark before it sends the next.
  write_file(data(), kFour);
  // run() supplies its input from a file and looks at the output only after the exit, so this test
  // starts the program itself, with pipes it can use in turns.
  process::SpawnOptions options = program_options();
  options.environment.emplace_back("COVDATAFILE", "cov.dat");
  options.in = process::Redirect::pipe();
  // Standard output to a pipe is normally held back until a buffer fills. The summaries arrive in
  // time only because each one is flushed.
  options.out = process::Redirect::pipe();
  process::Child program({COVERAGE_PROGRAM}, options);

  // Reads until the expected text has come, or gives up after a long wait.
  std::string received;
  auto expect_output = [&](const std::string& expected) {
    // One read may return just part of a line, so the pieces are collected until there are as many
    // bytes as expected.
    while (received.size() < expected.size()) {
      pollfd ready{program.output(), POLLIN, 0};
      // Waits up to 20 seconds for each piece. On a timeout or an error the loop ends and the
      // comparison below shows what had come so far, so a program that holds back its output fails
      // the test and does not hang it.
      if (::poll(&ready, 1, 20000) <= 0) break;
      char buffer[256];
      const ssize_t got = ::read(program.output(), buffer, sizeof buffer);
      if (got <= 0) break;
      received.append(buffer, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(received, expected);
    // Each call compares only what came since the previous one.
    received.clear();
  };
  expect_output(summary(4, 0, "0.000000"));
  // The input stays open after this mark, so its summary cannot be owed to the program finishing.
  ASSERT_EQ(process::write_all(program.input(), "blk_c\n", 20000), process::WriteResult::Done);
  expect_output(summary(4, 1, "25.000000", "blk_c"));
  // Here a number follows the name, and the summary must still come before any further input.
  ASSERT_EQ(process::write_all(program.input(), "blk_a 3\n", 20000), process::WriteResult::Done);
  expect_output(summary(4, 2, "50.000000", "blk_a"));

  const int status = program.stop(-1);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// ---- Write-back failures keep the old table ----

TEST_F(CoverageProgram, ReadOnlyDirectoryKeepsTheOldFile) {
  write_file(data(), kFour);
  // Only the directory loses its write permission. The data file can still be read, so the run
  // loads and tallies as usual and fails only when it has to create a file for the new table.
  fs::permissions(work(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Permission bits do not stop a privileged user such as root, for whom the write-back would
  // succeed and the expectations below would not hold.
  if (::access(work().c_str(), W_OK) == 0) GTEST_SKIP() << "read-only directories are writable";

  const Outcome outcome = run({with_mode("C"), {}, "blk_a"});
  EXPECT_EQ(outcome.out, summary(4, 0, "0.000000") + summary(4, 1, "25.000000", "blk_a"));
  EXPECT_EQ(outcome.err,
            "COVERAGEDATAFILE not written back! (cov.dat: cannot create a temporary file in its "
            "directory: Permission denied; the file is left as it was)\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(read_file(data()), kFour);
  EXPECT_EQ(work_entries(), std::vector<std::string>{"cov.dat"});
}

TEST_F(CoverageProgram, ReadOnlyDataFileIsNotWrittenBack) {
  write_file(data(), kFour);
  // The directory stays writable, so a replacement file could still be created and moved over this
  // one. The refusal has to come from the data file's own permissions.
  fs::permissions(data(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  const Outcome outcome = run({with_mode("C"), {}, "blk_a"});
  EXPECT_EQ(outcome.out, summary(4, 0, "0.000000") + summary(4, 1, "25.000000", "blk_a"));
  EXPECT_EQ(outcome.err,
            "COVERAGEDATAFILE not written back! (cov.dat: data file is read-only; the file is left "
            "as it was)\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(read_file(data()), kFour);
  // The permissions are compared too, since a file put in its place could have the same bytes but
  // different bits.
  EXPECT_EQ(fs::status(data()).permissions(),
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(work_entries(), std::vector<std::string>{"cov.dat"});
}

TEST_F(CoverageProgram, DataFileIsAPipe) {
  // Read as a file, a pipe without a writer would keep the program waiting.
  ASSERT_EQ(::mkfifo(data().c_str(), 0600), 0);
  const Outcome outcome = run({with_mode("C"), {}, "blk_a"});
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "COVERAGEDATAFILE not loaded! (cov.dat)\ncoverage: cov.dat: not a regular file\n");
  EXPECT_EQ(outcome.status, 255);
  // The pipe must still be one: in mode C a write-back would have put a regular file in its place.
  EXPECT_TRUE(fs::is_fifo(data()));
}

TEST_F(CoverageProgram, ConcurrentRunsLoseNoCounts) {
  // Test jobs sharing one data file: four loops of runs at the same time, each
  // loop marking a block of its own once per run.
  constexpr int kLoops = 4;
  // Four loops of 50 give 200 runs in all. The more they overlap, the likelier it is that an
  // unprotected update would show.
  constexpr int kRuns = 50;
  write_file(data(), "b1 0\nb2 0\nb3 0\nb4 0\n");
  std::vector<pid_t> loops;
  for (int loop = 1; loop <= kLoops; ++loop) {
    // Each loop is a copy of the test process, so it must leave through _exit. Returning would run
    // the rest of the tests and the cleanup a second time, and exit would flush buffers copied
    // from the parent.
    const pid_t child = fork();
    if (child == 0) {
      const std::string mark = "b" + std::to_string(loop) + "\n";
      for (int run = 0; run < kRuns; ++run) {
        int marks[2];
        if (::pipe(marks) != 0) ::_exit(2);
        const pid_t program = fork();
        if (program == 0) {
          ::dup2(marks[0], 0);
          ::close(marks[0]);
          ::close(marks[1]);
          // The summaries are thrown away, but standard error stays that of the test, so the
          // reason for a failed run can be seen.
          const int null = ::open("/dev/null", O_WRONLY);
          ::dup2(null, 1);
          if (::chdir(work().c_str()) != 0) ::_exit(127);
          ::execl(COVERAGE_PROGRAM, COVERAGE_PROGRAM, "-s", "CI", "-d", "cov.dat",
                  static_cast<char*>(nullptr));
          ::_exit(127);
        }
        ::close(marks[0]);
        // The mark is three bytes and fits in the pipe, so this write does not wait for the
        // program to read. The write end is closed before waiting, because the program reads until
        // its input ends and would otherwise never exit.
        const bool written =
            ::write(marks[1], mark.data(), mark.size()) == static_cast<ssize_t>(mark.size());
        ::close(marks[1]);
        int status = 0;
        // The first failed run ends its loop with status 1, which the parent reports below. A
        // short count then comes with a failed run, or else points to a lost update.
        if (program < 0 || !written || ::waitpid(program, &status, 0) != program ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
          ::_exit(1);
        }
      }
      ::_exit(0);
    }
    ASSERT_GT(child, 0);
    loops.push_back(child);
  }
  for (const pid_t loop : loops) {
    int status = 0;
    ASSERT_EQ(::waitpid(loop, &status, 0), loop);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a run failed";
  }
  // If two runs both read the same table and each wrote back its own sum, the later one would undo
  // the other's mark and some block would end below 50.
  EXPECT_EQ(read_file(data()), "b1 50\nb2 50\nb3 50\nb4 50\n");
  EXPECT_EQ(work_entries(), std::vector<std::string>{"cov.dat"});
}

TEST_F(CoverageProgram, FailedWriteKeepsTheOldFile) {
  // The file size limit fails the write of the new table for every user, root
  // included, while the short summaries still fit.
  std::string table;
  // Each line, such as "block_1000 0", takes 13 bytes with its line end, so the table is 5200
  // bytes long and well over the limit of 2048 used below.
  for (int i = 0; i < 400; ++i) table += "block_" + std::to_string(1000 + i) + " 0\n";
  write_file(data(), table);

  // The block must be marked in mode C so that a write-back is tried. The data file was written
  // before this and is not subject to the limit.
  const Outcome outcome = run({with_mode("C"), {}, "block_1000"}, 2048);
  EXPECT_EQ(outcome.out, summary(400, 0, "0.000000") + summary(400, 1, "0.250000", "block_1000"));
  EXPECT_EQ(outcome.err,
            "COVERAGEDATAFILE not written back! (cov.dat: cannot write the new table: File too "
            "large; the file is left as it was)\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(read_file(data()), table);
  // The partly written new table must be gone as well, not left beside the old file.
  EXPECT_EQ(work_entries(), std::vector<std::string>{"cov.dat"});
}

}  // namespace
