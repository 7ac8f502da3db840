/*
 * Answers queries by talking to a child process over two pipes. query() gets the process into its
 * initial state, writes the inputs as lines ahead of the answers, and has read_step() collect the
 * outputs of each step up to its quiescence line; these are interned into one number per step. The
 * protocol is strictly in order, so each quiescence line, including those for the start and a
 * reset, must be read exactly once or later answers shift by a step. Problems with the child
 * surface as SystemError.
 */
#include "learn/process_system.h"

#include <algorithm>

#include "models/mealy_events.h"

namespace learn {

namespace {

// Inputs written ahead of the answers read, at most: enough to hide the
// turn-around of the pipes, few enough that neither pipe fills up.
constexpr std::size_t kInputsAhead = 64;

std::string trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::string input_line(LineCoding coding, const std::string& symbol) {
  return coding == LineCoding::symbols ? symbol : mealy_event(kMealyInputGate, symbol);
}

// With plain symbols the line is taken as it is. An event is split at each '!', so "Out !BTLE
// !BTLE_DATA" gives Out, BTLE and BTLE_DATA; the gate is compared without regard to case and the
// rest makes the symbol. "Out" alone and "Out !A !" give none, for want of a value.
std::optional<std::string> output_symbol(LineCoding coding, const std::string& line) {
  if (coding == LineCoding::symbols) return line;
  // "GATE !v1 !v2 ...": the gate must be the output gate.
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t bang = line.find('!', start);
    parts.push_back(trimmed(std::string_view(line).substr(
        start, bang == std::string::npos ? std::string::npos : bang - start)));
    if (bang == std::string::npos) break;
    start = bang + 1;
  }
  std::string gate = parts[0];
  std::transform(gate.begin(), gate.end(), gate.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  if (gate != "out" || parts.size() < 2) return std::nullopt;
  parts.erase(parts.begin());
  for (const std::string& value : parts) {
    if (value.empty()) return std::nullopt;
  }
  return symbol_of_values(parts);
}

ProcessSystem::ProcessSystem(ProcessSettings settings, std::vector<std::string> input_symbols,
                             OutputTable& outputs)
    : settings_(std::move(settings)), outputs_(outputs) {
  // Built once and indexed by input number; query() adds the line ends.
  for (const std::string& symbol : input_symbols) {
    input_lines_.push_back(input_line(settings_.coding, symbol));
  }
}

ProcessSystem::~ProcessSystem() {
  stop();
}

// May be called with no child running. The reader goes first, since it was made on the child's
// output.
void ProcessSystem::stop() {
  reader_.reset();
  if (child_) child_->stop(1000);
  child_.reset();
}

void ProcessSystem::start() {
  process::SpawnOptions options;
  options.in = process::Redirect::pipe();
  options.out = process::Redirect::pipe();
  options.own_process_group = true;
  options.end_with_parent = true;
  try {
    child_ = std::make_unique<process::Child>(settings_.command, options);
  } catch (const process::SpawnError& error) {
    throw SystemError(std::string("the implementation: ") + error.what());
  }
  reader_ = std::make_unique<process::LineReader>(child_->output());
  // The quiescence line of the start is taken here; left unread, it would pass for the answer to
  // the first input.
  const std::vector<std::string> early = read_step("when it started");
  if (!early.empty()) {
    throw SystemError("the implementation wrote '" + early.front() +
                      "' before its first input; a Mealy machine answers inputs only");
  }
}

[[noreturn]] void ProcessSystem::ended(const std::string& context) {
  std::string how = "closed its output";
  // The status has to be fetched before stop(), which drops child_. If there is none in time, the
  // message says only that the output was closed.
  if (std::optional<int> status = child_->wait(1000)) how = process::describe_wait_status(*status);
  stop();
  throw SystemError("the implementation " + how + " " + context);
}

void ProcessSystem::send(const std::string& text, const std::string& context) {
  switch (process::write_all(child_->input(), text, settings_.timeout_ms)) {
    case process::WriteResult::Done:
      return;
    case process::WriteResult::Closed:
      ended(context);
    case process::WriteResult::Timeout:
      stop();
      throw SystemError("the implementation read no input for " +
                        std::to_string(settings_.timeout_ms) + " ms " + context);
  }
}

// The timeout holds for each line, so a step with several outputs may take longer in all.
std::vector<std::string> ProcessSystem::read_step(const std::string& context) {
  std::vector<std::string> symbols;
  for (;;) {
    std::string_view view;
    switch (reader_->read_line(view, settings_.timeout_ms)) {
      case process::ReadResult::Line:
        break;
      case process::ReadResult::Closed:
        ended(context);
      case process::ReadResult::Timeout:
        stop();
        throw SystemError("no quiescence line ('" + settings_.quiescence +
                          "') from the implementation within " +
                          std::to_string(settings_.timeout_ms) + " ms " + context +
                          " (it must write one when it has started, after each step and "
                          "after each reset)");
    }
    std::string line(view);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Tested before the line is decoded: as a plain symbol it would count as an output, and as an
    // event it would be refused.
    if (line == settings_.quiescence) return symbols;
    std::optional<std::string> symbol = output_symbol(settings_.coding, line);
    if (!symbol) {
      stop();
      throw SystemError("the implementation wrote '" + line + "' " + context +
                        ", which is no output event (Out !SYMBOL)");
    }
    if (std::optional<std::string> fault = output_symbol_fault(*symbol)) {
      stop();
      throw SystemError("the implementation wrote the output '" + *symbol + "' " + context +
                        ", which a learned model cannot hold: " + *fault);
    }
    symbols.push_back(std::move(*symbol));
  }
}

Word ProcessSystem::query(const Word& inputs) {
  std::string context_word;
  // The text of the whole word is put together on the first call and reused for later steps.
  auto context = [&](std::size_t i) {
    if (context_word.empty()) {
      for (std::size_t j = 0; j < inputs.size(); ++j) {
        context_word += (j > 0 ? " " : "") + input_lines_[inputs[j]];
      }
    }
    return "after the input '" + input_lines_[inputs[i]] + "' (input " + std::to_string(i + 1) +
           " of '" + context_word + "')";
  };
  // Without a reset line the only way back to the initial state is a new process.
  if (child_ && used_ && !settings_.reset_line) stop();
  bool reset = false;
  if (!child_) {
    // Counts restarts and reset lines alike, but not the first start.
    if (used_) ++resets_;
    start();
  } else if (used_) {
    ++resets_;
    reset = true;
  }
  used_ = true;
  Word answer;
  answer.reserve(inputs.size());
  std::size_t written = 0;
  // The reset line goes with the first inputs; its quiescence line comes first.
  std::string batch = reset ? *settings_.reset_line + "\n" : std::string();
  for (;;) {
    // Refills once fewer than 32 inputs are ahead, so that inputs go out in batches. For 100
    // inputs, 64 are written at first, 33 more after 33 answers and the last 3 after 66.
    if (written == answer.size() || written < answer.size() + kInputsAhead / 2) {
      while (written < inputs.size() && written < answer.size() + kInputsAhead) {
        batch += input_lines_[inputs[written++]] + "\n";
      }
    }
    if (!batch.empty()) send(batch, "while it was given inputs");
    batch.clear();
    if (reset) {
      reset = false;
      const std::vector<std::string> after_reset = read_step("after the reset line");
      if (!after_reset.empty()) {
        stop();
        throw SystemError("the implementation wrote '" + after_reset.front() +
                          "' after the reset line; it must return to its initial state quietly");
      }
    }
    // Tested after the reset is handled, so an empty word still leaves no unread quiescence line
    // behind.
    if (answer.size() == inputs.size()) break;
    answer.push_back(outputs_.intern(read_step(context(answer.size()))));
  }
  return answer;
}

}  // namespace learn
