// The progress line: "\r", the text, and "clear to end of line", written in one
// piece so that a redraw never shows half a line. The text is plain ASCII and
// cut to the terminal's width: a line that wrapped could not be redrawn in place.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "base/format.h"
#include "report/report.h"

namespace report {
namespace {

using std::chrono::steady_clock;

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
constexpr std::string_view kClearToEnd = "\033[K";

double seconds_between(steady_clock::time_point from, steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Time left in whole seconds: "45 s", "3m 05s".
std::string time_left(double seconds) {
  if (seconds < 60) return std::to_string(static_cast<long long>(seconds + 0.5)) + " s";
  return duration(seconds);
}

int terminal_columns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS")) {
    const int value = std::atoi(columns);
    if (value > 0) return value;
  }
  return 80;
}

}  // namespace

ProgressLine::ProgressLine(Budget budget, Clock clock)
    : budget_(budget), clock_(std::move(clock)), start_(clock_()) {}

ProgressLine::ProgressLine(std::ostream& terminal, int columns, Budget budget, Clock clock)
    : ProgressLine(budget, std::move(clock)) {
  terminal_ = &terminal;
  columns_ = std::max(columns, 2);
}

ProgressLine::ProgressLine(ProgressLine&& other) noexcept
    : terminal_(other.terminal_),
      columns_(other.columns_),
      budget_(other.budget_),
      clock_(std::move(other.clock_)),
      start_(other.start_),
      last_draw_(other.last_draw_),
      ever_drawn_(other.ever_drawn_),
      visible_(other.visible_) {
  other.terminal_ = nullptr;
  other.visible_ = false;
}

ProgressLine ProgressLine::on_stderr(Budget budget) {
  const char* term = std::getenv("TERM");
  const bool usable = isatty(STDERR_FILENO) && term && *term && std::strcmp(term, "dumb") != 0;
  if (!usable) return ProgressLine(budget, steady_clock::now);
  return ProgressLine(std::cerr, terminal_columns(), budget, steady_clock::now);
}

ProgressLine::~ProgressLine() {
  clear();
}

std::string ProgressLine::text(const Progress& progress, steady_clock::time_point now) const {
  const double elapsed = seconds_between(start_, now);
  std::string line = thousands(progress.steps);
  if (budget_.steps > 0) line += "/" + thousands(budget_.steps);
  line += " steps | " + thousands(progress.runs) + (progress.runs == 1 ? " run" : " runs");
  if (progress.transitions)
    line += " | transitions " + coverage_text(*progress.transitions, progress.total_transitions);
  if (elapsed > 0) line += " | " + rate(static_cast<double>(progress.steps), elapsed) + " steps/s";

  // Time left: until the time budget ends, or until the step budget is used up
  // at the rate so far, whichever comes first.
  double left = -1;
  if (budget_.seconds > 0) left = std::max(budget_.seconds - elapsed, 0.0);
  if (budget_.steps > 0 && progress.steps > 0 && elapsed > 0) {
    const double by_steps =
        std::max<double>(static_cast<double>(budget_.steps - progress.steps), 0) * elapsed /
        static_cast<double>(progress.steps);
    left = left < 0 ? by_steps : std::min(left, by_steps);
  }
  line += left >= 0 ? " | " + time_left(left) + " left" : " | " + duration(elapsed);
  if (line.size() >= static_cast<std::size_t>(columns_)) line.resize(columns_ - 1);
  return line;
}

void ProgressLine::update(const Progress& progress) {
  if (!terminal_) return;
  const steady_clock::time_point now = clock_();
  if (now - start_ < kRedrawInterval) return;
  if (ever_drawn_ && now - last_draw_ < kRedrawInterval) return;
  const std::string line = "\r" + text(progress, now) + std::string(kClearToEnd);
  terminal_->write(line.data(), static_cast<std::streamsize>(line.size()));
  terminal_->flush();
  last_draw_ = now;
  ever_drawn_ = true;
  visible_ = true;
}

void ProgressLine::clear() {
  if (!terminal_ || !visible_) return;
  const std::string wipe = "\r" + std::string(kClearToEnd);
  terminal_->write(wipe.data(), static_cast<std::streamsize>(wipe.size()));
  terminal_->flush();
  visible_ = false;
}

}  // namespace report
