// Model labels become the shared event terms of the driver protocol, with the
// channel (and through it the direction) that the declared gate lists give them.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "caesar/caesar_graph.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/sink.h"
#include "expr/expr.h"

namespace {

// The engine remembers the event made from each label block seen so far
// (LabelEvents, engine/engine_state.h), keyed by the block's bytes
// (a label block is a plain value naming one label of the one linked model).
// Every transition of every expanded state passes through label2event;
// rebuilding its event would fetch the label text through the model's scratch
// stream and, for labels with offers, parse it again each time. Only the term
// is remembered: its channel is still looked for on every call while it has
// none, so draws and warnings come out as without the memory.
// Label blocks of at most 8 bytes (those of every model here) are keyed by
// their bytes read as one integer, which costs no string to build, hash or
// compare; larger blocks by a string of their bytes.
inline LabelEvents& label_events() {
  return engine_state().labels;
}

bool is_ascii_alnum(unsigned char c) {
  return c < 0x80 && isalnum(c) != 0;
}

/// True when parsing the text cannot make the event lexer write a dropped
/// character: such a text's event may be remembered, since parsing it again
/// would only give the same shared term. Texts with a character that the
/// lexer may drop and echo are parsed every time, so that the echo repeats as
/// it would without the memory.
bool parses_silently(const char* text) {
  for (size_t i = 0; text[i] != '\0'; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80 || strchr("\"$'`|", c) != nullptr) return false;
    if (c == '_') {
      size_t end = i;
      while (text[end] == '_') end++;
      bool inside_word = i > 0 && is_ascii_alnum(static_cast<unsigned char>(text[i - 1])) &&
                         is_ascii_alnum(static_cast<unsigned char>(text[end]));
      if (!inside_word) return false;
      i = end - 1;
    }
  }
  return true;
}

/// The event of a label, and whether it may be remembered for the label.
ut_event make_event(CAESAR_TYPE_LABEL label, bool* rememberable) {
  CAESAR_TYPE_NATURAL offers = CAESAR_CARDINAL_LABEL(label);
  ut_gate gate = UT_External(mknocasestring(CAESAR_GATE_LABEL(label)));
  ut_experiments experiments = Nilut_experiments();
  *rememberable = true;
  if (offers > 0) {
    const char* text = CAESAR_STRING_LABEL(label);
    *rememberable = parses_silently(text);
    // Only the offers are taken from the text; the gate is the model's.
    ut_event parsed = parse_event(text);
    KC_ASSERT_NONNULL(parsed);
    experiments = parsed->ut_experiments_1;
  }
  return UT_Event(gate, experiments);
}

/// The remembered event of the key, or the label's event made now (and
/// remembered when that is safe).
template <typename Key>
ut_event event_by_key(std::unordered_map<Key, ut_event>& events, Key key, CAESAR_TYPE_LABEL label) {
  auto known = events.find(key);
  if (known != events.end()) return known->second;
  bool rememberable = false;
  ut_event event = make_event(label, &rememberable);
  if (rememberable) events.emplace(std::move(key), event);
  return event;
}

template <typename Key>
void forget_events(std::unordered_map<Key, ut_event>& events) {
  for (auto& [key, event] : events) {
    event->kind = nullptr;
    event->dest = nullptr;
    if (!event->is_delta_event) event->chan = nullptr;
  }
  events.clear();
}

bool has_gates(ut_gates list) {
  return list != nullptr && list->prod_sel == sel_Consut_gates;
}

/// find_channel with the text fetched only when the warning needs it.
template <typename TextSource>
ut_channel find_channel_from(ut_event event, TextSource text) {
  ut_gate gate = event->ut_gate_1;
  // Output gates first: a gate declared both ways is an output gate.
  if (isin_ut_gates(gate, engine_core().caesar_output_gates))
    return choose_channel(engine_core().the_output_channels);
  if (isin_ut_gates(gate, engine_core().caesar_input_gates))
    return choose_channel(engine_core().the_input_channels);
  // With one list empty the user declared only one direction; an undeclared
  // gate is then expected and not worth a warning.
  if (has_gates(engine_core().caesar_output_gates) && has_gates(engine_core().caesar_input_gates)) {
    engine_sink().unknown_channel(text());
  }
  return nullptr;
}

}  // namespace

bool isin_ut_gates(ut_gate gate, ut_gates list) {
  if (list == nullptr) return false;
  for (ut_gates cell = list; cell->prod_sel == sel_Consut_gates; cell = cell->ut_gates_1) {
    if (eq_ut_gate(gate, cell->ut_gate_1)) return true;
  }
  return false;
}

ut_channel find_channel(ut_event event, const char* text) {
  return find_channel_from(event, [text] { return text; });
}

ut_event label2event(CAESAR_TYPE_LABEL label) {
  ut_event event;
  if (CAESAR_HINT_SIZE_LABEL <= sizeof(uint64_t)) {
    uint64_t key = 0;
    memcpy(&key, label, CAESAR_HINT_SIZE_LABEL);
    event = event_by_key(label_events().events_by_small_label, key, label);
  } else {
    std::string key(reinterpret_cast<const char*>(label), CAESAR_HINT_SIZE_LABEL);
    event = event_by_key(label_events().events_by_label, std::move(key), label);
  }

  // Retried on every call while the gate is undeclared: the draw for a
  // declared gate happens once, when its event is first met.
  if (event->chan == nullptr) {
    event->chan = find_channel_from(event, [label] { return CAESAR_STRING_LABEL(label); });
  }
  if (event->kind == nullptr && event->chan != nullptr) event->kind = event->chan->iokind;
  return event;
}

bool label_event_is_remembered(CAESAR_TYPE_LABEL label) {
  if (CAESAR_HINT_SIZE_LABEL <= sizeof(uint64_t)) {
    uint64_t key = 0;
    memcpy(&key, label, CAESAR_HINT_SIZE_LABEL);
    return label_events().events_by_small_label.count(key) != 0;
  }
  std::string key(reinterpret_cast<const char*>(label), CAESAR_HINT_SIZE_LABEL);
  return label_events().events_by_label.count(key) != 0;
}

LabelEvents::~LabelEvents() {
  forget_events(events_by_small_label);
  forget_events(events_by_label);
}
