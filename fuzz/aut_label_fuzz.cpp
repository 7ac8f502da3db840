// Fuzz target: the model compiler's label reader, on its own and inside a
// transition line of an LTS file.
//
// Each input is one label text (NUL bytes included). The reader must either
// refuse it with a one-line message or give an event text that primer reads
// back as the very event of the label, and that the reader itself takes to the
// same text again (the table holds each event once). Deep nesting, such as
// long infix chains that are printed as nested applications, must end in a
// refusal, never in an assertion or a stack overflow. The same label quoted in
// a transition line of a file must be accepted or refused alike.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "expr/expr.h"
#include "fuzz/fuzz_support.h"
#include "models/aut_file.h"
#include "models/event_label.h"
#include "models/model_labels.h"

namespace {

void fail(const std::string& why, const std::string& label) {
  fuzz::property_failed("aut_label_fuzz", why + " for the label \"" + label.substr(0, 300) + "\"");
}

void check_message(const std::string& message, const std::string& label) {
  if (message.empty()) fail("a refusal without a reason", label);
  for (char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F)
      fail("a control byte in the message \"" + message + "\"", label);
  }
}

// The label on its own: returns whether it was accepted.
bool read_alone(const std::string& label) {
  std::string error;
  const std::optional<EventLabel> event = read_event_label(label, error);
  if (!event) {
    check_message(error, label);
    return false;
  }
  if (event->internal) {
    if (event->text != "i" || !event->gate.empty()) fail("an internal step with a gate", label);
    return true;
  }
  if (!is_identifier(event->gate)) fail("the gate '" + event->gate + "' is no name", label);
  const ut_event read_back = parse_event(event->text.c_str());
  if (read_back == nullptr) fail("the event text '" + event->text + "' does not parse", label);
  std::string again_error;
  const std::optional<EventLabel> again = read_event_label(event->text, again_error);
  if (!again || again->text != event->text)
    fail("the event text '" + event->text + "' is not read as itself", label);
  return true;
}

// The label quoted in the one transition of a file, when a quoted label can
// hold it.
void read_in_a_file(const std::string& label, bool accepted) {
  if (label.find_first_of("\"\n\r") != std::string::npos || label.find('\0') != std::string::npos)
    return;
  ModelLabels labels({});
  const std::variant<AutFile, AutError> result = read_aut(
      "des (0, 1, 2)\n(0, \"" + label + "\", 1)\n",
      [&labels](std::string_view text, std::string& error) { return labels.intern(text, error); });
  if (const AutError* error = std::get_if<AutError>(&result)) {
    check_message(error->message, label);
    if (accepted && !label.empty()) fail("the file refuses what the reader accepts", label);
  } else if (!accepted) {
    fail("the file accepts what the reader refuses", label);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string label(reinterpret_cast<const char*>(data), size);
  read_in_a_file(label, read_alone(label));
  return 0;
}
