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

std::string_view trim(std::string_view text) {
  while (!text.empty() && (is_blank(text.front()) || text.front() == '\n')) text.remove_prefix(1);
  while (!text.empty() && (is_blank(text.back()) || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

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
  for (std::size_t number = 1; offset < text.size(); ++number) {
    std::size_t end = text.find('\n', offset);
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
  return std::string(label.substr(0, label.find(' ')));
}

std::string quoted_aut_label(std::string_view label) {
  return "\"" + std::string(label) + "\"";
}

std::string node_id(std::string_view name) {
  return is_bare_dot_id(name) ? std::string(name) : quoted_dot_string(name);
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
  if (const std::string* error = std::get_if<std::string>(&loaded)) return *error;

  MutableModel model;
  model.format_ = std::get<LoadedModel>(loaded).format;
  model.text_ = std::move(text);
  if (model.format_ == ModelFormat::dot) {
    model.graph_ = std::get<DotGraph>(read_dot(model.text_));
    model.machine_ = std::get<MealyMachine>(read_mealy(model.graph_, options.mealy));
    model.states_ = model.machine_.states;
    // Edges per state and input: a step written twice must change in both places.
    std::map<std::pair<uint32_t, std::string>, int> edges;
    for (const DotEdge& edge : model.graph_.edges) {
      const std::size_t slash = edge.label.find('/');
      if (!edge.has_label || slash == std::string::npos) continue;
      ++edges[{edge.source, std::string(trim(std::string_view(edge.label).substr(0, slash)))}];
    }
    // Outputs by meaning: "Empty" and "none" are the same output.
    std::map<std::vector<std::string>, std::size_t> output_number;
    for (const MealyStep& step : model.machine_.steps) {
      const DotEdge& edge = model.graph_.edges[step.edge];
      auto [entry, added] = output_number.try_emplace(step.outputs, model.outputs_.size());
      if (added) model.outputs_.push_back(step.output_text);
      const bool once = edges[{edge.source, step.input}] == 1;
      model.units_.push_back({step.line, step.source, step.target,
                              once && edge.label_span.length > 0 ? entry->second : kNoOutput,
                              once && !edge.chained});
    }
    return model;
  }

  // An LTS: labels as the compiler writes them, no gate hidden, so that a
  // rewritten line says what the file said.
  ModelLabels labels({});
  AutFile file = std::get<AutFile>(
      read_aut(model.text_, [&labels](std::string_view label, std::string& error) {
        return labels.intern(label, error);
      }));
  const std::vector<std::string>& label_texts = labels.texts();
  const std::vector<TextLine> lines = transition_lines(model.text_);
  for (uint32_t s = 0; s < file.header.state_count; ++s) model.states_.push_back(std::to_string(s));
  std::vector<std::size_t> output_of_label(label_texts.size(), kNoOutput);
  for (std::size_t l = 0; l < label_texts.size(); ++l) {
    const std::string& label = label_texts[l];
    if (label == "i") continue;
    for (const std::string& gate : output_gates) {
      if (same_name(gate_of(label), gate) && output_of_label[l] == kNoOutput) {
        output_of_label[l] = model.outputs_.size();
        model.outputs_.push_back(label);
      }
    }
  }
  for (std::size_t t = 0; t < file.transitions.size(); ++t) {
    const AutTransition& transition = file.transitions[t];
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
    return u.output == kNoOutput || outputs_.size() < 2 ? 0 : outputs_.size() - 1;
  }
  return u.target_may_change && states_.size() >= 2 ? states_.size() - 1 : 0;
}

Mutation MutableModel::mutation(MutationKind kind, std::size_t unit, std::size_t i) const {
  // The unit's own output or target is skipped.
  const std::size_t own = kind == MutationKind::output ? units_[unit].output : units_[unit].target;
  return Mutation{kind, unit, i < own ? i : i + 1};
}

std::string MutableModel::mutant_text(const Mutation& mutation) const {
  std::string text = text_;
  const MutableUnit& unit = units_[mutation.unit];
  if (format_ == ModelFormat::dot) {
    const MealyStep& step = machine_.steps[mutation.unit];
    const DotEdge& edge = graph_.edges[step.edge];
    if (mutation.kind == MutationKind::output) {
      text.replace(edge.label_span.offset, edge.label_span.length,
                   quoted_dot_string(step.input + "/" + outputs_[mutation.replacement]));
    } else {
      text.replace(edge.target_span.offset, edge.target_span.length,
                   node_id(states_[mutation.replacement]));
    }
    return text;
  }
  const std::string& label = mutation.kind == MutationKind::output ? outputs_[mutation.replacement]
                                                                   : labels_[mutation.unit];
  const uint32_t target = mutation.kind == MutationKind::target
                              ? static_cast<uint32_t>(mutation.replacement)
                              : unit.target;
  const std::string line = "(" + std::to_string(unit.source) + ", " + quoted_aut_label(label) +
                           ", " + std::to_string(target) + ")";
  text.replace(lines_[mutation.unit].offset, lines_[mutation.unit].length, line);
  return text;
}

std::string MutableModel::unit_text(std::size_t unit) const {
  const MutableUnit& u = units_[unit];
  if (format_ == ModelFormat::dot) {
    const MealyStep& step = machine_.steps[unit];
    return states_[u.source] + " -> " + states_[u.target] + " " +
           printable(step.input + "/" + step.output_text);
  }
  return "(" + std::to_string(u.source) + ", " + printable(labels_[unit]) + ", " +
         std::to_string(u.target) + ")";
}

std::string MutableModel::describe(const Mutation& mutation) const {
  std::string text = "line " + std::to_string(units_[mutation.unit].line) + ": " +
                     unit_text(mutation.unit) + ": " + mutation_kind_name(mutation.kind) +
                     " replaced by ";
  if (mutation.kind == MutationKind::output)
    return text + printable(outputs_[mutation.replacement]);
  return text + (format_ == ModelFormat::dot ? printable(states_[mutation.replacement])
                                             : states_[mutation.replacement]);
}
