// The model's own symbols: how an implementation that speaks them writes each
// event of a model file. A DOT Mealy machine's symbols are those of its labels
// ("connection_req", "CONNECT(c1)"); a label of an .aut file on the gate In or
// Out written in the DOT machines' event notation ("In !ConnectC2",
// "Out !0x6120") stands for its DOT symbol, any other label for itself as
// written in the file. The tester and the model player translate with this
// table between these symbols and events.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "models/model_file.h"

class ModelSymbols {
 public:
  /// Adds a label: its symbol, and its event text as the model has it.
  void add(std::string symbol, const std::string& event);

  /// The event text of a symbol written exactly so; none for an unknown one.
  /// A symbol that is both an input and an output of the model (a protocol
  /// message both sides send) has an event on each side: the first one on one
  /// of `gates` (comma-separated, letter case ignored) is taken, else the
  /// first the model has.
  std::optional<std::string> event_of(std::string_view symbol, std::string_view gates = {}) const;
  /// Every event text of a symbol, in the order the model has them (empty for
  /// an unknown one).
  std::vector<std::string> events_of(std::string_view symbol) const;
  /// The symbol of an event in any spelling that primer reads alike (blanks,
  /// letter case, '?' for '!'); none for an event of no label.
  std::optional<std::string> symbol_of(std::string_view event) const;

  /// The key under which two spellings of one event meet.
  static std::string event_key(std::string_view event);

 private:
  std::unordered_map<std::string, std::vector<std::string>> events_;  // symbol -> event texts
  std::unordered_map<std::string, std::string> symbols_;              // event key -> symbol
};

/// The symbol of an event text on the gate In or Out whose values follow the
/// DOT rule (plain names, or 0x and hexadecimal digits); none otherwise.
std::optional<std::string> dot_symbol_of_event(std::string_view event);

/// The symbols of a model file read with these options, or one line
/// "PATH: error: ..." (or "PATH:LINE: error: ...").
std::variant<ModelSymbols, std::string> load_model_symbols(const std::string& path,
                                                           const ModelFileOptions& options);
