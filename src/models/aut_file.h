// Reader of labelled transition systems in the Aldebaran text format:
//
//   des (initial, transitions, states)
//   (source, "label", target)
//   (source, label, target)
//   ...
//
// The header names the initial state, the number of transition lines that
// follow and the number of states (states are 0 .. states-1). A label is quoted,
// or unquoted when it holds no blank, comma, parenthesis or double quote. Lines
// may end in CR LF; blank lines are ignored anywhere; a UTF-8 byte order mark at
// the start of the file is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct AutHeader {
  uint32_t initial_state;
  uint32_t transition_count;
  uint32_t state_count;
};

struct AutTransition {
  uint32_t source;
  uint32_t label;  // number given by the label interner
  uint32_t target;
};

struct AutFile {
  AutHeader header;
  std::vector<AutTransition> transitions;  // in file order
};

/// The most states a header may declare. The model holds a table entry for
/// every declared state, reached or not, so a header that declares billions of
/// states by mistake is refused instead of exhausting memory.
constexpr uint32_t kAutMaxStates = uint32_t{1} << 26;

/// A malformed file: the 1-based line the fault is on, and what is wrong.
struct AutError {
  std::size_t line;
  std::string message;
};

/// Turns the text of a label (quotes removed) into a label number; on a label
/// that cannot be used it returns nothing and sets the message.
using AutLabelInterner = std::function<std::optional<uint32_t>(std::string_view, std::string&)>;

/// Reads a whole file held in memory. Stops at the first fault, in file order:
/// syntax, state numbers out of range, label rejected by the interner, counts
/// that differ from the header.
std::variant<AutFile, AutError> read_aut(std::string_view text, const AutLabelInterner& intern);
