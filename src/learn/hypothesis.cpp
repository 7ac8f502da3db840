/*
 * Implements the table operations on a learned Mealy machine and its conversion to and from DOT
 * text. The transition of a state on an input sits at index state * inputs + input in both next
 * and output, and state 0 is the initial state. Outputs are numbers that an OutputTable turns into
 * lists of symbols. Writing first refuses symbols that would not survive a label, then parses its
 * own text and compares; reading fills the same tables and ends in canonical(), so machines read
 * from files have their states numbered in a fixed way.
 */
#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "learn/learn.h"
#include "models/dot_reader.h"
#include "models/mealy.h"

namespace learn {

namespace {

// Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 characters pass through
// unchanged.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Why a symbol cannot be a part of a DOT label that reads back as itself.
std::optional<std::string> symbol_fault(std::string_view symbol) {
  // Must come first: front() and back() below need at least one character.
  if (symbol.empty()) return "it is empty";
  if (is_blank(symbol.front()) || is_blank(symbol.back())) {
    return "it begins or ends with a blank, which a DOT label drops";
  }
  for (char c : symbol) {
    if (c == '\n' || c == '\r') return "it holds a line break";
    if (c == '\0') return "it holds a NUL byte";
  }
  return std::nullopt;
}

// Symbols that differ only in letter case name one event.
void check_case(const std::vector<std::string>& symbols, const char* what) {
  std::unordered_map<std::string, std::string> seen;
  for (const std::string& s : symbols) {
    // emplace leaves an existing entry alone, so it->second is the first spelling seen. "Get"
    // followed by "GET" is refused; "Get" twice is not.
    auto [it, added] = seen.emplace(lowered(s), s);
    if (!added && it->second != s) {
      throw std::invalid_argument(std::string("the ") + what + " symbols '" + it->second +
                                  "' and '" + s +
                                  "' differ only in letter case, which model files do not tell "
                                  "apart");
    }
  }
}

}  // namespace

// The empty word gives back the state itself. Neither the state nor the inputs are range-checked;
// they must be valid for the table. The cast makes the index product 64-bit where size_t is.
uint32_t Hypothesis::after(uint32_t state, const Word& word) const {
  for (uint32_t input : word) state = next[static_cast<std::size_t>(state) * inputs + input];
  return state;
}

// Gives exactly one output number per input, so results for the same word can be compared position
// by position.
Word Hypothesis::run(uint32_t state, const Word& word) const {
  Word out;
  out.reserve(word.size());
  for (uint32_t input : word) {
    const std::size_t t = static_cast<std::size_t>(state) * inputs + input;
    out.push_back(output[t]);
    state = next[t];
  }
  return out;
}

// Breadth-first search over pairs of states reached by the same word. Pairs are taken in order of
// distance from (a, b), so the first differing output ends a shortest separating word. Nothing is
// returned when a equals b or when no word tells them apart.
std::optional<Word> Hypothesis::separating_word(uint32_t a, uint32_t b) const {
  if (a == b) return std::nullopt;
  const uint32_t n = states();
  // Puts the smaller state first so that both orders of a pair share one key: with n = 5, (3, 1)
  // and (1, 3) both give 1 * 5 + 3 = 8.
  auto key = [n](uint32_t x, uint32_t y) {
    return x < y ? static_cast<uint64_t>(x) * n + y : static_cast<uint64_t>(y) * n + x;
  };
  struct Entry {
    uint32_t x, y;
    std::size_t from;
    uint32_t input;
  };
  // Entries are never removed, since from links each one to the pair it was reached from; SIZE_MAX
  // marks the starting pair.
  std::vector<Entry> queue = {{a, b, SIZE_MAX, 0}};
  std::unordered_map<uint64_t, bool> seen = {{key(a, b), true}};
  for (std::size_t i = 0; i < queue.size(); ++i) {
    // A copy, because push_back below may move the queue's storage.
    const Entry e = queue[i];
    for (uint32_t input = 0; input < inputs; ++input) {
      const std::size_t tx = static_cast<std::size_t>(e.x) * inputs + input;
      const std::size_t ty = static_cast<std::size_t>(e.y) * inputs + input;
      if (output[tx] != output[ty]) {
        // Built backwards: the differing input first, then the inputs on the links up to the
        // start, then reversed.
        Word word = {input};
        for (std::size_t j = i; queue[j].from != SIZE_MAX; j = queue[j].from) {
          word.push_back(queue[j].input);
        }
        std::reverse(word.begin(), word.end());
        return word;
      }
      const uint32_t x = next[tx], y = next[ty];
      // Once both sides reach the same state no later output can differ, so that pair is dropped.
      // Marking pairs as they are queued lets each enter once, which bounds the search.
      if (x != y && seen.emplace(key(x, y), true).second) queue.push_back({x, y, i, input});
    }
  }
  return std::nullopt;
}

// Renumbers the states in breadth-first order from state 0, trying inputs in ascending order. If
// state 0 leads to 5 on input 0 and to 2 on input 1, they become 1 and 2. States that cannot be
// reached disappear, each access word is a shortest one, and two machines equal up to state names
// get identical tables. State 0 must exist.
Hypothesis Hypothesis::canonical() const {
  Hypothesis out;
  out.inputs = inputs;
  std::vector<uint32_t> number(states(), UINT32_MAX);
  // Serves as the queue and as the map from new number back to old state.
  std::vector<uint32_t> order = {0};
  number[0] = 0;
  out.access = {Word{}};
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (uint32_t input = 0; input < inputs; ++input) {
      const uint32_t t = next[static_cast<std::size_t>(order[i]) * inputs + input];
      if (number[t] != UINT32_MAX) continue;
      number[t] = static_cast<uint32_t>(order.size());
      order.push_back(t);
      Word word = out.access[i];
      word.push_back(input);
      out.access.push_back(std::move(word));
    }
  }
  // Runs only after all numbers are given, because a transition may lead to a state found later.
  // Every target of a state in order is itself in order, so no UINT32_MAX is copied.
  for (uint32_t s : order) {
    for (uint32_t input = 0; input < inputs; ++input) {
      const std::size_t t = static_cast<std::size_t>(s) * inputs + input;
      out.next.push_back(number[next[t]]);
      out.output.push_back(output[t]);
    }
  }
  return out;
}

// Each query starts again at state 0, hence one reset per word, whatever its length.
Word SimulatedSystem::query(const Word& inputs) {
  ++resets_;
  return machine_.run(0, inputs);
}

std::optional<std::string> output_symbol_fault(std::string_view symbol) {
  if (auto fault = symbol_fault(symbol)) return fault;
  static const MealyOptions options;
  for (const std::string& separator : options.output_separators) {
    if (symbol.find(separator) != std::string_view::npos) {
      return "it holds '" + separator + "', which joins several outputs in a DOT label";
    }
  }
  // Compared without regard to case, so any casing of a quiet word is refused.
  for (const std::string& quiet : options.quiet_outputs) {
    if (lowered(symbol) == lowered(quiet)) {
      return "a DOT label reads '" + std::string(symbol) + "' as no output at all";
    }
  }
  return std::nullopt;
}

std::optional<std::string> input_symbol_fault(std::string_view symbol) {
  if (auto fault = symbol_fault(symbol)) return fault;
  if (symbol.find('/') != std::string_view::npos) {
    return "it holds '/', which ends the input of a DOT label";
  }
  return std::nullopt;
}

// Returns the DOT text or throws std::invalid_argument. input_symbols needs a name for each of the
// h.inputs inputs.
std::string write_dot(const Hypothesis& h, const std::vector<std::string>& input_symbols,
                      const OutputTable& outputs, const std::vector<std::string>& comments) {
  // Every output symbol must read back as itself.
  const MealyOptions options;
  std::vector<std::string> output_symbols;
  for (uint32_t o : h.output) {
    for (const std::string& s : outputs.symbols(o)) output_symbols.push_back(s);
  }
  // std::unique removes only neighbouring duplicates, so the list is sorted first. Many
  // transitions share an output, and this way each symbol is checked once.
  std::sort(output_symbols.begin(), output_symbols.end());
  output_symbols.erase(std::unique(output_symbols.begin(), output_symbols.end()),
                       output_symbols.end());
  for (const std::string& s : output_symbols) {
    if (std::optional<std::string> fault = output_symbol_fault(s)) {
      throw std::invalid_argument("the output symbol '" + s +
                                  "' cannot be written in a DOT label: " + *fault);
    }
  }
  for (const std::string& s : input_symbols) {
    if (auto fault = input_symbol_fault(s)) {
      throw std::invalid_argument("the input symbol '" + s +
                                  "' cannot be written in a DOT label: " + *fault);
    }
  }
  // Inputs and outputs are checked apart: an input and an output may differ only in case.
  check_case(input_symbols, "input");
  check_case(output_symbols, "output");

  std::string text;
  for (const std::string& comment : comments) text += "// " + comment + "\n";
  text += "digraph learned {\n";
  text += "    __start0 [label=\"\" shape=\"none\"];\n";
  for (uint32_t s = 0; s < h.states(); ++s) {
    text +=
        "    s" + std::to_string(s) + " [shape=\"circle\" label=\"s" + std::to_string(s) + "\"];\n";
  }
  for (uint32_t s = 0; s < h.states(); ++s) {
    for (uint32_t input = 0; input < h.inputs; ++input) {
      const std::size_t t = static_cast<std::size_t>(s) * h.inputs + input;
      std::string label = input_symbols[input] + " / ";
      const std::vector<std::string> symbols = outputs.symbols(h.output[t]);
      // An empty output list still needs a word after the slash. Two outputs x and y on input a
      // give the label "a / x & y".
      if (symbols.empty()) label += "Empty";
      for (std::size_t i = 0; i < symbols.size(); ++i) {
        if (i > 0) label += " & ";
        label += symbols[i];
      }
      text += "    s" + std::to_string(s) + " -> s" + std::to_string(h.next[t]) +
              " [label=" + quoted_dot_string(label) + "];\n";
    }
  }
  text += "    __start0 -> s0;\n}\n";

  // Read back, as every model reader does, to be sure each label means what
  // was learned.
  auto graph = read_dot(text);
  if (auto* error = std::get_if<DotError>(&graph)) {
    throw std::invalid_argument("the learned model does not read back: line " +
                                std::to_string(error->line) + ": " + error->message);
  }
  auto machine = read_mealy(std::get<DotGraph>(graph), options);
  if (auto* error = std::get_if<DotError>(&machine)) {
    throw std::invalid_argument("the learned model does not read back: line " +
                                std::to_string(error->line) + ": " + error->message);
  }
  const MealyMachine& m = std::get<MealyMachine>(machine);
  // Steps are matched by position, which relies on read_mealy keeping the order in which the edges
  // were written above: state by state, inputs ascending.
  std::size_t step = 0;
  for (uint32_t s = 0; s < h.states(); ++s) {
    for (uint32_t input = 0; input < h.inputs; ++input, ++step) {
      const std::size_t t = static_cast<std::size_t>(s) * h.inputs + input;
      // The size test comes first, so a model with too few steps is reported instead of read past
      // its end.
      if (step >= m.steps.size() || m.steps[step].input != input_symbols[input] ||
          m.steps[step].outputs != outputs.symbols(h.output[t])) {
        throw std::invalid_argument("the step of state s" + std::to_string(s) + " on '" +
                                    input_symbols[input] +
                                    "' does not read back from its DOT label as learned");
      }
    }
  }
  return text;
}

// Returns an error message of the form "name:line: error: ...", or nothing on success. machine is
// assigned only at the end, so a failed read leaves it as it was.
std::optional<std::string> read_dot_machine(std::string_view name, std::string_view text,
                                            const MealyOptions& options,
                                            std::vector<std::string>& input_symbols,
                                            OutputTable& outputs, Hypothesis& machine) {
  auto graph = read_dot(text);
  if (auto* error = std::get_if<DotError>(&graph)) {
    return std::string(name) + ":" + std::to_string(error->line) + ": error: " + error->message;
  }
  auto read = read_mealy(std::get<DotGraph>(graph), options);
  if (auto* error = std::get_if<DotError>(&read)) {
    return std::string(name) + ":" + std::to_string(error->line) + ": error: " + error->message;
  }
  const MealyMachine& m = std::get<MealyMachine>(read);
  // An empty list is filled with the file's inputs in order of first appearance. A list given by
  // the caller stays as it is and fixes the input numbers, so that several machines can share
  // them.
  if (input_symbols.empty()) {
    for (const MealyStep& step : m.steps) {
      if (std::find(input_symbols.begin(), input_symbols.end(), step.input) ==
          input_symbols.end()) {
        input_symbols.push_back(step.input);
      }
    }
  }
  const auto k = static_cast<uint32_t>(input_symbols.size());
  const auto n = static_cast<uint32_t>(m.states.size());
  std::unordered_map<std::string, uint32_t> input_number;
  for (uint32_t i = 0; i < k; ++i) input_number.emplace(input_symbols[i], i);
  // The initial state becomes state 0.
  auto renumber = [&](uint32_t s) { return s == m.initial ? 0 : (s < m.initial ? s + 1 : s); };
  Hypothesis h;
  h.inputs = k;
  h.next.resize(static_cast<std::size_t>(n) * k);
  h.output.resize(static_cast<std::size_t>(n) * k, outputs.intern({}));
  // Every transition starts as a loop on its own state with the empty output, so an input the file
  // omits for a state changes nothing. As for the numbering, with m.initial = 2 the states 0, 1,
  // 2, 3 become 1, 2, 0, 3.
  for (uint32_t s = 0; s < n; ++s) {
    for (uint32_t i = 0; i < k; ++i)
      h.next[static_cast<std::size_t>(renumber(s)) * k + i] = renumber(s);
  }
  for (const MealyStep& step : m.steps) {
    auto it = input_number.find(step.input);
    // An input outside the caller's list has no column in the table, so its step is skipped.
    if (it == input_number.end()) continue;
    const std::size_t t = static_cast<std::size_t>(renumber(step.source)) * k + it->second;
    h.next[t] = renumber(step.target);
    h.output[t] = outputs.intern(step.outputs);
  }
  // Supplies the access words, which h does not have yet, and drops states that only skipped steps
  // led to.
  machine = h.canonical();
  return std::nullopt;
}

}  // namespace learn
