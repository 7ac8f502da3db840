// What the end-to-end tests of the tester share: the programs they run, the
// drinks-machine model that judges the traces, and the fixtures that run the
// tester in a folder of its own and check that it leaves no process behind.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "process/process.h"
#include "tester/link/program_run.h"
#include "tester/log/run_log.h"

namespace tester::end_to_end {

inline const std::string kTester = TESTER_BIN;
inline const std::string kPrimer = PRIMER_BIN;
inline const std::string kMachines = std::string(IMPLEMENTATIONS_DIR) + "/";
inline const std::string kTestData = std::string(TESTDATA_DIR) + "/";
using Json = nlohmann::json;

// The drinks-machine model, as the oracle that judges the traces the tester
// reports: the places, their transitions, and ioco's quiescence.
class DrinksModel {
 public:
  // Follows one step; false when the model does not allow it.
  bool step(StepKind kind, const std::string& event) {
    std::set<int> next;
    if (kind == StepKind::Quiescence) {
      for (int place : places_) {
        if (quiescent(place)) next.insert(place);
      }
    } else {
      for (int place : places_) {
        for (const auto& [gate, target] : kTransitions.at(place)) {
          if (gate == event && is_output(gate) == (kind == StepKind::Output)) next.insert(target);
        }
      }
    }
    if (next.empty()) return false;
    places_ = next;
    return true;
  }

  // The outputs allowed now, quiescence written as "quiescence (Delta)".
  std::set<std::string> allowed_outputs() const {
    std::set<std::string> allowed;
    for (int place : places_) {
      if (quiescent(place)) allowed.insert("quiescence (Delta)");
      for (const auto& [gate, target] : kTransitions.at(place)) {
        if (is_output(gate)) allowed.insert(gate);
      }
    }
    return allowed;
  }

 private:
  static bool is_output(const std::string& gate) { return gate == "LIQ" || gate == "CHOC"; }
  static bool quiescent(int place) {
    for (const auto& [gate, target] : kTransitions.at(place)) {
      if (is_output(gate)) return false;
    }
    return true;
  }

  inline static const std::map<int, std::vector<std::pair<std::string, int>>> kTransitions = {
      {0, {{"SHIL", 3}, {"SHIL", 2}}},
      {1, {{"SHIL", 1}, {"CHOC", 0}, {"LIQ", 0}}},
      {2, {{"SHIL", 1}}},
      {3, {{"SHIL", 3}, {"LIQ", 0}}},
  };
  std::set<int> places_ = {0};
};

struct TraceLine {
  StepKind kind;
  std::string event;
  bool rejected;
};

// The trace as the tester prints it after "Trace (seed N):".
inline std::vector<TraceLine> printed_trace(const std::string& out) {
  static const std::regex kLine(R"(^ +\d+  (input|output|quiescence) +(\S+).*$)");
  std::vector<TraceLine> trace;
  std::istringstream in(out.substr(out.find("Trace (seed")));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::smatch match;
    if (!std::regex_match(line, match, kLine)) break;
    trace.push_back({*kind_from_name(match[1].str()), match[2].str(),
                     line.find("<- not allowed") != std::string::npos});
  }
  return trace;
}

// The list after "Allowed at step N: ".
inline std::set<std::string> printed_allowed(const std::string& out) {
  std::set<std::string> allowed;
  const std::size_t at = out.find("Allowed at step ");
  if (at == std::string::npos) return allowed;
  const std::size_t start = out.find(": ", at) + 2;
  std::string list = out.substr(start, out.find('\n', start) - start);
  for (std::size_t from = 0; from <= list.size();) {
    std::size_t comma = list.find(", ", from);
    if (comma == std::string::npos) comma = list.size();
    allowed.insert(list.substr(from, comma - from));
    from = comma + 2;
  }
  return allowed;
}

class TesterProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
#ifdef __linux__
    // Processes the tester leaves behind become this process's children, so
    // that a test can see them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
  }

  void SetUp() override {
    char pattern[] = "/tmp/tester-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }

  void TearDown() override {
    for (const std::string& file : files_) unlink(file.c_str());
    rmdir(dir_.c_str());
  }

  std::string file(const std::string& name) {
    files_.push_back(dir_ + "/" + name);
    return files_.back();
  }

  // Runs the tester with these arguments, its input empty; then checks that it
  // left no process behind.
  Result run(const std::vector<std::string>& args) {
    std::vector<std::string> words = {kTester};
    words.insert(words.end(), args.begin(), args.end());
    const Result result = run_program(words);
    expect_nothing_left(words);
    return result;
  }

  // Every process that the tester started has ended: what it left behind has
  // become this process's child, and must end within a minute (a hang guard;
  // the tester ends it at once).
  static void expect_nothing_left(const std::vector<std::string>& words) {
#ifdef __linux__
    for (int tries = 0; tries < 6000; ++tries) {
      int status = 0;
      const pid_t done = waitpid(-1, &status, WNOHANG);
      if (done < 0 && errno == ECHILD) return;
      if (done == 0) {
        const timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
      }
    }
    std::string shown;
    for (const std::string& word : words) shown += " " + word;
    ADD_FAILURE() << "the tester left processes running, run with:" << shown;
    std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
    for (pid_t pid; children >> pid;) kill(pid, SIGKILL);
    while (waitpid(-1, nullptr, 0) > 0) {
    }
#else
    (void)words;
#endif
  }

  // The usual arguments for a run against the built-in model. The machines
  // announce quiescence, so the timeout never runs out in a sound run; it is
  // long so that a slow machine cannot make it run out either.
  std::vector<std::string> test_args(int seed, int steps, const std::string& log,
                                     const std::vector<std::string>& implementation,
                                     int timeout_ms = 60000) {
    std::vector<std::string> args = {"--primer", kPrimer,
                                     "-s",       std::to_string(seed),
                                     "-n",       std::to_string(steps),
                                     "-t",       std::to_string(timeout_ms),
                                     "-i",       "SHIL",
                                     "-o",       "LIQ,CHOC"};
    if (!log.empty()) args.insert(args.end(), {"-l", log});
    args.push_back("--");
    args.insert(args.end(), implementation.begin(), implementation.end());
    return args;
  }

  static RunLog read_log(const std::string& path) {
    std::ifstream in(path);
    return read_run_log(in, path);
  }

  std::string dir_;
  std::vector<std::string> files_;
};

// Tests made of runs, against models read at start and played by model-play.
class Campaigns : public TesterProgram {
 protected:
  // A chain of `length` inputs a from state 0, and from each state of the
  // chain an input b into a sink: covering every b takes a run each, and a
  // random walk reaches the end of the chain once in 2^length runs.
  std::string chain_model(int length) {
    const std::string path = file("chain.aut");
    std::ofstream out(path);
    const int sink = length + 1;
    out << "des (0, " << 2 * length + 1 << ", " << sink + 1 << ")\n";
    for (int state = 0; state < length; ++state)
      out << "(" << state << ", a, " << state + 1 << ")\n";
    for (int state = 0; state <= length; ++state) out << "(" << state << ", b, " << sink << ")\n";
    return path;
  }

  std::vector<std::string> model_args(const std::string& model, int seed, int steps,
                                      const std::vector<std::string>& options,
                                      const std::vector<std::string>& player_options = {}) {
    // These tests count the steps of coverage guidance; one about another
    // guidance gives its own -g, which comes later and wins.
    std::vector<std::string> args = {
        "--primer", kPrimer, "-m", model, "-s", std::to_string(seed), "-n", std::to_string(steps),
        "-i",       "a,b",   "-o", "x",   "-q", "announce-only",      "-g", "coverage"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--", MODEL_PLAY_BIN, "-i", "a,b", "-o", "x"});
    args.insert(args.end(), player_options.begin(), player_options.end());
    args.push_back(model);
    return args;
  }

  // The log's lines without the fields that hold times.
  static std::vector<std::string> log_without_times(const std::string& path) {
    static const std::regex kTime(R"(,"time_ms":\d+)");
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(std::regex_replace(line, kTime, ""));
    return lines;
  }

  static Json read_json(const std::string& path) {
    std::ifstream in(path);
    return Json::parse(in);
  }
};

}  // namespace tester::end_to_end
