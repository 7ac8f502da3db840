/*
 * Builds and queries a two-way table between the symbols of a model file and its event texts.
 * load_model_symbols reads the file, takes the DOT or the .aut path by its format and feeds the
 * labels to add; dot_symbol_of_event works out the symbol where an event follows the In/Out
 * notation. Lookups by event go through event_key, so blanks, letter case and '?' for '!' do not
 * matter, while lookups by symbol are exact.
 */
#include "models/model_symbols.h"

#include <cctype>

#include "models/aut_file.h"
#include "models/event_label.h"
#include "models/mealy_events.h"

// emplace keeps the first symbol of an event: after "r1(d1)" and "r1 !d1", symbol_of gives
// "r1(d1)", though event_of knows both. The symbol is copied here because the next line moves it.
void ModelSymbols::add(std::string symbol, const std::string& event) {
  symbols_.emplace(event_key(event), symbol);
  std::vector<std::string>& events = events_[std::move(symbol)];
  const std::string key = event_key(event);
  for (const std::string& known : events) {
    if (event_key(known) == key) return;
  }
  events.push_back(event);
}

namespace {

// Whether the event's gate (its first word) is one of the comma-separated gates.
bool on_gates(std::string_view event, std::string_view gates) {
  const std::size_t end = event.find_first_of(" \t!?");
  const std::string_view gate = event.substr(0, end);
  while (!gates.empty()) {
    const std::size_t comma = gates.find(',');
    if (same_name(gates.substr(0, comma), gate)) return true;
    if (comma == std::string_view::npos) break;
    gates.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::optional<std::string> ModelSymbols::event_of(std::string_view symbol,
                                                  std::string_view gates) const {
  auto it = events_.find(std::string(symbol));
  if (it == events_.end() || it->second.empty()) return std::nullopt;
  // With no gates given, on_gates is false throughout and the first event is returned.
  for (const std::string& event : it->second) {
    if (on_gates(event, gates)) return event;
  }
  return it->second.front();
}

std::vector<std::string> ModelSymbols::events_of(std::string_view symbol) const {
  auto it = events_.find(std::string(symbol));
  return it == events_.end() ? std::vector<std::string>{} : it->second;
}

std::optional<std::string> ModelSymbols::symbol_of(std::string_view event) const {
  auto it = symbols_.find(event_key(event));
  if (it == symbols_.end()) return std::nullopt;
  return it->second;
}

std::string ModelSymbols::event_key(std::string_view event) {
  std::string key;
  for (char c : event) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    // tolower is defined only for unsigned char values and EOF, hence the inner cast.
    key += c == '?' ? '!' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

// Splits the text at blanks, then expects the gate followed by marked values: "Out !a !b" yields
// the values a and b, while "In!a" is a single word and yields nothing.
std::optional<std::string> dot_symbol_of_event(std::string_view event) {
  std::vector<std::string> words;
  std::string word;
  for (char c : event) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  if (words.size() < 2) return std::nullopt;
  if (!same_name(words[0], kMealyInputGate) && !same_name(words[0], kMealyOutputGate)) {
    return std::nullopt;
  }
  std::vector<std::string> values;
  for (std::size_t i = 1; i < words.size(); ++i) {
    std::string_view value = words[i];
    if (value.front() != '!' && value.front() != '?') return std::nullopt;
    value.remove_prefix(1);
    // A mark standing alone takes the next word as its value; a lone mark at the end stays empty
    // and is refused below.
    if (value.empty() && i + 1 < words.size()) value = words[++i];  // "! v"
    if (value.empty()) return std::nullopt;
    values.emplace_back(value);
  }
  for (const std::string& value : values) {
    // "0x6120" counts as encoded; "0x612" has an odd length and passes as a plain name instead.
    const bool encoded = value.size() >= 4 && value.size() % 2 == 0 && value[0] == '0' &&
                         (value[1] == 'x' || value[1] == 'X') &&
                         value.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
    const bool plain =
        value.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string::npos;
    if (!encoded && !plain) return std::nullopt;
  }
  std::string symbol = symbol_of_values(values);
  return symbol;
}

std::variant<ModelSymbols, std::string> load_model_symbols(const std::string& path,
                                                           const ModelFileOptions& options) {
  std::variant<std::string, std::string> text = read_model_file(path);
  // Both alternatives are strings, so only the index tells content from error.
  if (text.index() == 1) return std::get<1>(text);
  const std::string& content = std::get<0>(text);
  ModelSymbols symbols;
  if (model_format(path, content) == ModelFormat::dot) {
    std::variant<LoadedModel, std::string> loaded = load_model_text(path, content, options);
    if (const std::string* error = std::get_if<std::string>(&loaded)) return *error;
    for (const std::string& event : std::get<LoadedModel>(loaded).model.labels) {
      if (std::optional<std::string> symbol = dot_symbol_of_event(event)) {
        symbols.add(*symbol, event);
      }
    }
    return symbols;
  }
  // An .aut file: each label as written, unless it is an event in the DOT
  // notation; internal steps and hidden gates have no symbol.
  uint32_t count = 0;
  std::variant<AutFile, AutError> file =
      read_aut(content, [&](std::string_view label, std::string& error) -> std::optional<uint32_t> {
        std::optional<EventLabel> read = read_event_label(label, error);
        if (!read) return std::nullopt;
        // Internal and hidden labels still need a number, because an empty result means a refused
        // label. The numbers are not used after the read.
        if (read->internal) return count++;
        for (const std::string& gate : options.hidden_gates) {
          if (same_name(gate, read->gate)) return count++;
        }
        std::optional<std::string> symbol = dot_symbol_of_event(read->text);
        // "In !ConnectC2" is filed under ConnectC2, but "r1(d1)" under its own text, with the
        // event text read from it.
        symbols.add(symbol ? *symbol : std::string(label), read->text);
        return count++;
      });
  if (const AutError* error = std::get_if<AutError>(&file)) {
    return path + ":" + std::to_string(error->line) + ": error: " + error->message;
  }
  return symbols;
}
