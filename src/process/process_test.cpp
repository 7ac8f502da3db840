/*
 * Drives real programs such as sh, cat, sleep and true through the process library and checks what
 * comes back: lines, wait statuses, error texts and which processes are still alive. Small helpers
 * build the options and shell scripts, drain a child's output, and fork helper processes for the
 * tests in which the caller itself has to die. The suite first ignores SIGPIPE and, on Linux,
 * makes this process adopt orphans, which the write and clean-up tests count on. A limit of 60000
 * milliseconds is only a guard against hanging; short limits such as 0 and 20 are the ones
 * expected to run out.
 */
#include "process/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace process {
namespace {

// The error stream stays inherited, so a script's complaints show up among the test's own messages
// and errors() is -1.
SpawnOptions piped() {
  SpawnOptions options;
  options.in = Redirect::pipe();
  options.out = Redirect::pipe();
  return options;
}

std::vector<std::string> shell(const std::string& script) {
  return {"/bin/sh", "-c", script};
}

// Reads every line until the child closes its output (a hang guard of a minute).
std::vector<std::string> all_lines(Child& child) {
  // The minute applies to each line, not to the whole output. A timeout ends the loop just as the
  // end of the output does, so a hanging child gives a short list and a failed comparison.
  LineReader reader(child.output());
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.read_line(line, 60000) == ReadResult::Line) lines.emplace_back(line);
  return lines;
}

// Waits, a minute at most, for a process that this one has adopted (it is a
// subreaper) to end; true when it has.
bool adopted_process_ends(pid_t pid) {
  // 6000 tries with pauses of 10 milliseconds make up the minute.
  for (int tries = 0; tries < 6000; ++tries) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // ECHILD alone is not the end: until its first parent has died, the process is not yet ours to
    // wait for. kill with signal 0 then tells whether it still exists, and if so the loop goes on.
    if (done == pid || (done < 0 && errno == ECHILD && kill(pid, 0) != 0)) return true;
    const timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  // A process that failed the check is not left running after the test.
  kill(pid, SIGKILL);
  return false;
}

class ProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // With SIGPIPE ignored, a write to a pipe nobody reads fails with EPIPE, which write_all
    // returns as Closed; otherwise it would kill the test program.
    signal(SIGPIPE, SIG_IGN);
#ifdef __linux__
    // What a child leaves behind becomes this process's child, so that a test
    // can see whether it ended.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
  }
};

TEST_F(ProcessTest, TalksToAChildThroughPipesLineByLine) {
  Child child(shell("read word; echo \"got $word\"; printf 'no line end'"), piped());
  ASSERT_EQ(write_all(child.input(), "hello\n", 60000), WriteResult::Done);
  EXPECT_EQ(all_lines(child), (std::vector<std::string>{"got hello", "no line end"}));
  // The output has to be read before this, as stop() closes the pipes. The long grace lets the
  // shell end by itself; with none, SIGTERM could reach it first and change the status.
  EXPECT_EQ(describe_wait_status(child.stop(60000)), "exited with status 0");
}

// The cases fail at different points: a bare name is missed by the PATH search before any fork, a
// name with a slash fails only in execve, the bad directory fails in chdir before that, and an
// empty argv is refused at once.
TEST_F(ProcessTest, SaysWhyAProgramCannotStart) {
  SpawnOptions elsewhere;
  elsewhere.directory = "/nonexistent-directory";
  const struct {
    std::vector<std::string> argv;
    SpawnOptions options;
    std::string message;
  } cases[] = {
      {{"/nonexistent/program"},
       {},
       "cannot start '/nonexistent/program': No such file or directory"},
      {{"no-such-program-on-the-path"}, {}, "cannot start 'no-such-program-on-the-path': No such"},
      {{"/dev/null"}, {}, "cannot start '/dev/null': Permission denied"},
      {{"/bin/true"},
       elsewhere,
       "cannot start '/bin/true': cannot change to the directory /nonexistent-directory: No such"},
      {{}, {}, "cannot start '': no program given"},
  };
  for (const auto& c : cases) {
    try {
      Child child(c.argv, c.options);
      ADD_FAILURE() << "started: " << c.message;
    } catch (const SpawnError& error) {
      // rfind from position 0 finds only a prefix, so an expected message may stop early, as at
      // "No such".
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
    }
  }
}

TEST_F(ProcessTest, DescribesHowAChildEnded) {
  const struct {
    std::string script;
    std::string text;
  } cases[] = {
      {"exit 3", "exited with status 3"},
      {"ulimit -c 0; kill -SEGV $$", "was killed by SIGSEGV (Segmentation fault)"},
      {"kill -KILL $$", "was killed by SIGKILL (Killed)"},
  };
  for (const auto& c : cases) {
    Child child(shell(c.script), {});
    const std::optional<int> status = child.wait(-1);
    ASSERT_TRUE(status) << c.script;
    EXPECT_EQ(describe_wait_status(*status), c.text);
    // wait() leaves the child a zombie and remembers its status; stop() then collects it and must
    // return that same value.
    EXPECT_EQ(child.stop(0), *status) << "stop() keeps the status of a child that ended";
  }
  EXPECT_EQ(signal_name(SIGTERM), "SIGTERM");
  EXPECT_EQ(signal_name(999), "signal 999");
}

TEST_F(ProcessTest, AReadGivesUpWhenNoLineComes) {
  Child child(shell("read word; echo \"$word\""), piped());
  LineReader reader(child.output());
  std::string_view line;
  // The child writes only once it has read a line.
  EXPECT_EQ(reader.read_line(line, 0), ReadResult::Timeout);
  // A timeout must not spoil the reader: the same one goes on to deliver the late line below.
  EXPECT_EQ(reader.read_line(line, 20), ReadResult::Timeout);
  ASSERT_EQ(write_all(child.input(), "late\n", 60000), WriteResult::Done);
  ASSERT_EQ(reader.read_line(line, 60000), ReadResult::Line);
  EXPECT_EQ(line, "late");
  EXPECT_EQ(reader.read_line(line, 60000), ReadResult::Closed);
}

TEST_F(ProcessTest, HandsOutOverLongLinesInPieces) {
  Child child(shell("head -c 100 /dev/zero | tr '\\0' x; echo; echo short"), piped());
  LineReader reader(child.output(), 40);
  std::vector<std::size_t> lengths;
  std::string_view line;
  while (reader.read_line(line, 60000) == ReadResult::Line) lengths.push_back(line.size());
  // The 100 bytes come as 40, 40 and 20. Only the last piece fits the limit together with its line
  // end and so consumes it, which is why no empty line appears before the 5 bytes of "short".
  EXPECT_EQ(lengths, (std::vector<std::size_t>{40, 40, 20, 5}));
}

TEST_F(ProcessTest, SetsTheEnvironmentAndDirectory) {
  // Set before the child is made, because the constructor copies the environment at that moment.
  // The script's ${...-unset} prints "unset" only for a variable that is absent, not for an empty
  // one.
  setenv("PROCESS_TEST_REMOVED", "still here", 1);
  SpawnOptions options = piped();
  options.directory = "/";
  options.environment = {{"PROCESS_TEST_SET", "a value"}, {"PROCESS_TEST_REMOVED", std::nullopt}};
  Child child(shell("echo \"$PROCESS_TEST_SET|${PROCESS_TEST_REMOVED-unset}|$(pwd)\""), options);
  EXPECT_EQ(all_lines(child), std::vector<std::string>{"a value|unset|/"});
  unsetenv("PROCESS_TEST_REMOVED");
}

TEST_F(ProcessTest, RunsTheGivenFileUnderAnotherName) {
  SpawnOptions options = piped();
  options.program = "/bin/sh";
  // With -c and no further arguments the shell's $0 is its argv[0], so the output shows that
  // program chose the file while argv chose the name.
  Child child({"renamed", "-c", "echo \"$0\""}, options);
  EXPECT_EQ(all_lines(child), std::vector<std::string>{"renamed"});
}

TEST_F(ProcessTest, KnowsWhetherTheChildHasReadItsInput) {
  // exec turns the shell itself into sleep, which never reads its input, so the four bytes stay in
  // the pipe.
  Child sleeper(shell("exec sleep 300"), piped());
  ASSERT_EQ(write_all(sleeper.input(), "abc\n", 60000), WriteResult::Done);
  EXPECT_EQ(sleeper.unread_input(), 4u);

  Child echo({"cat"}, piped());
  ASSERT_EQ(write_all(echo.input(), "abc\n", 60000), WriteResult::Done);
  LineReader reader(echo.output());
  std::string_view line;
  // The echoed line proves that cat has read its input; checking the count without waiting for it
  // would be a race.
  ASSERT_EQ(reader.read_line(line, 60000), ReadResult::Line);
  EXPECT_EQ(echo.unread_input(), 0u);
}

TEST_F(ProcessTest, AWriteGivesUpWhenTheChildDoesNotReadOrHasGone) {
  Child sleeper(shell("exec sleep 300"), piped());
  // More than a pipe holds: the write must wait, and give up.
  EXPECT_EQ(write_all(sleeper.input(), std::string(1 << 20, 'x'), 20), WriteResult::Timeout);

  Child gone({"true"}, piped());
  // Once the child has ended, no reading end of its input is left open, so the write below cannot
  // slip into the pipe's buffer.
  ASSERT_TRUE(gone.wait(-1));
  EXPECT_EQ(write_all(gone.input(), "anyone?\n", 60000), WriteResult::Closed);
}

TEST_F(ProcessTest, StoppingEndsTheWholeGroup) {
  // In the first case the leader is already gone when SIGTERM is sent, so only a signal to the
  // group can reach the sleep. In the second the sleep inherits the ignored SIGTERM, so both
  // processes last through the second of grace until SIGKILL.
  const struct {
    std::string script;
    int grace_ms;
    std::string ended;
  } cases[] = {
      // The leader ends on the end of its input; what it left behind is stopped.
      {"sleep 300 & echo $!; cat >/dev/null", 60000, "exited with status 0"},
      // The leader ignores SIGTERM and is killed.
      {"trap '' TERM; sleep 300 & echo $!; while :; do sleep 1; done", 0,
       "was killed by SIGKILL (Killed)"},
  };
  for (const auto& c : cases) {
    SpawnOptions options = piped();
    options.own_process_group = true;
    Child child(shell(c.script), options);
    LineReader reader(child.output());
    std::string_view line;
    // Once this line has come, the background sleep is running and any trap is set, so stop()
    // meets the intended situation.
    ASSERT_EQ(reader.read_line(line, 60000), ReadResult::Line);
    const pid_t left_behind = std::atoi(std::string(line).c_str());
    // atoi gives 0 for text that is no number, and kill with 0 would signal the test's own process
    // group.
    ASSERT_GT(left_behind, 0);
    EXPECT_EQ(describe_wait_status(child.stop(c.grace_ms)), c.ended) << c.script;
    EXPECT_TRUE(adopted_process_ends(left_behind)) << c.script;
  }
}

// Runs `body` in a forked helper process; returns the helper's pid and the
// first line it writes to the pipe.
pid_t start_helper(void (*body)(int report), std::string& first_line) {
  // The caller must wait for the helper. A failed pipe or fork gives -1, which the tests check
  // before they use the pid.
  int channel[2];
  if (pipe(channel) != 0) return -1;
  const pid_t helper = fork();
  if (helper == 0) {
    close(channel[0]);
    body(channel[1]);
    // _exit keeps the helper from returning into the test framework and running the remaining
    // tests a second time.
    _exit(0);
  }
  close(channel[1]);
  LineReader reader(channel[0]);
  std::string_view line;
  // Only the first line is awaited, not the end of the pipe: programs the helper starts inherit
  // the writing end and may hold it open.
  if (reader.read_line(line, 60000) == ReadResult::Line) first_line = line;
  close(channel[0]);
  return helper;
}

void report_pid(int report, pid_t pid) {
  const std::string text = std::to_string(pid) + "\n";
  [[maybe_unused]] const ssize_t ignored = write(report, text.data(), text.size());
}

TEST_F(ProcessTest, AChildEndsWithItsParent) {
  std::string line;
  const pid_t helper = start_helper(
      [](int report) {
        SpawnOptions options;
        options.end_with_parent = true;
        // Leaked on purpose: the helper dies without stopping it.
        Child* child = new Child({"sleep", "300"}, options);
        report_pid(report, child->pid());
        _exit(0);
      },
      line);
  ASSERT_GT(helper, 0);
  int status = 0;
  // The adopting role is not inherited over fork, so once the helper is dead its child passes to
  // this process, where adopted_process_ends can wait for it.
  waitpid(helper, &status, 0);
  const pid_t orphan = std::atoi(line.c_str());
  ASSERT_GT(orphan, 0);
  EXPECT_TRUE(adopted_process_ends(orphan));
}

TEST_F(ProcessTest, ATerminationSignalStopsEveryChildAndEndsTheProgram) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    std::string line;
    const pid_t helper = start_helper(
        [](int report) {
          stop_children_on_termination([](int) {
            const char words[] = "last words\n";
            [[maybe_unused]] const ssize_t ignored = write(STDOUT_FILENO, words, sizeof words - 1);
          });
          SpawnOptions options = piped();
          options.own_process_group = true;
          Child child(shell("sleep 300 & echo $!; wait"), options);
          LineReader reader(child.output());
          std::string_view grandchild;
          if (reader.read_line(grandchild, 60000) != ReadResult::Line) _exit(1);
          const std::string text = std::string(grandchild) + "\n";
          // Reported last: by now the handler is installed and the constructor has registered the
          // child, so the signal sent on receipt of this line finds both in place.
          [[maybe_unused]] const ssize_t ignored = write(report, text.data(), text.size());
          pause();
        },
        line);
    ASSERT_GT(helper, 0);
    const pid_t grandchild = std::atoi(line.c_str());
    ASSERT_GT(grandchild, 0);
    kill(helper, signal_number);
    int status = 0;
    waitpid(helper, &status, 0);
    // A normal exit is required, not death by the signal: SIGINT, number 2, must give status 130.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal_number)
        << describe_wait_status(status);
    EXPECT_TRUE(adopted_process_ends(grandchild)) << signal_name(signal_number);
  }
}

TEST_F(ProcessTest, FindsProgramsOnThePath) {
  // A name with a slash comes back unchanged, without a check that the file exists.
  EXPECT_EQ(find_program("./relative/name"), "./relative/name");
  EXPECT_NE(find_program("sh"), "");
  EXPECT_EQ(find_program("sh").back(), 'h');
  EXPECT_EQ(find_program("no-such-program-on-the-path"), "");
}

// Reads everything from fd until the writer closes it.
std::string read_to_end(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // A read error ends the text just as the end of the pipe does.
    if (got <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

TEST_F(ProcessTest, RunsWorkInAForkedCopyAndHandsBackItsBytes) {
  // More than a pipe holds, so that the child waits for the caller to read.
  const std::string big(1 << 20, 'x');
  int touched = 0;
  std::string got;
  const int status = run_forked(
      "a copy",
      [&](int fd) {
        touched = 1;  // the child's copy: the caller's stays 0
        // 3 and 4 differ from the 1 that a throwing work gives, so the status tells a finished
        // write from a failed one and from an exception.
        return write_all(fd, big, -1) == WriteResult::Done ? 3 : 4;
      },
      [&](int fd) { got = read_to_end(fd); });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << describe_wait_status(status);
  EXPECT_EQ(got, big);
  EXPECT_EQ(touched, 0);

  // Work that throws ends the child with status 1; so does one killed.
  EXPECT_EQ(run_forked(
                "a copy", [](int) -> int { throw std::runtime_error("no"); }, [](int) {}),
            W_EXITCODE(1, 0));
  const int killed = run_forked(
      "a copy", [](int) { return raise(SIGKILL); }, [](int) {});
  EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << describe_wait_status(killed);

  // A reader that gives up still has the child collected: the child, writing
  // for ever, ends on the closed pipe.
  EXPECT_THROW(run_forked(
                   "a copy",
                   [&](int fd) {
                     // run_forked closes the reading end before it waits; in the other order the
                     // child would block on the full pipe and the caller on the child. The child
                     // has SIGPIPE at its default action, so the signal ends it inside the write.
                     while (write_all(fd, big, -1) == WriteResult::Done) {
                     }
                     return 0;
                   },
                   [](int) { throw std::runtime_error("reader gave up"); }),
               std::runtime_error);
}

}  // namespace
}  // namespace process
