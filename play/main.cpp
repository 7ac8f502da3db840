// model-play: plays a model file as an implementation under test (play/player.h).
#include <iostream>
#include <string>
#include <vector>

#include "lts/io_lts.h"
#include "lts/model_file.h"
#include "lts/tool_options.h"
#include "play/player.h"

namespace {

// Printed on standard output for --help and on standard error after a usage mistake. It also lists
// the model file options, which ToolCommandLine adds by itself.
constexpr const char* kUsage =
    "usage: model-play [options] MODEL\n"
    "\n"
    "Plays the model (an .aut file or a DOT Mealy machine) as an implementation under\n"
    "test: reads one input event per line, writes one output event per line, and the\n"
    "suspension event's text when it is quiescent. Choices come from the seed.\n"
    "\n"
    "options:\n"
    "  -s, --seed N              seed of the choices (default 1)\n"
    "  -i, --inputs GATES        input gates (default for a DOT model: In)\n"
    "  -o, --outputs GATES       output gates (default for a DOT model: Out)\n"
    "  -d, --suspension TEXT     the line that announces quiescence (default Delta)\n"
    "      --reset-line TEXT     this input line returns to the initial state\n"
    "      --hide GATES          gates whose events are internal steps\n"
    "      --quiet-outputs LIST  DOT outputs that mean no response (default: Empty,\n"
    "                            TIMEOUT, none, NO_RESPONSE, NoResponse, nothing,\n"
    "                            quiescence, delta)\n"
    "      --output-separator T  joins several outputs of one DOT step (default &)\n"
    "  -v, --verbose             say on standard error why an input changed nothing\n"
    "  -h, --help                print this help\n";

// Returns the exit status 2, so that main can report and leave in one statement; a model that
// fails to load gives 1 instead.
int usage_error(const std::string& message) {
  std::cerr << "model-play: " << message << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ToolCommandLine command_line({{'s', "seed", true},
                                {'i', "inputs", true},
                                {'o', "outputs", true},
                                {'d', "suspension", true},
                                {0, "reset-line", true},
                                {'v', "verbose", false},
                                {'h', "help", false}});
  if (auto error = command_line.parse(std::vector<std::string>(argv + 1, argv + argc))) {
    return usage_error(*error);
  }
  // Help is looked at before the words are counted, so "-h" works without a model. A wrong option
  // has already been reported by then, even next to "-h".
  if (command_line.given("help")) {
    std::cout << kUsage;
    return 0;
  }
  if (command_line.words().size() != 1) return usage_error("name one model file");
  PlayerSettings settings;
  if (auto seed = command_line.value("seed")) {
    std::size_t used = 0;
    try {
      // stoull stops at the first character that is no digit and stores how many it used: "12x"
      // gives 2 of 3 characters and is refused below.
      settings.seed = std::stoull(*seed, &used);
    } catch (const std::exception&) {
      // Text without a number and a number out of range both throw; 0 marks them as refused.
      used = 0;
    }
    // stoull would accept "-1" and wrap it to a huge number, hence the look at the first
    // character.
    if (used == 0 || used != seed->size() || (*seed)[0] == '-') {
      return usage_error("the seed must be a number, not '" + *seed + "'");
    }
  }
  if (auto suspension = command_line.value("suspension")) settings.suspension = *suspension;
  // The optional is passed on as it is, so a missing option stays distinct from an empty line.
  settings.reset_line = command_line.value("reset-line");
  settings.verbose = command_line.given("verbose");

  const std::string& path = command_line.words()[0];
  std::variant<LoadedModel, std::string> loaded =
      load_model_file(path, command_line.model_file_options());
  if (const std::string* error = std::get_if<std::string>(&loaded)) {
    std::cerr << *error << "\n";
    return 1;
  }
  const LoadedModel& model = std::get<LoadedModel>(loaded);
  // Standard output is kept for the events of the play, so warnings go to standard error.
  for (const std::string& warning : model.warnings) std::cerr << warning << "\n";
  const bool mealy = model.format == ModelFormat::dot;
  std::optional<std::string> inputs = command_line.value("inputs");
  std::optional<std::string> outputs = command_line.value("outputs");
  // An LTS has no default gates, so both lists must be given; for a DOT model either may be left
  // out.
  if (!mealy && (!inputs || !outputs)) {
    std::cerr << "model-play: " << path
              << " is an LTS: name its input and output gates with -i GATES -o GATES\n";
    return 2;
  }
  // The defaults In and Out take effect only for a DOT model, as the check above has turned away
  // an LTS that lacks a list.
  IoLts lts(model.model, gate_names(inputs.value_or("In")), gate_names(outputs.value_or("Out")));
  return play_model(lts, settings, std::cin, std::cout, std::cerr);
}
