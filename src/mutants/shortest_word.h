// The yardstick for shrinking: the shortest input word after which a test may
// see a mutant do what its model does not allow, from the search of the
// product of the two (mutants/distinguish.h). A tester that reports a failure
// of that mutant with n inputs is n ÷ that length from the best it could say;
// the selection benchmark prints the ratio for every mutant it finds.
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "models/io_lts.h"
#include "models/model_file.h"
#include "mutants/distinguish.h"

struct ShortestWord {
  Distinction::Verdict verdict = Distinction::Verdict::unknown;
  /// Told apart: the inputs of a shortest trace that shows the difference, in
  /// the model's event texts (its length is the one that counts).
  std::vector<std::string> inputs;
};

/// The shortest word for two models read in this process with the same gates;
/// searches at most max_nodes pairs of superstates (unknown beyond).
ShortestWord shortest_distinguishing_word(const IoLts& model, const IoLts& mutant,
                                          std::size_t max_nodes = 1000000);

/// The same for two model files read with these options and gates; a message
/// naming the file when one cannot be read.
std::variant<ShortestWord, std::string> shortest_distinguishing_word(
    const std::string& model_path, const std::string& mutant_path, const ModelFileOptions& options,
    const std::vector<std::string>& input_gates, const std::vector<std::string>& output_gates,
    std::size_t max_nodes = 1000000);

/// Reported inputs ÷ the shortest word's length: 1 is the best; a failure
/// shown before any input counts 1 when reported so, and infinity otherwise.
double shortest_word_ratio(std::size_t reported_inputs, std::size_t shortest);
