// Stand-ins for primer and the implementation in unit tests: both answer from a
// script, at once, so that no test depends on timing.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "tester/line_link.h"

namespace tester {

/// Plays primer: expects the scripted commands in order and answers each with
/// its scripted lines. A command off the script is a test failure.
class ScriptedPrimer : public LineLink {
 public:
  ScriptedPrimer& on(std::string command, std::vector<std::string> answer) {
    script_.emplace_back(std::move(command), std::move(answer));
    return *this;
  }

  bool write_line(std::string_view line) override {
    sent.emplace_back(line);
    if (script_.empty()) {
      ADD_FAILURE() << "command after the end of the script: " << line;
      return true;
    }
    EXPECT_EQ(script_.front().first, line) << "command " << sent.size();
    for (std::string& answer : script_.front().second) answers_.push_back(std::move(answer));
    script_.pop_front();
    return true;
  }

  ReadStatus read_line(std::string& line, int) override {
    if (answers_.empty()) return ReadStatus::Closed;
    line = answers_.front();
    answers_.pop_front();
    return ReadStatus::Line;
  }

  std::string describe_end() override { return "exited with status 0"; }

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
class FakeImplementation : public LineLink {
 public:
  bool write_line(std::string_view line) override {
    if (stopped_reading) return false;
    received.emplace_back(line);
    if (!reactions.empty()) {
      for (std::string& output : reactions.front()) waiting.push_back(std::move(output));
      reactions.pop_front();
    }
    return true;
  }

  ReadStatus read_line(std::string& line, int timeout_ms) override {
    read_timeouts.push_back(timeout_ms);
    if (waiting.empty()) return output_closed ? ReadStatus::Closed : ReadStatus::Timeout;
    line = waiting.front();
    waiting.pop_front();
    return ReadStatus::Line;
  }

  std::string describe_end() override { return "exited with status 3"; }

  std::deque<std::string> waiting;
  std::deque<std::vector<std::string>> reactions;
  std::vector<std::string> received;
  std::vector<int> read_timeouts;
  bool output_closed = false;
  bool stopped_reading = false;
};

}  // namespace tester
