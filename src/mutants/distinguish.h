// Telling a mutant from its model: a breadth-first search of the product of
// the two, over the suspension traces a tester can drive, for the fewest
// inputs after which the mutant may do what the model does not allow.
//
// A node is the pair of superstates that one trace leads to in model and
// mutant. From a node the tester gives any input the model enables (the
// mutant, played as model-play plays it, ignores an input none of its states
// accepts), and observes any output or quiescence both allow. The mutant is
// told apart at a node where it allows an output, or quiescence, that the
// model does not: a test run reaches that node and may see it fail. For
// deterministic models (every learned Mealy machine) the superstates are
// single states and "not told apart" is observable equivalence.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "models/io_lts.h"

struct Distinction {
  enum class Verdict { told_apart, equivalent, unknown };
  Verdict verdict = Verdict::unknown;
  /// Told apart: the fewest inputs of a trace that shows the difference.
  std::size_t inputs = 0;
  /// That trace: the events and "quiescence" observed, ending with the one the
  /// model does not allow.
  std::vector<std::string> trace;
};

/// Searches at most max_nodes pairs (unknown beyond). Both models must be
/// read in this process, with the same gates.
Distinction distinguish(const IoLts& model, const IoLts& mutant, std::size_t max_nodes = 1000000);
