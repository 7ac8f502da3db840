/*
 * Finds the places in a model's text where one output or one target can be replaced, and writes
 * the text with one such change. MutableModel::read loads the model and lists one unit per Mealy
 * step or LTS transition; the other methods take the index of a unit. A caller asks
 * replacement_count how many changes a unit has, gets one from mutation, and passes it to
 * mutant_text or describe. Edits are made by offset in a copy of the text, so what lies outside
 * the rewritten spans stays as it was. DOT and LTS models take separate paths through read and
 * mutant_text.
 */
#include "mutants/mutable_model.h"

#include <map>
#include <utility>

#include "base/printable.h"
#include "models/aut_file.h"
#include "models/event_label.h"
#include "models/model_labels.h"

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// The span counts from the start of the whole text, byte order mark included, so it can be used to
// edit the text directly.
struct TextLine {
  DotSpan span;  // without the line end
  std::size_t number;
};

// The lines of an LTS file that hold transitions, in file order, as the
// reader finds them: after a byte order mark, blank lines skipped, the first
// other line the header.
std::vector<TextLine> transition_lines(std::string_view text) {
  std::vector<TextLine> lines;
  std::size_t offset = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  bool header = true;
  // number goes up for blank lines and the header too, so it is the line as an editor shows it,
  // counted from 1.
  for (std::size_t number = 1; offset < text.size(); ++number) {
    std::size_t end = text.find('\n', offset);
    // A last line without a line end is kept; offset then passes the end of the text and the loop
    // stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(offset, end - offset);
    bool blank = true;
    for (char c : line) blank = blank && is_blank(c);
    if (!blank) {
      if (header) {
        header = false;
      } else {
        std::size_t length = line.size();
        if (length > 0 && line.back() == '\r') --length;  // kept as the line end
        lines.push_back({{offset, length}, number});
      }
    }
    offset = end + 1;
  }
  return lines;
}

std::string gate_of(std::string_view label) {
  // "out ! x" gives "out". A label without a blank is its own gate, since the count npos takes the
  // whole text.
  return std::string(label.substr(0, label.find(' ')));
}

std::string quoted_aut_label(std::string_view label) {
  return "\"" + std::string(label) + "\"";
}

std::string node_id(std::string_view name) {
  return is_bare_dot_id(name) ? std::string(name) : quoted_dot_string(name);
}

std::string html_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Each character is looked at once, so the ampersand that a replacement brings in is not
    // escaped again.
    out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  }
  return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  // The separator is added only once the text has something in it: "a" and "b" with " | " give "a
  // | b", and an empty list gives an empty text.
  for (const std::string& part : parts) text += (text.empty() ? "" : std::string(separator)) + part;
  return text;
}

// A label "inputs<br />outputs" as an HTML string.
std::string line_break_label(const std::vector<std::string>& inputs, std::string_view outputs) {
  // The parts are escaped before they are put together, so the line break between inputs and
  // outputs remains a real tag.
  return "<" + html_escaped(joined(inputs, " | ")) + "<br />" + html_escaped(outputs) + ">";
}

}  // namespace

const char* mutation_kind_name(MutationKind kind) {
  return kind == MutationKind::output ? "output" : "target";
}

std::variant<MutableModel, std::string> MutableModel::read(
    std::string_view name, std::string text, const ModelFileOptions& options,
    const std::vector<std::string>& output_gates) {
  // The whole model must load as every program loads it.
  std::variant<LoadedModel, std::string> loaded = load_model_text(name, text, options);
  // The later std::get calls rest on this check: they read the same text again and would throw if
  // it did not parse.
  if (const std::string* error = std::get_if<std::string>(&loaded)) return *error;

  MutableModel model;
  model.format_ = std::get<LoadedModel>(loaded).format;
  // Moved only after the load has used it. The readers below work on the member, so their offsets
  // fit the very string that mutant_text copies and edits.
  model.text_ = std::move(text);
  if (model.format_ == ModelFormat::dot) {
    model.graph_ = std::get<DotGraph>(read_dot(model.text_));
    model.machine_ = std::get<MealyMachine>(read_mealy(model.graph_, options.mealy));
    model.states_ = model.machine_.states;
    model.mealy_ = options.mealy;
    // Edges per state and input: a step written twice must change in both places.
    std::map<std::pair<uint32_t, std::string>, int> edges;
    // One entry per edge, so that an edge number finds its label; edges whose label is absent or
    // not a Mealy label keep an empty entry.
    model.edge_labels_.resize(model.graph_.edges.size());
    for (std::size_t e = 0; e < model.graph_.edges.size(); ++e) {
      const DotEdge& edge = model.graph_.edges[e];
      if (!edge.has_label) continue;
      auto label = read_mealy_label(edge, options.mealy);
      if (!std::holds_alternative<MealyLabel>(label)) continue;  // the initial marker's
      model.edge_labels_[e] = std::get<MealyLabel>(std::move(label));
      // Each input of a list is counted by itself. If s0 has one edge for "a | b" and another for
      // "a", then a counts 2 and b counts 1, so only the step for b may change.
      for (const std::string& input : model.edge_labels_[e].inputs) ++edges[{edge.source, input}];
    }
    // Outputs by meaning: "Empty" and "none" are the same output.
    std::map<std::vector<std::string>, std::size_t> output_number;
    for (const MealyStep& step : model.machine_.steps) {
      const DotEdge& edge = model.graph_.edges[step.edge];
      const MealyLabel& label = model.edge_labels_[step.edge];
      // The number offered is the current size of outputs_, so it is also the index of the entry
      // pushed below. The first spelling met is the one used for replacements.
      auto [entry, added] = output_number.try_emplace(step.outputs, model.outputs_.size());
      if (added) {
        model.outputs_.push_back(step.output_text);
        model.output_forms_.push_back({step.outputs, label.line_break});
      }
      const bool once = edges[{edge.source, step.input}] == 1;
      // A step of an input list is written anew: its own edge after the statement.
      const bool listed = label.inputs.size() > 1;
      const bool rewritable = !listed || (edge.label_span.length > 0 && !edge.chained);
      // One unit is pushed per step, in order, so a unit's index is also its step's index. An
      // output can change only where the label has a place in the text. A target in a chain stays
      // as it is, because in "a -> b -> c" the name b is also the source of the next edge.
      model.units_.push_back(
          {step.line, step.source, step.target,
           once && rewritable && edge.label_span.length > 0 ? entry->second : kNoOutput,
           once && rewritable && !edge.chained});
    }
    return model;
  }

  // An LTS: labels as the compiler writes them, no gate hidden, so that a
  // rewritten line says what the file said.
  ModelLabels labels({});
  // The callback gives each label its number in labels, and the transitions carry that number,
  // which indexes label_texts below.
  AutFile file = std::get<AutFile>(
      read_aut(model.text_, [&labels](std::string_view label, std::string& error) {
        return labels.intern(label, error);
      }));
  const std::vector<std::string>& label_texts = labels.texts();
  const std::vector<TextLine> lines = transition_lines(model.text_);
  // All states the header announces can be targets, also those that no transition mentions.
  for (uint32_t s = 0; s < file.header.state_count; ++s) model.states_.push_back(std::to_string(s));
  std::vector<std::size_t> output_of_label(label_texts.size(), kNoOutput);
  for (std::size_t l = 0; l < label_texts.size(); ++l) {
    const std::string& label = label_texts[l];
    if (label == "i") continue;
    for (const std::string& gate : output_gates) {
      // A label that matches several of the given gates is entered once: after the first match it
      // already has its output number.
      if (same_name(gate_of(label), gate) && output_of_label[l] == kNoOutput) {
        output_of_label[l] = model.outputs_.size();
        model.outputs_.push_back(label);
      }
    }
  }
  for (std::size_t t = 0; t < file.transitions.size(); ++t) {
    const AutTransition& transition = file.transitions[t];
    // The transition and the line with the same index belong together, because both lists follow
    // the order of the file. No check for doubles is needed here, and a target may change in each
    // transition.
    model.units_.push_back({lines[t].number, transition.source, transition.target,
                            output_of_label[transition.label], true});
    model.lines_.push_back(lines[t].span);
    model.labels_.push_back(label_texts[transition.label]);
  }
  return model;
}

std::size_t MutableModel::replacement_count(MutationKind kind, std::size_t unit) const {
  const MutableUnit& u = units_[unit];
  if (kind == MutationKind::output) {
    // The unit's own output is no replacement: with 3 outputs there are 2 changes, and with fewer
    // than 2 there is none.
    return u.output == kNoOutput || outputs_.size() < 2 ? 0 : outputs_.size() - 1;
  }
  return u.target_may_change && states_.size() >= 2 ? states_.size() - 1 : 0;
}

Mutation MutableModel::mutation(MutationKind kind, std::size_t unit, std::size_t i) const {
  // The unit's own output or target is skipped.
  const std::size_t own = kind == MutationKind::output ? units_[unit].output : units_[unit].target;
  // With own = 1 among 3 choices, i = 0 gives 0 and i = 1 gives 2. i must be below
  // replacement_count, or the result points past the last choice.
  return Mutation{kind, unit, i < own ? i : i + 1};
}

std::string MutableModel::mutant_text(const Mutation& mutation) const {
  std::string text = text_;
  const MutableUnit& unit = units_[mutation.unit];
  if (format_ == ModelFormat::dot) {
    const MealyStep& step = machine_.steps[mutation.unit];
    const DotEdge& edge = graph_.edges[step.edge];
    const MealyLabel& label = edge_labels_[step.edge];
    if (label.inputs.size() > 1) {
      // The step leaves the list and becomes an edge of its own.
      const uint32_t target = mutation.kind == MutationKind::target
                                  ? static_cast<uint32_t>(mutation.replacement)
                                  : step.target;
      // When only the target changes, the step keeps its own output. That number is set here,
      // because a listed step whose target may change meets the same conditions as one whose
      // output may.
      const std::size_t output =
          mutation.kind == MutationKind::output ? mutation.replacement : unit.output;
      // The new edge is inserted before the label is rewritten: it goes in behind the statement,
      // so the label's offset still holds. The other order would shift statement_end whenever the
      // label changed its length.
      text.insert(edge.statement_end, "; " + node_id(states_[step.source]) + " -> " +
                                          node_id(states_[target]) +
                                          " [label=" + step_label(step.input, output, true) + "]");
      std::vector<std::string> others;
      // The remaining inputs keep the old edge. For "a | b" with output x, giving b the output y
      // leaves a with x there, and the new edge carries b with y. At least one input remains,
      // since the changed one occurs only once.
      for (const std::string& input : label.inputs) {
        if (input != step.input) others.push_back(input);
      }
      text.replace(edge.label_span.offset, edge.label_span.length,
                   line_break_label(others, label.output_text));
    } else if (mutation.kind == MutationKind::output) {
      text.replace(edge.label_span.offset, edge.label_span.length,
                   step_label(step.input, mutation.replacement, label.line_break));
    } else {
      text.replace(edge.target_span.offset, edge.target_span.length,
                   node_id(states_[mutation.replacement]));
    }
    return text;
  }
  // An LTS line is written anew as a whole, with the part that does not change taken from the
  // unit: a new output keeps the target, and a new target keeps the label.
  const std::string& label = mutation.kind == MutationKind::output ? outputs_[mutation.replacement]
                                                                   : labels_[mutation.unit];
  const uint32_t target = mutation.kind == MutationKind::target
                              ? static_cast<uint32_t>(mutation.replacement)
                              : unit.target;
  const std::string line = "(" + std::to_string(unit.source) + ", " + quoted_aut_label(label) +
                           ", " + std::to_string(target) + ")";
  // The span leaves out the line end, so the file keeps its own kind of line ends and its line
  // numbers.
  text.replace(lines_[mutation.unit].offset, lines_[mutation.unit].length, line);
  return text;
}

// The label that gives the input one of outputs_: written as the step's own
// label was ("in<br />out" or "in/out") where that way says it, else the other.
std::string MutableModel::step_label(const std::string& input, std::size_t output,
                                     bool line_break) const {
  const OutputForm& form = output_forms_[output];
  const std::string& text = outputs_[output];
  // A text that came from a line break label, or that stands for no response, is used as it is.
  // Other outputs are joined with " / ", the way this form separates them.
  const std::string broken = line_break_label(
      {input}, form.line_break || form.outputs.empty() ? text : joined(form.outputs, " / "));
  std::vector<std::string> quoted;
  // The text as first written is tried before the one joined with a separator, but only if it came
  // from the slash form, as line break text may read differently there.
  if (!form.line_break) quoted.push_back(quoted_dot_string(input + "/" + text));
  quoted.push_back(quoted_dot_string(
      input + "/" + joined(form.outputs, " " + mealy_.output_separators.front() + " ")));
  std::vector<std::string> candidates;
  if (line_break) candidates.push_back(broken);
  candidates.insert(candidates.end(), quoted.begin(), quoted.end());
  if (!line_break) candidates.push_back(broken);
  // The order of the candidates is the order of preference. Each is read back first, because an
  // output that is plain in one form can be split or misread in the other.
  for (const std::string& candidate : candidates) {
    if (reads_as(candidate, input, form.outputs)) return candidate;
  }
  return candidates.front();
}

bool MutableModel::reads_as(const std::string& label, const std::string& input,
                            const std::vector<std::string>& outputs) const {
  // The label is tried in a graph of one edge and read with the model's own Mealy options, so it
  // is judged as a reader of the mutant would take it.
  std::variant<DotGraph, DotError> graph = read_dot("digraph { a -> b [label=" + label + "] }");
  if (!std::holds_alternative<DotGraph>(graph)) return false;
  const DotEdge& edge = std::get<DotGraph>(graph).edges.at(0);
  auto read = read_mealy_label(edge, mealy_);
  if (!std::holds_alternative<MealyLabel>(read)) return false;
  const MealyLabel& steps = std::get<MealyLabel>(read);
  // There must be exactly one input, so a label whose input falls apart into a list is refused.
  // Outputs are compared by meaning, not by spelling.
  return steps.inputs == std::vector<std::string>{input} && steps.outputs == outputs;
}

std::string MutableModel::unit_text(std::size_t unit) const {
  const MutableUnit& u = units_[unit];
  if (format_ == ModelFormat::dot) {
    const MealyStep& step = machine_.steps[unit];
    const bool line_break = edge_labels_[step.edge].line_break;
    // The separator shows which form the label has in the file, so that the text can be found
    // there.
    return states_[u.source] + " -> " + states_[u.target] + " " +
           printable(step.input + (line_break ? "<br/>" : "/") + step.output_text);
  }
  return "(" + std::to_string(u.source) + ", " + printable(labels_[unit]) + ", " +
         std::to_string(u.target) + ")";
}

std::string MutableModel::describe(const Mutation& mutation) const {
  // The unit is shown as it was before the change, so the message holds both the old value and the
  // new one.
  std::string text = "line " + std::to_string(units_[mutation.unit].line) + ": " +
                     unit_text(mutation.unit) + ": " + mutation_kind_name(mutation.kind) +
                     " replaced by ";
  if (mutation.kind == MutationKind::output)
    return text + printable(outputs_[mutation.replacement]);
  // LTS state names are plain numbers made by read, so only DOT names go through printable.
  return text + (format_ == ModelFormat::dot ? printable(states_[mutation.replacement])
                                             : states_[mutation.replacement]);
}
