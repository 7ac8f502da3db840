// lts-random: random models and driver sessions for the equivalence tests
// (lts/random_models.h).
//
//   lts-random aut SEED             a random LTS
//   lts-random dot SEED             a random Mealy machine in DOT
//   lts-random session SEED MODEL -i GATES -o GATES [--hide GATES] [...]
//                                   a random session for the model
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "models/io_lts.h"
#include "models/model_file.h"
#include "models/random_models.h"
#include "models/tool_options.h"

int main(int argc, char** argv) try {
  ToolCommandLine command_line({{'i', "inputs", true}, {'o', "outputs", true}});
  if (auto error = command_line.parse(std::vector<std::string>(argv + 1, argv + argc))) {
    std::cerr << "lts-random: " << *error << "\n";
    return 2;
  }
  const std::vector<std::string>& words = command_line.words();
  if (words.size() < 2) {
    std::cerr << "usage: lts-random aut|dot SEED | lts-random session SEED MODEL [options]\n";
    return 2;
  }
  const uint64_t seed = std::stoull(words[1]);
  if (words[0] == "aut" && words.size() == 2) {
    std::cout << random_aut(seed);
  } else if (words[0] == "dot" && words.size() == 2) {
    std::cout << random_dot(seed);
  } else if (words[0] == "session" && words.size() == 3) {
    auto loaded = load_model_file(words[2], command_line.model_file_options());
    if (auto* error = std::get_if<std::string>(&loaded)) {
      std::cerr << *error << "\n";
      return 1;
    }
    const IoLts model(std::get<LoadedModel>(loaded).model,
                      comma_list(command_line.value("inputs").value_or("")),
                      comma_list(command_line.value("outputs").value_or("")));
    std::cout << random_session(seed, model, 300);
  } else {
    std::cerr << "lts-random: unknown request\n";
    return 2;
  }
  return 0;
} catch (const std::exception& error) {
  // What the input made too big for memory, reported by the libraries.
  std::cerr << "lts-random: " << error.what() << "\n";
  return 1;
}
