// Models read for mutation. A mutant differs from its model in one place:
//
// - output: a step's output (a DOT Mealy machine: everything after the '/')
//   or an output transition's label (an LTS) replaced by another output of
//   the model that means something else;
// - target: a step's or a transition's target replaced by another state.
//
// The mutant's file is the model's own text with that one change, so that a
// diff shows it: a DOT label is rewritten as a quoted "input/output" string, a
// target as the new state's name; an LTS transition's line is rewritten as
// (source, "label", target). A DOT step written as part of a chain
// ("a -> b -> c") cannot change its target, one labelled by an edge default
// cannot change its output, and a step written twice changes neither.
//
// A label "inputs<br/>outputs" keeps its way of writing: a changed output is
// written "<input<br />outputs>" (or as a quoted "input/output" where that
// form cannot say it). A step of a label that lists several inputs is taken
// out of the list, and written as an edge of its own after the edge's
// statement, on the same line ("...]; s1 -> s2 [label=...]"), so that the
// other inputs keep their step; such a step changes neither in a chain nor
// under an edge default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "models/dot_reader.h"
#include "models/mealy.h"
#include "models/model_file.h"

enum class MutationKind { output, target };

/// "output" or "target".
const char* mutation_kind_name(MutationKind kind);

struct Mutation {
  MutationKind kind;
  std::size_t unit;         // index into MutableModel::units()
  std::size_t replacement;  // index into outputs() or states()
};

/// What a mutation can change: a Mealy step, or a transition of an LTS.
struct MutableUnit {
  std::size_t line;
  uint32_t source;
  uint32_t target;
  std::size_t output;  // index into outputs(); kNoOutput when it cannot change
  bool target_may_change;
};

inline constexpr std::size_t kNoOutput = static_cast<std::size_t>(-1);

class MutableModel {
 public:
  /// Reads a model as load_model_text does (the same errors). The output
  /// gates tell which labels of an LTS are outputs; a DOT graph knows them.
  static std::variant<MutableModel, std::string> read(std::string_view name, std::string text,
                                                      const ModelFileOptions& options,
                                                      const std::vector<std::string>& output_gates);

  ModelFormat format() const { return format_; }
  const std::string& text() const { return text_; }
  const std::vector<MutableUnit>& units() const { return units_; }
  /// The outputs a unit's output may become: DOT output texts (one for each
  /// different meaning, as first written) or an LTS's output labels.
  const std::vector<std::string>& outputs() const { return outputs_; }
  /// The states a target may become: DOT node names, or LTS state numbers.
  const std::vector<std::string>& states() const { return states_; }

  /// How many replacements a unit has for the kind (0: it cannot change so).
  std::size_t replacement_count(MutationKind kind, std::size_t unit) const;
  /// The mutation that makes the unit's i-th replacement of the kind.
  Mutation mutation(MutationKind kind, std::size_t unit, std::size_t i) const;

  /// The mutant's file.
  std::string mutant_text(const Mutation& mutation) const;
  /// What the mutation changes, in one line: "line 7: s1 -> s2 'a/x': output
  /// replaced by 'y'".
  std::string describe(const Mutation& mutation) const;

 private:
  MutableModel() = default;
  std::string unit_text(std::size_t unit) const;

  ModelFormat format_ = ModelFormat::aut;
  std::string text_;
  std::vector<MutableUnit> units_;
  std::vector<std::string> outputs_;
  std::vector<std::string> states_;
  // DOT: the graph and machine; the unit is the step of the same number.
  DotGraph graph_;
  MealyMachine machine_;
  MealyOptions mealy_;
  std::vector<MealyLabel> edge_labels_;  // by edge; empty for the initial marker's
  // How each of outputs_ was written: its outputs, and whether after a line break.
  struct OutputForm {
    std::vector<std::string> outputs;
    bool line_break;
  };
  std::vector<OutputForm> output_forms_;
  std::string step_label(const std::string& input, std::size_t output, bool line_break) const;
  bool reads_as(const std::string& label, const std::string& input,
                const std::vector<std::string>& outputs) const;
  // LTS: each unit's line (without its line end) and label.
  std::vector<DotSpan> lines_;
  std::vector<std::string> labels_;
};
