/*
 * Carries out driver commands as exchanges over a line link: a method builds a command line,
 * send() writes it, and next_answer() reads until a line counts as the answer, handing other text
 * to the note sink. The method then checks the tag and the items it needs and returns a plain
 * value, or ends in a SetupError through unexpected(). Answers carry nothing that ties them to a
 * command, so a method must read its whole answer, including the end line of a block, before the
 * next command is sent. The guide settings are kept between calls and shape each C_GUIDE line.
 */
#include "tester/link/primer_client.h"

#include <charconv>

#include "base/text.h"

namespace tester {
namespace {

constexpr std::string_view kCheckOutput = "C_OUTPUT";
constexpr std::string_view kEventKey = "event";

// The name of primer's single output channel, on which quiescence is observed.
constexpr std::string_view kOutputChannel = "out";

std::string limit_text() {
  return "a command line may hold at most " + std::to_string(kMaxCommandLength) +
         " characters before its line end";
}

// Whole seconds are shown as seconds: 600000 becomes "600 s", while 1500 stays "1500 ms".
std::string timeout_text(int milliseconds) {
  return milliseconds % 1000 == 0 ? std::to_string(milliseconds / 1000) + " s"
                                  : std::to_string(milliseconds) + " ms";
}

// Fails on a missing item (null) and on any text but "0" or "1", leaving the flag as it was, so
// the caller can treat both cases as an unexpected answer.
bool parse_flag(const std::string* text, bool& flag) {
  if (!text || (*text != "0" && *text != "1")) return false;
  flag = *text == "1";
  return true;
}

}  // namespace

// With the present constants this is 1022 - 8 - 1 - 5 - 1 = 1007 bytes. The sum must mirror the
// line that check_output() builds, or an event of the reported length would be refused by
// format_command().
std::size_t max_output_event_length() {
  // The command word, a tab, the key and its '='.
  return kMaxCommandLength - kCheckOutput.size() - 1 - kEventKey.size() - 1;
}

// Joins the parts in the order given: the word C_INPUT with the field event and the value "g ! 1"
// gives "C_INPUT", a tab, then "event=g ! 1". Only values are checked; the word and the keys go in
// as they are. A refusal throws before anything is sent, so the exchange with primer stays in
// step.
std::string format_command(std::string_view word,
                           const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string line(word);
  for (const auto& field : fields) {
    // Named copies of the pair's members: a lambda may not capture structured
    // bindings in every compiler.
    const std::string& key = field.first;
    const std::string& value = field.second;
    // Does not return: it throws, so the checks below need no else branches.
    const auto refuse = [&key, &value](std::string_view why) {
      throw SetupError("cannot pass the " + key + " " + quote(value) +
                       " to primer: " + std::string(why));
    };
    // Must come before the next check, since front() on an empty string is undefined.
    if (value.empty()) refuse("it is empty");
    // Only a leading '=' is refused. "==( a, b )" cannot be sent, but "g ! ==( a, b )" can.
    if (value.front() == '=') refuse("primer drops an '=' at its start");
    for (const char c : value) {
      if (c == '\t') refuse("it holds a tab, which primer takes as a field separator");
      if (c == '\n' || c == '\r') refuse("it holds a line end");
      if (c == '\0') refuse("it holds a NUL byte");
    }
    line += '\t';
    line += key;
    line += '=';
    line += value;
  }
  // Checked on the finished line because the limit also covers the word, tabs and keys. The
  // message quotes just the first 60 characters to stay readable.
  if (line.size() > kMaxCommandLength) {
    throw SetupError("cannot pass the command " + quote(line.substr(0, 60)) +
                     "... to primer: it is " + std::to_string(line.size()) + " characters long; " +
                     limit_text());
  }
  return line;
}

PrimerClient::PrimerClient(LineLink& link, std::function<void(const std::string&)> note,
                           int answer_timeout_ms)
    : link_(link), note_(std::move(note)), answer_timeout_ms_(answer_timeout_ms) {}

// Returns only when the line was written. A closed input leaves the switch for the throw below it,
// which asks the link what became of primer.
void PrimerClient::send(const std::string& command) {
  switch (link_.write_line(command, answer_timeout_ms_)) {
    case WriteStatus::Done:
      return;
    case WriteStatus::Timeout:
      throw SetupError("primer did not read the command " + quote(command) + " within " +
                       timeout_text(answer_timeout_ms_) + " (see --primer-timeout)");
    case WriteStatus::Closed:
      break;
  }
  throw SetupError("primer no longer reads its commands: it " + describe_end(link_));
}

// Must not return: callers test for null items in the condition that leads here and dereference
// them right after, and several end with this call in place of a return.
void PrimerClient::unexpected(std::string_view command, const std::string& line) {
  throw SetupError("unexpected answer from primer to " + std::string(command) + ": " + quote(line));
}

// The timeout applies to each line read, not to the whole wait, so notes arriving in between
// extend the total time. An Answer line is returned whatever its tag; matching it to the command
// is left to the caller.
PrimerLine PrimerClient::next_answer(std::string_view command, bool error_is_answer) {
  for (;;) {
    std::string line;
    switch (link_.read_line(line, answer_timeout_ms_)) {
      case ReadStatus::Closed:
        throw SetupError("primer ended without answering " + std::string(command) + ": it " +
                         describe_end(link_));
      case ReadStatus::Timeout:
        throw SetupError("primer did not answer " + std::string(command) + " within " +
                         timeout_text(answer_timeout_ms_) +
                         "; a large model may need longer (see --primer-timeout)");
      case ReadStatus::Line:
        break;
    }
    PrimerLine parsed = parse_primer_line(line);
    // Noted before the line is classified, so the echoed text is passed on even when the line
    // itself is the answer.
    if (!parsed.stray.empty()) note_(parsed.stray);
    switch (parsed.kind) {
      case LineKind::Answer:
        return parsed;
      case LineKind::Error:
        if (error_is_answer) return parsed;
        // The text begins with the stray part, which was noted above; cutting off that many
        // characters leaves the message starting at the tag.
        throw SetupError("primer reported an error: " + parsed.text.substr(parsed.stray.size()) +
                         " (while the tester waited for the answer to " + std::string(command) +
                         ")");
      case LineKind::Diagnostic:
        note_(parsed.text.substr(parsed.stray.size()));
        break;
      case LineKind::Other:
        note_(line);
        break;
    }
  }
}

Direction PrimerClient::ask_direction() {
  constexpr std::string_view kCommand = "C_IOKIND";
  send(std::string(kCommand));
  const PrimerLine answer = next_answer(kCommand);
  const std::string* kind = answer.item("iokind");
  if (answer.tag != "A_IOKIND" || !kind) unexpected(kCommand, answer.text);
  if (*kind == "input") return Direction::Input;
  if (*kind == "output") return Direction::Output;
  unexpected(kCommand, answer.text);
}

// A_GETINPUT_ERROR means that no input is allowed and is a normal result, not a failure. An OK
// answer with a missing or empty event is refused, as there would be nothing to give.
std::optional<std::string> PrimerClient::propose_input() {
  constexpr std::string_view kCommand = "C_GETINPUT";
  send(std::string(kCommand));
  const PrimerLine answer = next_answer(kCommand);
  if (answer.tag == "A_GETINPUT_ERROR") return std::nullopt;
  const std::string* event = answer.item("event");
  if (answer.tag != "A_GETINPUT_OK" || !event || event->empty()) unexpected(kCommand, answer.text);
  return *event;
}

// An event that cannot be carried on a command line throws from format_command() before primer
// sees it, which is distinct from false, primer's own refusal.
bool PrimerClient::apply_input(const std::string& event) {
  constexpr std::string_view kCommand = "C_INPUT";
  send(format_command(kCommand, {{"event", event}}));
  const PrimerLine answer = next_answer(kCommand);
  if (answer.tag == "A_INPUT_OK") return true;
  if (answer.tag == "A_INPUT_ERROR") return false;
  unexpected(kCommand, answer.text);
}

OutputJudgement PrimerClient::check_output(const std::string& event) {
  send(format_command(kCheckOutput, {{std::string(kEventKey), event}}));
  // The only error primer can give for an event alone: the text is no event.
  const PrimerLine answer = next_answer(kCheckOutput, true);
  if (answer.tag == "A_OUTPUT_OK") return OutputJudgement::Allowed;
  if (answer.tag == "A_OUTPUT_ERROR") return OutputJudgement::NotAllowed;
  // rfind with position 0 tests only whether the message starts with this prefix. Any other error
  // is thrown below in the same words as in next_answer(), which let it through here.
  if (answer.kind == LineKind::Error && answer.message.rfind("ParseErrorEvent: ", 0) == 0)
    return OutputJudgement::NotAnEvent;
  if (answer.kind == LineKind::Error) {
    throw SetupError("primer reported an error: " + answer.text.substr(answer.stray.size()) +
                     " (while the tester waited for the answer to C_OUTPUT)");
  }
  unexpected(kCheckOutput, answer.text);
}

// Uses the same command word as check_output(), but names the channel and sets suspension=1
// instead of sending an event. Errors are not accepted as answers here, so next_answer() throws on
// them.
bool PrimerClient::check_quiescence() {
  constexpr std::string_view kCommand = "C_OUTPUT";
  send(format_command(kCommand, {{"channel", std::string(kOutputChannel)}, {"suspension", "1"}}));
  const PrimerLine answer = next_answer(kCommand);
  if (answer.tag == "A_OUTPUT_OK") return true;
  if (answer.tag == "A_OUTPUT_ERROR") return false;
  unexpected(kCommand, answer.text);
}

std::vector<std::string> PrimerClient::enabled_inputs() {
  constexpr std::string_view kCommand = "C_INPUTS";
  send(std::string(kCommand));
  PrimerLine answer = next_answer(kCommand);
  if (answer.tag != "A_INPUTS_START") unexpected(kCommand, answer.text);
  std::vector<std::string> inputs;
  // Reads up to the end line even if no event comes, which gives an empty list. Stopping earlier
  // would leave lines to be mistaken for the answer to the next command.
  for (;;) {
    answer = next_answer(kCommand);
    if (answer.tag == "A_INPUTS_END") return inputs;
    const std::string* event = answer.item("event");
    if (answer.tag != "A_EVENT" || !event || event->empty()) unexpected(kCommand, answer.text);
    inputs.push_back(*event);
  }
}

std::vector<AllowedOutput> PrimerClient::allowed_outputs() {
  constexpr std::string_view kCommand = "C_OUTPUTS";
  send(std::string(kCommand));
  PrimerLine answer = next_answer(kCommand);
  if (answer.tag != "A_OUTPUTS_START") unexpected(kCommand, answer.text);
  std::vector<AllowedOutput> outputs;
  for (;;) {
    answer = next_answer(kCommand);
    if (answer.tag == "A_OUTPUTS_END") return outputs;
    const std::string* event = answer.item("event");
    // Unlike enabled_inputs(), this accepts an empty event text; only a missing event item is an
    // error.
    if (answer.tag != "A_EVENT" || !event) unexpected(kCommand, answer.text);
    const std::string* suspension = answer.item("suspension");
    // A missing suspension item counts as false, so the event is then listed as an ordinary
    // output.
    outputs.push_back({*event, suspension && *suspension == "1"});
  }
}

bool PrimerClient::may_end() {
  constexpr std::string_view kCommand = "C_EOT";
  send(std::string(kCommand));
  const PrimerLine answer = next_answer(kCommand);
  if (answer.tag == "A_EOT_YES") return true;
  if (answer.tag == "A_EOT_NO") return false;
  unexpected(kCommand, answer.text);
}

Superstate PrimerClient::superstate() {
  constexpr std::string_view kCommand = "C_STATEID";
  send(std::string(kCommand));
  const PrimerLine answer = next_answer(kCommand);
  const std::string* super = answer.item("super");
  const std::string* init = answer.item("init");
  const std::string* trans = answer.item("trans");
  // The items must be present but may be empty: "trans=" is valid and gives an empty history text.
  if (answer.tag != "A_STATEID" || !super || !init || !trans) unexpected(kCommand, answer.text);
  Superstate state;
  const auto [end, error] = std::from_chars(super->data(), super->data() + super->size(), state.id);
  // The whole text must be a non-negative number. "12" passes; "12x" fails because parsing stops
  // before its end, and "-1" fails the sign check, so the default id of -1 never comes from an
  // answer.
  if (error != std::errc() || end != super->data() + super->size() || state.id < 0) {
    unexpected(kCommand, answer.text);
  }
  state.init = *init;
  state.trans = *trans;
  return state;
}

void PrimerClient::reset() {
  constexpr std::string_view kCommand = "C_RESET";
  send(std::string(kCommand));
  const PrimerLine answer = next_answer(kCommand);
  if (answer.tag != "A_RESET") unexpected(kCommand, answer.text);
}

void PrimerClient::add_share_fields(
    std::vector<std::pair<std::string, std::string>>& fields) const {
  // Without a share the budget is dropped too, even if one was set.
  if (guide_share_.empty()) return;
  fields.emplace_back("share", guide_share_);
  fields.emplace_back("split", "walk");
  if (guide_budget_ > 0) fields.emplace_back("budget", std::to_string(guide_budget_));
}

// With share "0/4", budget 500, checks 2 and defer set, the fields are share=0/4, split=walk,
// budget=500, check=2 and defer=1, in that order. Defer is sent only along with a check level.
GuidedStep PrimerClient::guide() {
  constexpr std::string_view kCommand = "C_GUIDE";
  std::vector<std::pair<std::string, std::string>> fields;
  add_share_fields(fields);
  if (guide_checks_ > 0) fields.emplace_back("check", std::to_string(guide_checks_));
  if (guide_checks_ > 0 && guide_defer_) fields.emplace_back("defer", "1");
  send(fields.empty() ? std::string(kCommand) : format_command(kCommand, fields));
  const PrimerLine answer = next_answer(kCommand);
  GuidedStep step;
  const std::string* kind = answer.item("iokind");
  if (answer.tag != "A_GUIDE" || !kind || !parse_flag(answer.item("reachable"), step.reachable))
    unexpected(kCommand, answer.text);
  // The step already holds Direction::Output and an empty event by default, and parse_flag() has
  // filled in reachable, so an output needs nothing more.
  if (*kind == "output") return step;
  const std::string* event = answer.item("event");
  if (*kind != "input" || !event || event->empty()) unexpected(kCommand, answer.text);
  step.direction = Direction::Input;
  step.event = *event;
  return step;
}

// Waits for the A_QUIT line but not for the process to end; the link's wait_for_end() is separate.
void PrimerClient::quit() {
  constexpr std::string_view kCommand = "C_QUIT";
  send(std::string(kCommand));
  const PrimerLine answer = next_answer(kCommand);
  if (answer.tag != "A_QUIT") unexpected(kCommand, answer.text);
}

}  // namespace tester
