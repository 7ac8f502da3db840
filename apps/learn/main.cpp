// learn: learns a Mealy machine of an implementation by asking it input
// words (learn/learn.h), and writes it as a DOT file; learn diff: the
// shortest input words on which two Mealy machines differ.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "learn/learn.h"
#include "learn/process_system.h"
#include "models/io_lts.h"
#include "models/mealy_events.h"
#include "models/model_file.h"
#include "models/tool_options.h"
#include "mutants/shortest_word.h"
#include "process/process.h"

namespace {

// Goes to standard output for --help and to standard error after a usage error. The defaults for
// the seed, the timeout and the repeats are written again in read_numbers, so a change must be
// made in both places.
constexpr const char* kUsage =
    "usage: learn [options] -i SYMBOLS [-o FILE] -- IMPLEMENTATION [ARGUMENTS...]\n"
    "       learn [options] --simulate MODEL [-o FILE]\n"
    "       learn diff [--output-separator T] [--quiet-outputs LIST] MODEL MODEL\n"
    "\n"
    "Learns a Mealy machine of the implementation, a program that reads one input\n"
    "symbol per line and writes the outputs of that step one per line, then a\n"
    "quiescence line (also once it has started, and after each reset line). Writes it\n"
    "as a DOT file. Exit status: 0 learned, 1 stopped at a limit (the hypothesis so far\n"
    "is written, marked so), 2 error (also: the implementation is not deterministic).\n"
    "learn diff prints the shortest input word on which two models differ (exit\n"
    "status 0 equivalent, 1 they differ, 2 error).\n"
    "\n"
    "options:\n"
    "  -i, --inputs SYMBOLS     the input alphabet, comma-separated\n"
    "      --alphabet FILE      the input alphabet, one symbol a line\n"
    "  -o, --output FILE        where the learned model goes (default: standard output)\n"
    "  -d, --quiescence TEXT    the quiescence line (default Delta)\n"
    "      --reset LINE         this line returns the implementation to its initial\n"
    "                           state (default: a fresh process for each query)\n"
    "      --io MODE            symbols (default): lines are the symbols; events: lines\n"
    "                           are event texts as model-play speaks them (In !a, Out !x)\n"
    "      --timeout MS         how long the implementation may take for one line\n"
    "                           (default 10000)\n"
    "      --eq-budget N        input symbols that the random tests of one equivalence\n"
    "                           check may ask (default: 200 per transition of the\n"
    "                           hypothesis, at least 2000)\n"
    "      --oracle KIND        guided (default): each transition with a state check,\n"
    "                           then random walks; random: random walks only; wmethod\n"
    "      --wmethod-depth N    extra states the W-method looks for (default 0)\n"
    "      --algorithm NAME     lsharp (default) or lstar\n"
    "  -s, --seed N             seed of the test selection (default 1)\n"
    "      --repeats N          how often a word whose answer contradicts an earlier one\n"
    "                           is asked again (default 3); the earlier answer stands\n"
    "                           when every repeat confirms it, else the implementation\n"
    "                           is not deterministic\n"
    "      --time S             stop after S seconds\n"
    "      --max-queries N      stop after N queries\n"
    "      --simulate MODEL     learn a DOT Mealy machine played in this process (its\n"
    "                           inputs by default)\n"
    "  -q, --quiet              no progress lines (the last line is still written)\n"
    "  -h, --help               print this help\n";

// Returns the exit status for usage errors, so that callers can write `return usage_error(...)`.
int usage_error(const std::string& message) {
  std::cerr << "learn: " << message << "\n" << kUsage;
  return 2;
}

// An empty file is a valid result, so callers must look at `error`, not at the text. `error` is
// not cleared on success and has to be empty on entry.
std::string read_file(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read '" + path + "'";
    return {};
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "In !a !b" -> "a|b".
std::string symbol_of_event(const std::string& event) {
  std::vector<std::string> values;
  // What stands before the first '!' is the gate and is dropped. An event without a '!' has no
  // values.
  std::size_t bang = event.find('!');
  while (bang != std::string::npos) {
    const std::size_t next = event.find('!', bang + 1);
    // For "In !a !b" the marks are at 3 and 6: the first value is the 2 characters from 4, "a ",
    // trimmed to "a"; the second runs from 7 to the end, "b". When no mark follows, npos as the
    // length takes the rest.
    std::string value = event.substr(bang + 1, next == std::string::npos ? next : next - bang - 1);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    values.push_back(value);
    bang = next;
  }
  return symbol_of_values(values);
}

// Compares the models in both orders, prints the shorter of the words found, then replays that
// word on each file to show the answers side by side. Returns 0 for equivalent, 1 for different
// and 2 for an error.
int run_diff(const ToolCommandLine& command_line) {
  const std::vector<std::string>& words = command_line.words();
  // The word "diff" itself is words[0], so two files make three words.
  if (words.size() != 3) return usage_error("learn diff compares two model files");
  const std::string& a = words[1];
  const std::string& b = words[2];
  const ModelFileOptions& options = command_line.model_file_options();
  // Counts as "nothing found yet" until its verdict is told_apart.
  ShortestWord best;
  for (int direction = 0; direction < 2; ++direction) {
    auto found = shortest_distinguishing_word(direction == 0 ? a : b, direction == 0 ? b : a,
                                              options, {"In"}, {"Out"});
    if (const std::string* error = std::get_if<std::string>(&found)) {
      std::cerr << "learn: " << *error << "\n";
      return 2;
    }
    const ShortestWord& word = std::get<ShortestWord>(found);
    // Gives up even if the first order already found a word, because the order that could not be
    // finished might hold a shorter one.
    if (word.verdict == Distinction::Verdict::unknown) {
      std::cerr << "learn: the models are too large to compare\n";
      return 2;
    }
    // The comparison is strict, so on equal lengths the word from the first order, a against b, is
    // kept.
    if (word.verdict == Distinction::Verdict::told_apart &&
        (best.verdict != Distinction::Verdict::told_apart ||
         word.inputs.size() < best.inputs.size())) {
      best = word;
    }
  }
  if (best.verdict != Distinction::Verdict::told_apart) {
    std::cout << a << " and " << b << " are equivalent\n";
    return 0;
  }
  std::vector<std::string> symbols;
  for (const std::string& event : best.inputs) symbols.push_back(symbol_of_event(event));
  std::cout << a << " and " << b << " differ after " << symbols.size() << " input"
            << (symbols.size() == 1 ? "" : "s") << ":";
  for (const std::string& s : symbols) std::cout << " " << s;
  std::cout << "\n";
  // What each answers on that word.
  for (const std::string& path : {a, b}) {
    // Declared inside the loop because read_file does not clear it; a failure on the first file
    // must not carry over to the second.
    std::string error;
    const std::string text = read_file(path, error);
    std::vector<std::string> inputs;
    learn::OutputTable outputs;
    learn::Hypothesis machine;
    // The difference is already printed, so a file that cannot be replayed merely loses its answer
    // line; the exit status stays 1.
    if (!error.empty() ||
        learn::read_dot_machine(path, text, options.mealy, inputs, outputs, machine)) {
      continue;
    }
    std::string answer;
    uint32_t state = 0;
    for (const std::string& s : symbols) {
      // The position is looked up in this file's own input list, as the two models may list their
      // inputs in different orders.
      auto it = std::find(inputs.begin(), inputs.end(), s);
      // Stands as the answer when the model lacks the symbol; the state then stays as it is and
      // the replay goes on with the next symbol.
      std::string step = "(no such input)";
      if (it != inputs.end()) {
        // The transition tables are flat, with one row of `inputs` entries per state: with 3
        // inputs, state 2 and input 1 give index 2 * 3 + 1 = 7. The state is widened first so that
        // the product is not limited to 32 bits.
        const std::size_t t = static_cast<std::size_t>(state) * machine.inputs +
                              static_cast<std::size_t>(it - inputs.begin());
        const std::vector<std::string> out = outputs.symbols(machine.output[t]);
        step.clear();
        for (std::size_t i = 0; i < out.size(); ++i) step += (i > 0 ? " & " : "") + out[i];
        // A step without outputs is shown by a word, since nothing between two commas would be
        // hard to read.
        if (step.empty()) step = "Empty";
        state = machine.next[t];
      }
      answer += (answer.empty() ? "" : ", ") + step;
    }
    std::cout << "  " << path << ": " << answer << "\n";
  }
  return 1;
}

// Collects the symbols of -i, then those of --alphabet; both may be given. With neither the list
// is empty, which is no error here because a simulated model can supply its own inputs; main
// checks for that later. Nothing is returned when `error` has been set.
std::optional<std::vector<std::string>> input_alphabet(const ToolCommandLine& command_line,
                                                       std::string& error) {
  std::vector<std::string> symbols;
  if (auto list = command_line.value("inputs")) {
    // Splits at commas and keeps empty items: "a,,b" gives "a", "" and "b", and the empty one goes
    // through the symbol check below like the others. An empty list gives one empty symbol.
    for (std::size_t start = 0;;) {
      const std::size_t comma = list->find(',', start);
      symbols.push_back(list->substr(start, comma == std::string::npos ? comma : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  if (auto file = command_line.value("alphabet")) {
    const std::string text = read_file(*file, error);
    // Relies on `error` being empty when the function is called.
    if (!error.empty()) return std::nullopt;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      // Files with CRLF line ends leave the '\r' on the line, where it would become part of the
      // symbol.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Blank lines are skipped, unlike empty items in the comma-separated list.
      if (!line.empty()) symbols.push_back(line);
    }
  }
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (auto fault = learn::input_symbol_fault(symbols[i])) {
      error = "the input symbol '" + symbols[i] + "' cannot be learned: " + *fault;
      return std::nullopt;
    }
    // Folds ASCII letters only, independent of the locale; other bytes are compared as they are.
    const auto lowered = [](std::string text) {
      for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      return text;
    };
    for (std::size_t j = 0; j < i; ++j) {
      // Tested before the folded comparison, which identical symbols would also meet, so that a
      // plain repeat gets the plainer message.
      if (symbols[j] == symbols[i]) {
        error = "the input symbol '" + symbols[i] + "' is given twice";
        return std::nullopt;
      }
      if (lowered(symbols[j]) == lowered(symbols[i])) {
        error = "the input symbols '" + symbols[j] + "' and '" + symbols[i] +
                "' differ only in letter case, which model files do not tell apart";
        return std::nullopt;
      }
    }
  }
  return symbols;
}

std::string seconds_text(double seconds) {
  std::ostringstream text;
  // Short times get two decimals and longer ones get one: 3.14159 becomes "3.14 s" and 12.34
  // becomes "12.3 s". The choice is made before rounding, so 9.996 is shown as "10.00 s".
  text << std::fixed << std::setprecision(seconds < 10 ? 2 : 1) << seconds << " s";
  return text.str();
}

std::string states_text(uint32_t states) {
  return std::to_string(states) + (states == 1 ? " state" : " states");
}

std::string counts_text(const learn::Counts& c) {
  return std::to_string(c.queries) + " queries, " + std::to_string(c.symbols) + " symbols, " +
         std::to_string(c.resets) + " resets";
}

// What the command line asks of a learning run.
struct LearnOptions {
  // read_numbers and read_choices fill these in from the command line; a named choice that is not
  // given keeps the default of its own struct.
  learn::LearnSettings settings;
  learn::Budget budget;
  learn::ProcessSettings process;
  // Kept apart from the settings because it goes to the observation tree's constructor, not to the
  // learning algorithm.
  uint64_t repeats = 3;
};

// The numbers of the command line; the usage error of the first one that is wrong.
std::optional<std::string> read_numbers(const ToolCommandLine& command_line, LearnOptions& into) {
  // Stores the number and returns true, or returns false and leaves `value` alone when the
  // option's text is not a number.
  const auto number = [&](const char* name, uint64_t fallback, uint64_t& value) {
    std::optional<uint64_t> given = command_line.number(name, fallback);
    if (!given) return false;
    value = *given;
    return true;
  };
  // Read as 64-bit values first, so the range checks below see the number as typed; it is narrowed
  // only after it has passed.
  uint64_t timeout = 10000, max_queries = 0, depth = 0;
  if (!number("eq-budget", 0, into.settings.eq_budget)) return "--eq-budget takes a number";
  if (!number("seed", 1, into.settings.seed)) return "--seed takes a number";
  // The upper limit is one hour in milliseconds, which fits the int that it is cast to below. Zero
  // is refused.
  if (!number("timeout", 10000, timeout) || timeout == 0 || timeout > 3'600'000) {
    return "--timeout takes a number of milliseconds from 1 to 3600000";
  }
  if (!number("repeats", 3, into.repeats) || into.repeats > 100) {
    return "--repeats takes a number up to 100";
  }
  if (!number("max-queries", 0, max_queries)) return "--max-queries takes a number";
  if (!number("wmethod-depth", 0, depth) || depth > 3) {
    return "--wmethod-depth takes a number up to 3";
  }
  into.settings.wmethod_depth = static_cast<uint32_t>(depth);
  into.budget.max_queries = max_queries;
  into.process.timeout_ms = static_cast<int>(timeout);
  if (auto time = command_line.value("time")) {
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so "5s" leaves `end` at the 's' and is
    // refused below.
    into.budget.seconds = std::strtod(time->c_str(), &end);
    // Written as !(x > 0) rather than x <= 0 so that "nan", which strtod accepts, is refused too;
    // "inf" fails the upper limit.
    if (time->empty() || *end != '\0' || !(into.budget.seconds > 0) || into.budget.seconds > 1e9) {
      return "--time takes a positive number of seconds";
    }
  }
  return std::nullopt;
}

// The choices among names, and the lines the implementation speaks; the usage
// error of the first one that is wrong.
std::optional<std::string> read_choices(const ToolCommandLine& command_line, LearnOptions& into) {
  // Names must match exactly, including letter case. Without the option the default in the
  // settings stands.
  if (auto oracle = command_line.value("oracle")) {
    if (*oracle == "guided")
      into.settings.oracle = learn::OracleKind::guided;
    else if (*oracle == "random")
      into.settings.oracle = learn::OracleKind::random;
    else if (*oracle == "wmethod")
      into.settings.oracle = learn::OracleKind::wmethod;
    else
      return "--oracle is guided, random or wmethod";
  }
  if (auto algorithm = command_line.value("algorithm")) {
    if (*algorithm == "lsharp")
      into.settings.algorithm = learn::Algorithm::lsharp;
    else if (*algorithm == "lstar")
      into.settings.algorithm = learn::Algorithm::lstar;
    else
      return "--algorithm is lsharp or lstar";
  }
  if (auto io = command_line.value("io")) {
    if (*io == "symbols")
      into.process.coding = learn::LineCoding::symbols;
    else if (*io == "events")
      into.process.coding = learn::LineCoding::events;
    else
      return "--io is symbols or events";
  }
  if (auto q = command_line.value("quiescence")) {
    if (q->empty()) return "the quiescence line must not be empty";
    into.process.quiescence = *q;
  }
  // Stays without a value when --reset is not given; reset_line_fault then has nothing to compare.
  into.process.reset_line = command_line.value("reset");
  // The words left over from the options are the program and its arguments. With --simulate there
  // must be none, which make_system checks.
  into.process.command = command_line.words();
  return std::nullopt;
}

// The system to learn: the model played in this process (--simulate) or the
// implementation's process (a model file gives its own inputs when none are
// given). Nothing when it cannot be had; `status` is then the exit status, the
// cause written.
std::unique_ptr<learn::SystemUnderLearning> make_system(const ToolCommandLine& command_line,
                                                        const learn::ProcessSettings& process,
                                                        std::vector<std::string>& inputs,
                                                        learn::OutputTable& outputs, int& status) {
  const auto model = command_line.value("simulate");
  if (!model) {
    // Exactly one source must be named: a command without --simulate, or --simulate without a
    // command. The other two combinations are usage errors.
    if (process.command.empty()) {
      status = usage_error("name the implementation's command after --");
      return nullptr;
    }
    return std::make_unique<learn::ProcessSystem>(process, inputs, outputs);
  }
  if (!process.command.empty()) {
    status = usage_error("--simulate learns a model file, not a program");
    return nullptr;
  }
  std::string error;
  const std::string text = read_file(*model, error);
  // Set ahead for the two failures below. It is still 2 on success, so the caller must read
  // `status` only when no system is returned.
  status = 2;
  if (!error.empty()) {
    std::cerr << "learn: " << error << "\n";
    return nullptr;
  }
  learn::Hypothesis machine;
  // Receives `inputs` and `outputs` to fill in, so both may differ after the call from what the
  // command line gave.
  if (auto fault = learn::read_dot_machine(*model, text, command_line.model_file_options().mealy,
                                           inputs, outputs, machine)) {
    std::cerr << *fault << "\n";
    return nullptr;
  }
  return std::make_unique<learn::SimulatedSystem>(std::move(machine));
}

// The usage error of a reset line that is also the line of an input.
std::optional<std::string> reset_line_fault(const learn::ProcessSettings& process,
                                            const std::vector<std::string>& inputs) {
  if (!process.reset_line) return std::nullopt;
  for (const std::string& symbol : inputs) {
    // Compares the line as it is sent, not the bare symbol, because the coding decides what the
    // implementation reads. If the two were equal, it could not tell a reset from an input.
    if (learn::input_line(process.coding, symbol) == *process.reset_line) {
      return "the reset line '" + *process.reset_line + "' is also the line of an input";
    }
  }
  return std::nullopt;
}

// Whether the file given with -o (if any) can be written: found out before
// learning, not after.
bool output_writable(const ToolCommandLine& command_line) {
  const auto path = command_line.value("output");
  if (!path) return true;
  const std::filesystem::path file(*path);
  // A bare name such as "m.dot" has no parent path, so the current folder stands in for it.
  const std::filesystem::path folder =
      file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  // The overloads with an error code return false instead of throwing when the path cannot be
  // examined.
  std::error_code ec;
  const bool exists = std::filesystem::exists(file, ec);
  // An existing path must be a writable file and not a directory; for a new one the folder must be
  // writable. Nothing is created or truncated here, so an earlier model survives a run that fails,
  // and write_result still checks the actual writing.
  return !(exists ? (std::filesystem::is_directory(file, ec) || access(path->c_str(), W_OK) != 0)
                  : access(folder.c_str(), W_OK) != 0);
}

// Writes the learned model (or the hypothesis so far) where -o says and the
// last line on standard error; the exit status.
int write_result(const ToolCommandLine& command_line, const learn::LearnResult& result,
                 const learn::Counts& counts, double seconds,
                 const std::vector<std::string>& inputs, const learn::OutputTable& outputs) {
  std::vector<std::string> comments;
  if (result.status == learn::LearnStatus::stopped) {
    // A limit can be reached before there is anything to write; the output file is then left
    // untouched.
    if (!result.hypothesis) {
      std::cerr << "learn: stopped before the first hypothesis: " << result.reason
                << "; no model written\n";
      return 1;
    }
    // Goes into the DOT file itself, so that the mark stays with the model when the messages on
    // the terminal are gone.
    comments.push_back("learn stopped early (" + result.reason +
                       "): the hypothesis so far, not confirmed by testing");
  }
  // The hypothesis was checked above for a stopped run only; with another status, learn_mealy must
  // have supplied one.
  const learn::Hypothesis h = result.hypothesis->canonical();
  std::string dot;
  try {
    // The text is built completely before the output file is opened, so a model that cannot be
    // written as DOT does not cost the user the previous file.
    dot = learn::write_dot(h, inputs, outputs, comments);
  } catch (const std::invalid_argument& e) {
    std::cerr << "learn: " << e.what() << "; no model written\n";
    return 2;
  }
  if (auto path = command_line.value("output")) {
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    out << dot;
    // Buffered text may reach the disk only on closing, so a full disk can show up this late;
    // testing the stream before close() would miss it.
    out.close();
    if (!out) {
      std::cerr << "learn: cannot write '" << *path << "'\n";
      return 2;
    }
  } else {
    std::cout << dot << std::flush;
  }
  if (result.status == learn::LearnStatus::stopped) {
    std::cerr << "learn: stopped: " << result.reason << "; wrote the hypothesis so far ("
              << states_text(h.states()) << ", not confirmed by testing) after "
              << seconds_text(seconds) << ": " << counts_text(counts) << "\n";
    return 1;
  }
  // Written even with --quiet, which silences just the progress lines.
  std::cerr << "learn: learned " << states_text(h.states()) << " in " << seconds_text(seconds)
            << ": " << counts_text(counts) << " (" << result.rounds << " equivalence checks)\n";
  return 0;
}

// Learns the system, with a progress line per hypothesis unless quiet, and
// writes the result; the exit status.
int learn_and_write(const ToolCommandLine& command_line, LearnOptions& options,
                    const std::vector<std::string>& inputs, learn::OutputTable& outputs,
                    learn::SystemUnderLearning& system) {
  const bool quiet = command_line.given("quiet");
  // A steady clock, so that setting the system time during a long run does not distort the
  // durations.
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // The cast of `repeats` loses nothing, as read_numbers has limited it to 100.
  learn::ObservationTree tree(static_cast<uint32_t>(inputs.size()), system, outputs, inputs,
                              static_cast<uint32_t>(options.repeats));
  // Has to come before learn_mealy, which asks its queries through this tree.
  tree.set_budget(options.budget);
  uint32_t round = 0;
  // The callback refers to local variables of this function but is stored in the caller's options,
  // so it must not be called after this function returns.
  options.settings.on_hypothesis = [&](const learn::Hypothesis& h) {
    ++round;
    if (quiet) return;
    std::cerr << "learn: hypothesis " << round << ": " << states_text(h.states()) << "; "
              << counts_text(tree.counts()) << ", " << seconds_text(elapsed()) << "\n";
  };
  learn::LearnResult result;
  try {
    result = learn::learn_mealy(tree, options.settings);
  } catch (const learn::NondeterminismError& e) {
    std::cerr << "learn: " << e.what() << "\nlearn: no model written\n";
    // An error leaves no hypothesis to write, unlike reaching a limit, which comes back as a
    // result with the status `stopped` and goes through write_result.
    return 2;
  } catch (const learn::SystemError& e) {
    std::cerr << "learn: " << e.what() << "\nlearn: no model written\n";
    return 2;
  }
  const learn::Counts counts = tree.counts();
  // The time is taken before write_result starts, so writing the file is not counted.
  return write_result(command_line, result, counts, elapsed(), inputs, outputs);
}

}  // namespace

int main(int argc, char** argv) {
  // If the implementation exits while a line is being written to it, the write now fails with an
  // error that can be reported; by default the signal would end this program without a message.
  signal(SIGPIPE, SIG_IGN);
  process::stop_children_on_termination(nullptr);
  // An entry holds the short letter (0 for none), the long name and whether a value follows.
  // --output-separator and --quiet-outputs are not listed: they are the parser's own options and
  // come out through model_file_options().
  ToolCommandLine command_line({{'i', "inputs", true},
                                {0, "alphabet", true},
                                {'o', "output", true},
                                {'d', "quiescence", true},
                                {0, "reset", true},
                                {0, "io", true},
                                {0, "timeout", true},
                                {0, "eq-budget", true},
                                {0, "oracle", true},
                                {0, "wmethod-depth", true},
                                {0, "algorithm", true},
                                {'s', "seed", true},
                                {0, "repeats", true},
                                {0, "time", true},
                                {0, "max-queries", true},
                                {0, "simulate", true},
                                {'q', "quiet", false},
                                {'h', "help", false}});
  if (auto error = command_line.parse(std::vector<std::string>(argv + 1, argv + argc))) {
    return usage_error(*error);
  }
  // Comes before the checks of the other options, so --help works next to incomplete or wrong
  // values.
  if (command_line.given("help")) {
    std::cout << kUsage;
    return 0;
  }
  // With -i or --simulate given, "diff" is an ordinary word, so a program of that name can still
  // be learned: learn -i a,b -- diff.
  if (!command_line.words().empty() && command_line.words()[0] == "diff" &&
      !command_line.given("simulate") && !command_line.given("inputs")) {
    return run_diff(command_line);
  }
  LearnOptions options;
  if (auto error = read_numbers(command_line, options)) return usage_error(*error);
  if (auto error = read_choices(command_line, options)) return usage_error(*error);
  std::string error;
  std::optional<std::vector<std::string>> inputs = input_alphabet(command_line, error);
  if (!inputs) return usage_error(error);

  // Shared by the steps below: a simulated model enters its output symbols here, and write_result
  // needs the same table to print them.
  learn::OutputTable outputs;
  int status = 0;
  const std::unique_ptr<learn::SystemUnderLearning> system =
      make_system(command_line, options.process, *inputs, outputs, status);
  if (!system) return status;
  // Can be decided only after make_system, which may have taken the inputs from the model file.
  // The reset line is compared after this for the same reason, against the final list.
  if (inputs->empty()) return usage_error("give the input symbols: -i or --alphabet");
  if (auto fault = reset_line_fault(options.process, *inputs)) return usage_error(*fault);
  // Checked last before learning starts, because a run can take hours and its result would be lost
  // if the file could not be written.
  if (!output_writable(command_line)) {
    std::cerr << "learn: cannot write '" << *command_line.value("output") << "'\n";
    return 2;
  }
  return learn_and_write(command_line, options, *inputs, outputs, *system);
}
