// The model's graph on the page: drawn by Graphviz when the model is small
// enough to read and dot is installed, its transitions covered or not told
// apart by colour and line; otherwise a table of the states with the least
// coverage, with a note saying why there is no drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/report.h"

namespace report {

/// States listed in the table at most.
constexpr std::size_t kStateRows = 20;

/// The model in the DOT language. Transitions between the same two states that
/// are alike in coverage are drawn as one edge naming a few of their labels.
/// Drawn left to right, or top down when asked.
std::string model_dot(const Model& model, bool top_down = false);

/// What the test did in one state.
struct StateCoverage {
  std::int64_t state = 0;
  bool entered = false;
  std::optional<std::int64_t> visits;  // when the model counted them
  std::int64_t outgoing = 0;           // transitions leaving the state
  std::int64_t taken = 0;              // of them, those taken at least once
  std::vector<std::string> not_taken;  // labels of the others, at most three
};

struct LeastCovered {
  std::vector<StateCoverage> states;  // at most the limit, least covered first
  std::int64_t total = 0;             // states not entered or with a transition not taken
};

/// Of the states that are not entered or have a transition not taken, the
/// `limit` least covered: states never entered first, then by the share of
/// their transitions taken, the number not taken, the visits, the state number.
LeastCovered least_covered_states(const Model& model, std::size_t limit);

/// The body of the page's model section (HTML).
std::string model_section(const std::optional<Model>& model, const HtmlOptions& options);

}  // namespace report
