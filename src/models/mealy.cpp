/*
 * Turns a DOT graph into a Mealy machine: nodes become numbered states and labelled edges become
 * steps, while nodes whose names begin with __start only mark the initial state. read_mealy
 * numbers the states first, then walks the edges, has read_mealy_label take each label apart and
 * adds one step per input, and last lets check_start settle the initial state. Labels with line
 * breaks go through read_line_break_label, the others are cut at their first slash; both hand
 * output text to split_outputs. Errors are returned as values, and the first one ends the reading.
 */
#include "models/mealy.h"

#include <optional>
#include <unordered_map>
#include <utility>

#include "base/printable.h"

namespace {

constexpr std::string_view kMarkerPrefix = "__start";

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Matches __start and longer names such as __start0; a shorter name compares unequal. Letter case
// counts.
bool is_marker(const DotNode& node) {
  return node.name.compare(0, kMarkerPrefix.size(), kMarkerPrefix) == 0;
}

// A state and an input: at most one step each.
struct StepKey {
  uint32_t state;
  std::string input;
  bool operator==(const StepKey& other) const {
    return state == other.state && input == other.input;
  }
};

struct StepKeyHash {
  // The multiplication spreads small state numbers over the word before they are mixed with the
  // input's hash. Keys that compare equal give equal hashes, as the map requires.
  std::size_t operator()(const StepKey& key) const {
    return std::hash<std::string>{}(key.input) ^ (std::size_t{key.state} * 0x9E3779B97F4A7C15ull);
  }
};

std::string edge_text(const DotGraph& graph, const DotEdge& edge) {
  return printable(graph.nodes[edge.source].name + " -> " + graph.nodes[edge.target].name);
}

// The label as written, its line breaks as "<br/>".
std::string label_text(const DotEdge& edge) {
  if (edge.label_lines.empty()) return printable(edge.label);
  std::string text = edge.label_lines[0];
  for (std::size_t i = 1; i < edge.label_lines.size(); ++i) text += "<br/>" + edge.label_lines[i];
  return printable(text);
}

// The text split at each separator that has a blank on both sides (the parts'
// blanks dropped); one with no blank beside it stays in its part. Nothing,
// and the reason, for a separator with a blank on one side only.
std::variant<std::vector<std::string>, std::string> split_list(std::string_view text,
                                                               char separator,
                                                               std::string_view what) {
  // With '|', "a | b" gives "a" and "b", "a|b" stays one part, and "a| b" is an error. The end of
  // the text does not count as a blank, so "a |" is an error as well.
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != separator) continue;
    const bool before = i > 0 && is_blank(text[i - 1]);
    const bool after = i + 1 < text.size() && is_blank(text[i + 1]);
    if (before && after) {
      parts.emplace_back(trim(text.substr(start, i - start)));
      start = i + 1;
    } else if (before || after) {
      const std::string mark(1, separator);
      return "the '" + mark + "' in " + printable(text) + " has a blank on one side only: ' " +
             mark + " ' separates " + std::string(what) + ", a '" + mark +
             "' without blanks belongs to the symbol";
    }
  }
  // The rest after the last separator is added even when empty, so there is at least one part;
  // empty parts are for the caller to judge.
  parts.emplace_back(trim(text.substr(start)));
  return parts;
}

// The first and last characters are passed over, as a bar there lacks a neighbour. Writing i + 1 <
// size() also keeps an empty text from wrapping around below zero.
bool has_listing_bar(std::string_view text) {
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '|' && is_blank(text[i - 1]) && is_blank(text[i + 1])) return true;
  }
  return false;
}

// A label "inputs<br/>outputs".
std::variant<MealyLabel, std::string> read_line_break_label(const DotEdge& edge,
                                                            const MealyOptions& options) {
  const std::vector<std::string>& lines = edge.label_lines;
  MealyLabel label;
  label.line_break = true;
  // A list of inputs that ends a line with '|', or whose next line begins
  // with one, goes on there.
  std::string input_text = lines[0];
  // The lines "a |", "b", "x" join to the inputs "a | b" and leave "x" for the output; "a", "| b",
  // "x" give the same. The blank put between the lines serves as the bar's missing blank.
  std::size_t next = 1;
  while (next < lines.size() && !input_text.empty() &&
         (input_text.back() == '|' || lines[next].compare(0, 1, "|") == 0)) {
    input_text += " " + lines[next++];
  }
  if (input_text.empty()) return "label " + label_text(edge) + " has no input";
  // The inputs used up all lines. A line for the output must exist, though it may be empty, which
  // means no output.
  if (next == lines.size()) {
    return "label " + label_text(edge) + " has no line for the output after its inputs";
  }
  if (input_text.find('/') != std::string::npos) {
    return "label " + label_text(edge) + " has a '/' before its line break: is " +
           printable(input_text) + " one input, or an input and its output?";
  }
  auto inputs = split_list(input_text, '|', "inputs");
  if (auto* error = std::get_if<std::string>(&inputs)) {
    return "label " + label_text(edge) + ": " + *error;
  }
  label.inputs = std::move(std::get<std::vector<std::string>>(inputs));
  // "a | | b" splits into "a", an empty part and "b", and is refused here.
  for (const std::string& input : label.inputs) {
    if (input.empty()) return "label " + label_text(edge) + " has an empty input in its list";
  }
  // Each further line is one more output (or several); a '/' at the end of
  // a line or the start of the next joins them as the line break would.
  for (; next < lines.size(); ++next) {
    const std::string& line = lines[next];
    if (line.empty()) continue;
    // The lines "x" and "y" become "x / y", and so do "x /" and "y", so split_list sees one form
    // whichever way the outputs were written.
    if (!label.output_text.empty()) {
      const bool joined = label.output_text.back() == '/' || line.front() == '/';
      label.output_text += joined ? " " : " / ";
    }
    label.output_text += line;
  }
  if (has_listing_bar(label.output_text)) {
    return "label " + label_text(edge) + ": ' | ' lists inputs, yet " +
           printable(label.output_text) + " holds one among the outputs";
  }
  // Without this return split_list would give one empty part, which is an error below.
  if (label.output_text.empty()) return label;
  auto parts = split_list(label.output_text, '/', "outputs");
  if (auto* error = std::get_if<std::string>(&parts)) {
    return "label " + label_text(edge) + ": " + *error;
  }
  for (const std::string& part : std::get<std::vector<std::string>>(parts)) {
    if (part.empty()) {
      return "label " + label_text(edge) + " has an empty output between its ' / '";
    }
    // A part between slashes may itself list outputs with the separators of the options, and quiet
    // outputs vanish from it.
    auto outputs = split_outputs(part, options);
    if (auto* error = std::get_if<std::string>(&outputs)) return *error;
    for (std::string& output : std::get<std::vector<std::string>>(outputs)) {
      label.outputs.push_back(std::move(output));
    }
  }
  return label;
}

}  // namespace

std::vector<std::string> MealyOptions::default_quiet_outputs() {
  return {"Empty",      "TIMEOUT", "none",       "NO_RESPONSE",
          "NoResponse", "nothing", "quiescence", "delta"};
}

// Cuts the text at the separators of the options, trims the parts and leaves out those that name a
// quiet output. With the separator "&" and the quiet output "none", "y & none" gives only "y", and
// "none" alone gives an empty list. An empty text is no error, but an empty part is: "y &" is
// refused.
std::variant<std::vector<std::string>, std::string> split_outputs(std::string_view output_text,
                                                                  const MealyOptions& options) {
  std::vector<std::string> outputs;
  output_text = trim(output_text);
  if (output_text.empty()) return outputs;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The loop head has no increment: a match moves i past the whole separator, so matches never
  // overlap, and any other character advances it by one.
  for (std::size_t i = 0; i < output_text.size();) {
    std::size_t separator = 0;
    for (const std::string& s : options.output_separators) {
      // An empty separator would match at every position, so it is passed over. Close to the end
      // compare sees a shorter rest and finds no match.
      if (!s.empty() && output_text.compare(i, s.size(), s) == 0) separator = s.size();
    }
    if (separator == 0) {
      ++i;
      continue;
    }
    parts.push_back(output_text.substr(start, i - start));
    i += separator;
    start = i;
  }
  parts.push_back(output_text.substr(start));
  for (std::string_view part : parts) {
    part = trim(part);
    if (part.empty()) {
      return "the output " + printable(output_text) + " has an empty part between separators";
    }
    bool quiet = false;
    for (const std::string& q : options.quiet_outputs) quiet = quiet || same_ignoring_case(part, q);
    if (!quiet) outputs.emplace_back(part);
  }
  return outputs;
}

std::variant<MealyLabel, std::string> read_mealy_label(const DotEdge& edge,
                                                       const MealyOptions& options) {
  if (!edge.label_lines.empty()) return read_line_break_label(edge, options);
  // Only the first slash divides the label: "a/b/c" has the input "a" and the output text "b/c". A
  // '|' has no meaning here, so this form gives a single input.
  const std::size_t slash = edge.label.find('/');
  if (slash == std::string::npos) {
    return "label " + printable(edge.label) + " has no '/' between input and output";
  }
  MealyLabel label;
  label.inputs.emplace_back(trim(std::string_view(edge.label).substr(0, slash)));
  label.output_text = std::string(trim(std::string_view(edge.label).substr(slash + 1)));
  if (label.inputs[0].empty()) return "label " + printable(edge.label) + " has no input";
  auto outputs = split_outputs(label.output_text, options);
  if (auto* error = std::get_if<std::string>(&outputs)) return *error;
  label.outputs = std::move(std::get<std::vector<std::string>>(outputs));
  return label;
}

namespace {

// A state with two different steps for one input.
DotError two_steps(const MealyMachine& machine, const MealyStep& other, const MealyStep& step) {
  return DotError{step.line, "state " + printable(machine.states[step.source]) +
                                 " has two steps for the input " + printable(step.input) + ": to " +
                                 printable(machine.states[other.target]) + " with output " +
                                 printable(other.output_text) + " (line " +
                                 std::to_string(other.line) + ") and to " +
                                 printable(machine.states[step.target]) + " with output " +
                                 printable(step.output_text)};
}

// Sets the initial state (the marker's target, else the first state) once the
// steps are read; an error when a marker leads nowhere, no step was read or
// the initial state has no step.
std::optional<DotError> check_start(const DotGraph& graph, const std::vector<bool>& marker,
                                    const std::vector<bool>& marker_has_edge,
                                    const DotEdge* marker_edge, const std::vector<bool>& in_a_step,
                                    const std::vector<uint32_t>& state_of, MealyMachine& machine) {
  // A marker without an edge is an error even if another marker names the initial state.
  for (std::size_t n = 0; n < graph.nodes.size(); ++n) {
    if (marker[n] && !marker_has_edge[n]) {
      return DotError{graph.nodes[n].line, "the initial marker " + printable(graph.nodes[n].name) +
                                               " has no edge to the initial state"};
    }
  }
  // Comes before the tests below because a step implies a state: after it, states[0] and
  // in_a_step[0] exist.
  if (machine.steps.empty())
    return DotError{graph.last_line, "the graph holds no step 'input/output'"};
  if (marker_edge != nullptr) {
    // The target is never a marker, as read_mealy turns such edges down, so state_of holds a real
    // number.
    machine.initial = state_of[marker_edge->target];
    if (!in_a_step[machine.initial]) {
      return DotError{marker_edge->line, "the initial marker points to " +
                                             printable(machine.states[machine.initial]) +
                                             ", which no step leaves or enters"};
    }
  } else if (!in_a_step[0]) {
    // State 0 need not be node 0, since markers take no state number; state_nodes leads back to
    // the node.
    return DotError{graph.nodes[machine.state_nodes[0]].line,
                    "the first state " + printable(machine.states[0]) +
                        " (the initial state, as no '__start' marker names one) has no step"};
  }
  return std::nullopt;
}

}  // namespace

std::variant<MealyMachine, DotError> read_mealy(const DotGraph& graph,
                                                const MealyOptions& options) {
  MealyMachine machine;
  constexpr uint32_t kNoState = UINT32_MAX;
  std::vector<uint32_t> state_of(graph.nodes.size(), kNoState);
  std::vector<bool> marker(graph.nodes.size());
  for (std::size_t n = 0; n < graph.nodes.size(); ++n) {
    marker[n] = is_marker(graph.nodes[n]);
    if (marker[n]) continue;
    // States are numbered in node order with the markers left out: the nodes __start0, s0, s1 give
    // s0 the number 0 and s1 the number 1, while the marker keeps kNoState.
    state_of[n] = static_cast<uint32_t>(machine.states.size());
    machine.states.push_back(graph.nodes[n].name);
    machine.state_nodes.push_back(static_cast<uint32_t>(n));
  }

  const DotEdge* marker_edge = nullptr;
  std::vector<bool> marker_has_edge(graph.nodes.size(), false);
  std::vector<bool> in_a_step(machine.states.size(), false);
  // The step for each state and input: its index in machine.steps.
  std::unordered_map<StepKey, std::size_t, StepKeyHash> step_for;
  for (std::size_t e = 0; e < graph.edges.size(); ++e) {
    const DotEdge& edge = graph.edges[e];
    const DotNode& target = graph.nodes[edge.target];
    // Tested before the source, so past this point the edge's target is a real state.
    if (marker[edge.target]) {
      return DotError{edge.line, "the edge " + edge_text(graph, edge) +
                                     " leads into the initial marker " + printable(target.name)};
    }
    if (marker[edge.source]) {
      // Several marker edges may agree on one target; only a different target is an error.
      if (marker_edge != nullptr && marker_edge->target != edge.target) {
        return DotError{edge.line, "a second initial state " + printable(target.name) + ": line " +
                                       std::to_string(marker_edge->line) + " already marks " +
                                       printable(graph.nodes[marker_edge->target].name)};
      }
      marker_edge = &edge;
      marker_has_edge[edge.source] = true;
      continue;
    }
    if (!edge.has_label) {
      return DotError{edge.line, "the edge " + edge_text(graph, edge) +
                                     " has no label: a step is labelled 'input/output'"};
    }
    auto label = read_mealy_label(edge, options);
    if (auto* error = std::get_if<std::string>(&label)) return DotError{edge.label_line, *error};
    MealyLabel& read = std::get<MealyLabel>(label);
    // A label with the inputs "a | b" gives two steps with the same target and outputs, one for
    // each input.
    for (std::string& input : read.inputs) {
      MealyStep step;
      step.source = state_of[edge.source];
      step.target = state_of[edge.target];
      step.input = std::move(input);
      step.output_text = read.output_text;
      step.outputs = read.outputs;
      step.line = edge.label_line;
      step.edge = e;
      // The index stored is the one the step gets when it is pushed at the end of the loop body,
      // so nothing may be pushed in between.
      auto [known, added] =
          step_for.try_emplace(StepKey{step.source, step.input}, machine.steps.size());
      if (!added) {
        const MealyStep& other = machine.steps[known->second];
        // The same step written twice is kept once. Outputs are compared after quiet ones were
        // dropped, so texts that differ only in a quiet output count as equal. A different target
        // or output would make the machine nondeterministic and ends the reading.
        if (other.outputs == step.outputs && other.target == step.target) continue;
        return two_steps(machine, other, step);
      }
      in_a_step[step.source] = true;
      in_a_step[step.target] = true;
      machine.steps.push_back(std::move(step));
    }
  }

  // Runs after the loop because it needs the steps and marker edges of the whole graph.
  if (auto error =
          check_start(graph, marker, marker_has_edge, marker_edge, in_a_step, state_of, machine)) {
    return *error;
  }
  return machine;
}
