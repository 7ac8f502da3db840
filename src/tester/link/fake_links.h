// Stand-ins for primer and the implementation in unit tests: both answer from a
// script, at once, so that no test depends on timing.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tester/link/line_link.h"

namespace tester {

/// Plays primer: expects the scripted commands in order and answers each with
/// its scripted lines. A command off the script is a test failure.
class ScriptedPrimer : public LineLink {
 public:
  ScriptedPrimer& on(std::string command, std::vector<std::string> answer) {
    script_.emplace_back(std::move(command), std::move(answer));
    return *this;
  }

  WriteStatus write_line(std::string_view line, int) override {
    sent.emplace_back(line);
    if (script_.empty()) {
      ADD_FAILURE() << "command after the end of the script: " << line;
      return WriteStatus::Done;
    }
    EXPECT_EQ(script_.front().first, line) << "command " << sent.size();
    for (std::string& answer : script_.front().second) answers_.push_back(std::move(answer));
    script_.pop_front();
    return WriteStatus::Done;
  }

  ReadStatus read_line(std::string& line, int) override {
    if (answers_.empty()) return ReadStatus::Closed;
    line = answers_.front();
    answers_.pop_front();
    return ReadStatus::Line;
  }

  std::size_t unread_input() override { return 0; }
  std::optional<int> wait_for_end(int) override { return 0; }  // exited with status 0

  /// True when every scripted command has been sent.
  bool finished() const { return script_.empty(); }

  std::vector<std::string> sent;

 private:
  std::deque<std::pair<std::string, std::vector<std::string>>> script_;
  std::deque<std::string> answers_;
};

/// Plays the implementation: `waiting` holds the lines it has written and the
/// tester not yet read; each input it takes appends its next scripted reaction.
/// With nothing waiting a read times out at once (or finds the output closed).
/// `unread_reads` makes the input look unread for that many reads after each
/// input, while the lines in `before_reading` come first.
class FakeImplementation : public LineLink {
 public:
  WriteStatus write_line(std::string_view line, int) override {
    if (write_status != WriteStatus::Done) return write_status;
    received.emplace_back(line);
    unread_left = unread_reads;
    if (!reactions.empty()) {
      for (std::string& output : reactions.front()) waiting.push_back(std::move(output));
      reactions.pop_front();
    }
    return WriteStatus::Done;
  }

  ReadStatus read_line(std::string& line, int timeout_ms) override {
    read_timeouts.push_back(timeout_ms);
    if (unread_left > 0) {
      --unread_left;
      if (before_reading.empty()) return ReadStatus::Timeout;
      line = before_reading.front();
      before_reading.pop_front();
      return ReadStatus::Line;
    }
    if (waiting.empty()) return output_closed ? ReadStatus::Closed : ReadStatus::Timeout;
    line = waiting.front();
    waiting.pop_front();
    return ReadStatus::Line;
  }

  std::size_t unread_input() override { return unread_left > 0 ? 1 : 0; }
  std::optional<int> wait_for_end(int) override { return end_status; }

  std::deque<std::string> waiting;
  std::deque<std::vector<std::string>> reactions;
  std::deque<std::string> before_reading;
  std::vector<std::string> received;
  std::vector<int> read_timeouts;
  bool output_closed = false;
  WriteStatus write_status = WriteStatus::Done;
  int unread_reads = 0;
  int unread_left = 0;
  std::optional<int> end_status = 3 << 8;  // exited with status 3
};

}  // namespace tester
