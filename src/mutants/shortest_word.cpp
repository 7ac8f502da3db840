/*
 * Reduces the trace found by distinguish to the inputs a tester would have to send, and rates a
 * reported failure against that length. The overload for files loads both models, builds an IoLts
 * of each with the same gates and hands them to the overload that searches.
 */
#include "mutants/shortest_word.h"

#include <limits>
#include <optional>

ShortestWord shortest_distinguishing_word(const IoLts& model, const IoLts& mutant,
                                          std::size_t max_nodes) {
  const Distinction distinction = distinguish(model, mutant, max_nodes);
  ShortestWord word;
  word.verdict = distinction.verdict;
  // Without a trace, the verdict is the whole answer and inputs stays empty.
  if (distinction.trace.empty()) return word;
  // The trace's last entry is what the model does not allow; before it, the
  // events are the model's own texts.
  for (std::size_t i = 0; i + 1 < distinction.trace.size(); ++i) {
    const std::optional<uint32_t> event = model.find_event(distinction.trace[i]);
    // Outputs are dropped, since the length counts inputs alone.
    if (event && model.kind_of_event(*event) == IoLts::Kind::input) {
      word.inputs.push_back(distinction.trace[i]);
    }
  }
  return word;
}

std::variant<ShortestWord, std::string> shortest_distinguishing_word(
    const std::string& model_path, const std::string& mutant_path, const ModelFileOptions& options,
    const std::vector<std::string>& input_gates, const std::vector<std::string>& output_gates,
    std::size_t max_nodes) {
  std::variant<LoadedModel, std::string> model = load_model_file(model_path, options);
  // The model is loaded first, so its error is the one returned when neither file can be read.
  if (const std::string* error = std::get_if<std::string>(&model)) return *error;
  std::variant<LoadedModel, std::string> mutant = load_model_file(mutant_path, options);
  if (const std::string* error = std::get_if<std::string>(&mutant)) return *error;
  const IoLts model_lts(std::get<LoadedModel>(model).model, input_gates, output_gates);
  const IoLts mutant_lts(std::get<LoadedModel>(mutant).model, input_gates, output_gates);
  return shortest_distinguishing_word(model_lts, mutant_lts, max_nodes);
}

double shortest_word_ratio(std::size_t reported_inputs, std::size_t shortest) {
  // Zero is handled apart because 0 / 0 would give NaN, whereas an exact report should rate 1.
  if (shortest == 0) {
    return reported_inputs == 0 ? 1.0 : std::numeric_limits<double>::infinity();
  }
  return static_cast<double>(reported_inputs) / static_cast<double>(shortest);
}
