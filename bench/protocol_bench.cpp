// Drives primer through pipes the way a test driver does: one command per
// line, waiting for each complete answer before writing the next command. The
// workload mixes list queries, proposals, inputs, observed outputs and
// quiescence, superstate identifiers, statistics and end-of-test questions,
// choosing each output from the answer to the last output query so that the
// session stays valid. The same driver talks to the echo floor (one line back
// per command) in alternating chunks, so both see the same machine load; the
// report gives commands per second for both and the ratio of their times.
//
// usage: protocol_bench [-n commands] [-c chunks] PRIMER ECHO_FLOOR
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "process/process.h"

namespace {

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "protocol_bench: %s\n", message.c_str());
  std::exit(1);
}

// A child process whose standard input and output are pipes to us.
class Peer {
 public:
  explicit Peer(const std::vector<std::string>& argv) : name_(argv[0]) {
    process::SpawnOptions options;
    options.in = process::Redirect::pipe();
    options.out = process::Redirect::pipe();
    try {
      child_ = std::make_unique<process::Child>(argv, options);
    } catch (const process::SpawnError& error) {
      die(error.what());
    }
    reader_ = std::make_unique<process::LineReader>(child_->output(), std::size_t{1} << 30);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  const std::string& name() const { return name_; }

  /// Writes the text and a line end in one write, as a driver does.
  void send(std::string_view text) {
    line_.assign(text);
    line_ += '\n';
    if (process::write_all(child_->input(), line_, -1) != process::WriteResult::Done)
      die(name_ + ": write: the peer no longer reads");
  }

  /// The next line of the peer's output without its line end; valid until the
  /// next call. The end of the output is fatal: a driver always expects more.
  std::string_view read_line() {
    std::string_view line;
    if (reader_->read_line(line, -1) != process::ReadResult::Line)
      die(name_ + ": output ended in the middle of the session");
    return line;
  }

  /// Closes the peer's input and waits for it; returns its exit status.
  int finish() {
    const int status = child_->stop(-1);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  std::string name_;
  std::unique_ptr<process::Child> child_;
  std::unique_ptr<process::LineReader> reader_;
  std::string line_;
};

enum class Command { inputs, getinput, input, outputs, output, stateid, stats, eot };

// One round of the workload. The output query comes right after the input, so
// the observed output is always chosen from the current superstate's menu.
constexpr Command kRound[] = {Command::inputs, Command::getinput, Command::input, Command::outputs,
                              Command::output, Command::stateid,  Command::stats, Command::eot};
constexpr size_t kRoundLength = sizeof kRound / sizeof kRound[0];

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The value of "key=" in a tab-separated answer line, or empty.
std::string_view field(std::string_view line, std::string_view key) {
  size_t at = 0;
  while ((at = line.find(key, at)) != std::string_view::npos) {
    if (at > 0 && line[at - 1] == '\t' && at + key.size() < line.size() &&
        line[at + key.size()] == '=') {
      std::string_view value = line.substr(at + key.size() + 1);
      return value.substr(0, value.find('\t'));
    }
    at += key.size();
  }
  return {};
}

// Issues the workload to one peer. Against primer every answer is read to its
// end and checked; against the floor each command gets its one line back.
class Driver {
 public:
  Driver(Peer& peer, bool floor) : peer_(peer), floor_(floor) {}

  void run(uint64_t commands) {
    for (uint64_t i = 0; i < commands; ++i) {
      Command command = kRound[issued_ % kRoundLength];
      peer_.send(text_of(command));
      if (floor_) {
        peer_.read_line();
      } else {
        await_answer(command);
      }
      ++issued_;
    }
  }

  uint64_t issued() const { return issued_; }

 private:
  std::string_view text_of(Command command) {
    switch (command) {
      case Command::inputs:
        return "C_INPUTS";
      case Command::getinput:
        return "C_GETINPUT";
      case Command::input:
        return "C_INPUT\tevent=SHIL";
      case Command::outputs:
        return "C_OUTPUTS";
      case Command::output:
        return output_text();
      case Command::stateid:
        return "C_STATEID";
      case Command::stats:
        return "C_STATS";
      case Command::eot:
        return "C_EOT";
    }
    return "";
  }

  // Alternates between observing an ordinary output and observing quiescence,
  // taking whichever the last output list allows.
  std::string_view output_text() {
    ++outputs_observed_;
    bool want_quiescence = outputs_observed_ % 2 == 0;
    if (floor_) {
      return want_quiescence ? "C_OUTPUT\tchannel=out\tsuspension=1" : "C_OUTPUT\tevent=LIQ";
    }
    if (allowed_outputs_.empty() && !quiescence_allowed_) {
      die("the superstate allows no output at all");
    }
    if ((want_quiescence && quiescence_allowed_) || allowed_outputs_.empty()) {
      return "C_OUTPUT\tchannel=out\tsuspension=1";
    }
    output_command_ = "C_OUTPUT\tevent=";
    output_command_ += allowed_outputs_[outputs_observed_ / 2 % allowed_outputs_.size()];
    return output_command_;
  }

  // Reads primer's lines up to and including the answer to the command.
  void await_answer(Command command) {
    switch (command) {
      case Command::inputs:
        read_list("A_INPUTS_START", "A_INPUTS_END", nullptr);
        return;
      case Command::outputs:
        allowed_outputs_.clear();
        quiescence_allowed_ = false;
        read_list("A_OUTPUTS_START", "A_OUTPUTS_END", [this](std::string_view line) {
          if (field(line, "suspension") == "1") {
            quiescence_allowed_ = true;
          } else {
            allowed_outputs_.emplace_back(field(line, "event"));
          }
        });
        return;
      case Command::getinput:
        expect_line(command, "A_GETINPUT_OK\t");
        return;
      case Command::input:
        expect_line(command, "A_INPUT_OK\t");
        return;
      case Command::output:
        expect_line(command, "A_OUTPUT_OK\t");
        return;
      case Command::stateid:
        expect_line(command, "A_STATEID ");
        return;
      case Command::stats:
        expect_line(command, "A_STATS\t");
        return;
      case Command::eot:
        expect_line(command, "A_EOT_");
        return;
    }
  }

  // Warnings and debug lines may stand before any answer.
  std::string_view next_answer_line() {
    for (;;) {
      std::string_view line = peer_.read_line();
      if (!starts_with(line, "A_WARNING") && !starts_with(line, "A_DEBUG")) return line;
    }
  }

  void expect_line(Command command, std::string_view prefix) {
    std::string_view line = next_answer_line();
    if (!starts_with(line, prefix)) {
      die("command " + std::to_string(issued_ + 1) + " (" + std::string(text_of(command)) +
          ") was answered with: " + std::string(line));
    }
  }

  template <typename EventLine>
  void read_list(std::string_view head, std::string_view tail, EventLine on_event) {
    std::string_view line = next_answer_line();
    if (line != head) {
      die("command " + std::to_string(issued_ + 1) + " expected " + std::string(head) +
          ", got: " + std::string(line));
    }
    while ((line = next_answer_line()) != tail) {
      if (!starts_with(line, "A_EVENT\t")) die("unexpected line in a list: " + std::string(line));
      if constexpr (!std::is_same_v<EventLine, std::nullptr_t>) on_event(line);
    }
  }

  Peer& peer_;
  bool floor_;
  uint64_t issued_ = 0;
  uint64_t outputs_observed_ = 0;
  std::vector<std::string> allowed_outputs_;
  bool quiescence_allowed_ = false;
  std::string output_command_;
};

[[noreturn]] void usage() {
  die("usage: protocol_bench [-n commands] [-c chunks] PRIMER ECHO_FLOOR");
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t commands = 1000000;
  uint64_t chunks = 10;
  int opt;
  while ((opt = getopt(argc, argv, "n:c:")) != -1) {
    switch (opt) {
      case 'n':
        commands = std::strtoull(optarg, nullptr, 10);
        break;
      case 'c':
        chunks = std::strtoull(optarg, nullptr, 10);
        break;
      default:
        usage();
    }
  }
  if (argc - optind != 2 || commands == 0 || chunks == 0) usage();
  signal(SIGPIPE, SIG_IGN);

  Peer primer({argv[optind], "-i", "SHIL", "-o", "LIQ,CHOC", "-s", "1"});
  Peer floor({argv[optind + 1]});
  Driver primer_driver(primer, false);
  Driver floor_driver(floor, true);

  // Alternating chunks spread any change in machine load over both programs.
  using Clock = std::chrono::steady_clock;
  Clock::duration primer_time{};
  Clock::duration floor_time{};
  for (uint64_t chunk = 0; chunk < chunks; ++chunk) {
    uint64_t size = commands / chunks + (chunk < commands % chunks ? 1 : 0);
    Clock::time_point start = Clock::now();
    primer_driver.run(size);
    Clock::time_point middle = Clock::now();
    floor_driver.run(size);
    floor_time += Clock::now() - middle;
    primer_time += middle - start;
  }

  primer.send("C_QUIT");
  std::string_view last = primer.read_line();
  while (starts_with(last, "A_WARNING") || starts_with(last, "A_DEBUG")) last = primer.read_line();
  if (last != "A_QUIT") die("C_QUIT was answered with: " + std::string(last));
  if (int status = primer.finish(); status != 0) {
    die("primer ended with status " + std::to_string(status));
  }
  if (int status = floor.finish(); status != 0) {
    die("the floor ended with status " + std::to_string(status));
  }

  double primer_seconds = std::chrono::duration<double>(primer_time).count();
  double floor_seconds = std::chrono::duration<double>(floor_time).count();
  std::printf("protocol: %llu commands to each program, in %llu alternating chunks\n",
              static_cast<unsigned long long>(primer_driver.issued()),
              static_cast<unsigned long long>(chunks));
  std::printf("  primer      %10.0f commands/s  (%.2f s)\n", commands / primer_seconds,
              primer_seconds);
  std::printf("  echo floor  %10.0f commands/s  (%.2f s)\n", commands / floor_seconds,
              floor_seconds);
  std::printf("  ratio primer / floor (time per command): %.2f  (goal: at most 1.5)\n",
              primer_seconds / floor_seconds);
  return 0;
}
