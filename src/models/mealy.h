// Mealy machines in DOT graphs: each edge "s -> t [label="in/out"]" is one
// step (in state s the input "in" gives the output "out" and leads to t).
//
// - The label splits at its first '/'; blanks around the input and the output
//   are dropped. An empty output, and an output on the list of outputs that
//   mean "no response" (compared ignoring ASCII letter case), is no output at
//   all: the machine is quiescent after the input.
// - An output holding a separator (by default '&') is several outputs, given
//   in order; a part that means "no response" is left out.
// - An HTML label with line breaks ("ClientHelloRSA<br />ServerHello /
//   Certificate") is read in another way: the first line holds the input, or
//   several joined by " | ", each a step with the same output and target; the
//   lines after it the outputs, joined by " / " (a line break between them
//   counts as one more " / "). There the separators have blanks on both sides:
//   a '|' or '/' without blanks belongs to the symbol ("BTLE|BTLE_DATA"), one
//   with a blank on one side only is refused, and so is a '/' in the input
//   line and a " | " in the outputs, which could be read more than one way.
//   The outputs are then split further as in any label.
// - A node whose name begins with "__start" is no state: its one edge marks the
//   initial state. Without such a marker the first state of the file is the
//   initial state.
// - States are numbered in the order they first appear; the steps keep file
//   order. A step written twice is one step.
//
// Refused, with the line: an edge without a label, a label without '/' or
// without an input, an empty output between separators, two different steps
// for one state and input, a marker without an edge or with two, an edge into
// a marker, a marker pointing to a node that no step leaves or enters, and a
// graph without steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "models/dot_reader.h"

struct MealyOptions {
  /// Outputs that mean "no response".
  std::vector<std::string> quiet_outputs = default_quiet_outputs();
  /// Texts that join several outputs of one step.
  std::vector<std::string> output_separators = {"&"};

  /// Empty, TIMEOUT, none, NO_RESPONSE, NoResponse, nothing, quiescence, delta.
  static std::vector<std::string> default_quiet_outputs();
};

struct MealyStep {
  uint32_t source;  // state numbers
  uint32_t target;
  std::string input;
  std::string output_text;           // as written after the '/' (or the line break), blanks dropped
  std::vector<std::string> outputs;  // in order, without those meaning "no response"
  std::size_t line;                  // of the label
  std::size_t edge;                  // index into DotGraph::edges
};

struct MealyMachine {
  std::vector<std::string> states;    // node names by state number
  std::vector<uint32_t> state_nodes;  // index into DotGraph::nodes by state number
  uint32_t initial = 0;
  std::vector<MealyStep> steps;
};

/// What an edge's label says: the inputs (one, or those of a " | " list), and
/// for all of them one output.
struct MealyLabel {
  std::vector<std::string> inputs;
  std::string output_text;
  std::vector<std::string> outputs;
  bool line_break = false;  // written "inputs<br/>outputs"
};

/// The steps of an edge's label (the edge must have one), or why it has none.
std::variant<MealyLabel, std::string> read_mealy_label(const DotEdge& edge,
                                                       const MealyOptions& options);

/// The Mealy machine that a DOT graph describes.
std::variant<MealyMachine, DotError> read_mealy(const DotGraph& graph, const MealyOptions& options);

/// The outputs of a step's output text: split at the separators, blanks
/// dropped, "no response" left out. Nothing (and the reason) when a part
/// between separators is empty.
std::variant<std::vector<std::string>, std::string> split_outputs(std::string_view output_text,
                                                                  const MealyOptions& options);
