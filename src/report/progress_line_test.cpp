/*
 * Checks when the progress line is drawn, what it says and what it leaves on the terminal. A
 * string stream plays the terminal and a hand-moved clock the time, so redraw limits and time left
 * are tested exactly and without waiting. Drawing is checked through update() and clear(), the
 * wording mostly through text(), which takes the time as an argument. The last test uses the real
 * clock and standard error.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "report/report.h"

namespace report {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// A clock that stands still until the test moves it.
struct FakeClock {
  steady_clock::time_point now{};
  // The function keeps a pointer to this object, so the clock must outlive the line that uses it
  // and must not be moved in memory.
  ProgressLine::Clock function() {
    return [this] { return now; };
  }
};

Progress progress(std::int64_t steps, std::int64_t runs) {
  Progress p;
  p.steps = steps;
  p.runs = runs;
  p.transitions = 1534;
  p.total_transitions = 1546;
  return p;
}

TEST(ProgressLine, RedrawsInPlaceAtMostFourTimesASecondAndClearsAtTheEnd) {
  FakeClock clock;
  std::ostringstream terminal;
  {
    ProgressLine line(terminal, 120, {100000, 0}, clock.function());
    line.update(progress(10, 1));  // at the start: nothing yet
    // One millisecond short of the 250 ms that must pass before the first drawing.
    clock.now += milliseconds(249);
    line.update(progress(20, 1));
    EXPECT_EQ(terminal.str(), "");

    clock.now += milliseconds(751);  // one second in
    line.update(progress(4000, 3));
    // 4,000 steps in one second leave 96,000 at the same rate: 24 s.
    EXPECT_EQ(terminal.str(),
              "\r4,000/100,000 steps | 3 runs | transitions 1,534/1,546 (99.2%) | "
              "4,000 steps/s | 24 s left\033[K");
    terminal.str("");
    clock.now += milliseconds(200);
    line.update(progress(4800, 3));  // too soon after the last one
    EXPECT_EQ(terminal.str(), "");
    // Makes exactly 250 ms since the last drawing, which is enough: only a shorter gap is refused.
    clock.now += milliseconds(50);
    line.update(progress(5000, 4));
    EXPECT_EQ(terminal.str().rfind("\r5,000/100,000 steps | 4 runs", 0), 0u);
    // Emptied so that the check after the block sees only what the destructor writes.
    terminal.str("");
  }
  EXPECT_EQ(terminal.str(), "\r\033[K");
}

TEST(ProgressLine, ClearedLinesComeBackAtTheNextUpdate) {
  FakeClock clock;
  std::ostringstream terminal;
  ProgressLine line(terminal, 80, {}, clock.function());
  line.clear();  // nothing drawn, nothing to clear
  EXPECT_EQ(terminal.str(), "");
  clock.now += seconds(1);
  line.update(progress(1, 1));
  line.clear();
  // The last seven characters are the end of the drawn line (3) followed by the wipe (1 + 3).
  EXPECT_EQ(terminal.str().substr(terminal.str().size() - 7), "\033[K\r\033[K");
  terminal.str("");
  // Clearing does not reset the time of the last drawing, so the interval must pass again before
  // the line comes back.
  clock.now += seconds(1);
  line.update(progress(2, 1));
  EXPECT_EQ(terminal.str().rfind("\r2 steps | 1 run | ", 0), 0u);
}

// The rate is 500 steps in 10 s throughout. Progress without transition counts leaves that part
// out of the text.
TEST(ProgressLine, TimeLeftAgainstTheBudgets) {
  FakeClock clock;
  std::ostringstream terminal;
  Progress plain;
  plain.steps = 500;
  plain.runs = 2;
  const steady_clock::time_point start = clock.now;
  struct TimeCase {
    ProgressLine::Budget budget;
    std::string expected;
  };
  const TimeCase cases[] = {
      // 500 steps in 10 s, 1,500 to go: 30 s.
      {{2000, 0}, "500/2,000 steps | 2 runs | 50.0 steps/s | 30 s left"},
      // The time budget ends first.
      {{2000, 15}, "500/2,000 steps | 2 runs | 50.0 steps/s | 5 s left"},
      {{0, 200}, "500 steps | 2 runs | 50.0 steps/s | 3m 10s left"},
      // Past the budget, nothing is left.
      {{0, 5}, "500 steps | 2 runs | 50.0 steps/s | 0 s left"},
      // No budget: the time so far.
      {{}, "500 steps | 2 runs | 50.0 steps/s | 10.0 s"},
  };
  for (const TimeCase& c : cases) {
    ProgressLine line(terminal, 200, c.budget, clock.function());
    EXPECT_EQ(line.text(plain, start + seconds(10)), c.expected);
  }
}

TEST(ProgressLine, CutToTheTerminalWidth) {
  FakeClock clock;
  std::ostringstream terminal;
  ProgressLine line(terminal, 20, {}, clock.function());
  // Cut to 19 characters, one less than the width, so the last column stays free and the line
  // cannot wrap.
  EXPECT_EQ(line.text(progress(123456, 7), clock.now + seconds(3)), "123,456 steps | 7 r");
}

TEST(ProgressLine, NothingWhenStandardErrorIsNoTerminal) {
  if (isatty(STDERR_FILENO)) GTEST_SKIP() << "standard error is a terminal here";
  std::ostringstream captured;
  // Standard error's stream is redirected, but the terminal check looks at the file descriptor,
  // which this does not change.
  std::streambuf* saved = std::cerr.rdbuf(captured.rdbuf());
  {
    ProgressLine line = ProgressLine::on_stderr({1000, 0});
    line.update(progress(1, 1));
    // on_stderr() uses the real clock, so real time has to pass here.
    usleep(300 * 1000);  // past the first redraw: a terminal would see the line now
    line.update(progress(2, 1));
  }
  // The block above has already destroyed the line, so output from its destructor would be
  // captured as well. The old buffer must be back before captured goes away, or std::cerr would
  // write to a destroyed one.
  std::cerr.rdbuf(saved);
  EXPECT_EQ(captured.str(), "");
}

}  // namespace
}  // namespace report
