// Runs the built primer with its standard output where answers cannot go: a
// full device, a closed descriptor, a pipe whose reader has gone while SIGPIPE
// is ignored. Each run must end with a non-zero status and a message on
// standard error, where an ordinary run ends with 0 and says nothing there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

enum class Output { kFile, kFullDevice, kClosed, kPipeWithoutReader };

struct Lost {
  const char* name;
  Output output;
  int status;          // the exit status expected
  const char* reason;  // what standard error must end with; "" for nothing at all
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Lost& lost, std::ostream* os) {
  *os << lost.name;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class LostOutput : public testing::TestWithParam<Lost> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "primer-output-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Many commands, so that a lost answer is noticed long before the input ends.
    std::ofstream input(dir_ / "stdin");
    for (int i = 0; i < 1000; ++i) input << "C_INPUTS\nC_OUTPUTS\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs primer and returns its wait status.
  int run(Output output) {
    int pipe_ends[2] = {-1, -1};
    if (output == Output::kPipeWithoutReader && ::pipe(pipe_ends) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
      const int in = ::open((dir_ / "stdin").c_str(), O_RDONLY);
      const int err = ::open((dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int out = -1;
      switch (output) {
        case Output::kFile:
          out = ::open((dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
          break;
        case Output::kFullDevice:
          out = ::open("/dev/full", O_WRONLY);
          break;
        case Output::kClosed:
          break;
        case Output::kPipeWithoutReader:
          ::close(pipe_ends[0]);
          out = pipe_ends[1];
          ::signal(SIGPIPE, SIG_IGN);  // kept across exec
          break;
      }
      if (in < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
      if (out >= 0 ? ::dup2(out, 1) < 0 : ::close(1) != 0) ::_exit(127);
      ::execl(PRIMER_PROGRAM, PRIMER_PROGRAM, "-s", "1", "-i", "SHIL", "-o", "LIQ,CHOC",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pipe_ends[0] >= 0) {
      ::close(pipe_ends[0]);
      ::close(pipe_ends[1]);
    }
    int status = -1;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return status;
  }

  fs::path dir_;
};

TEST_P(LostOutput, EndsWithStatusAndMessage) {
  const Lost& c = GetParam();
  const int status = run(c.output);
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), c.status);
  const std::string err = read_file(dir_ / "stderr");
  if (*c.reason == '\0') {
    EXPECT_EQ(err, "");
  } else {
    EXPECT_EQ(
        err, std::string(PRIMER_PROGRAM) + ": cannot write to standard output: " + c.reason + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LostOutput,
    testing::Values(Lost{"File", Output::kFile, 0, ""},
                    Lost{"FullDevice", Output::kFullDevice, 1, "No space left on device"},
                    Lost{"Closed", Output::kClosed, 1, "Bad file descriptor"},
                    Lost{"PipeWithoutReader", Output::kPipeWithoutReader, 1, "Broken pipe"}),
    [](const testing::TestParamInfo<Lost>& info) { return info.param.name; });

}  // namespace
