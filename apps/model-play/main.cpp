// model-play: plays a model file as an implementation under test (play/player.h).
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "models/io_lts.h"
#include "models/model_file.h"
#include "models/model_symbols.h"
#include "models/tool_options.h"
#include "play/player.h"

namespace {

// The defaults in this text are written by hand: the seed's comes from PlayerSettings and the
// delay's from the fallback in main, so a change there must be made here too.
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
    "      --delay MS            wait MS milliseconds after each line read before\n"
    "                            answering (a slow implementation; default 0)\n"
    "      --io MODE             events (default) or symbols: read and write the\n"
    "                            model's own input and output symbols\n"
    "      --hide GATES          gates whose events are internal steps\n"
    "      --quiet-outputs LIST  DOT outputs that mean no response (default: Empty,\n"
    "                            TIMEOUT, none, NO_RESPONSE, NoResponse, nothing,\n"
    "                            quiescence, delta)\n"
    "      --output-separator T  joins several outputs of one DOT step (default &)\n"
    "  -v, --verbose             say on standard error why an input changed nothing\n"
    "  -h, --help                print this help\n";

// An hour: more is surely a mistake.
constexpr uint64_t kMaxDelayMs = 3'600'000;

}  // namespace

int main(int argc, char** argv) try {
  // A 0 in place of the letter marks an option that has only a long name. The last field tells
  // whether the option takes a value.
  ToolCommandLine command_line({{'s', "seed", true},
                                {'i', "inputs", true},
                                {'o', "outputs", true},
                                {'d', "suspension", true},
                                {0, "reset-line", true},
                                {0, "delay", true},
                                {0, "io", true},
                                {'v', "verbose", false},
                                {'h', "help", false}});
  // A status means the run ends here, whether it went well or not. The code below reads words()[0]
  // without a check, so it relies on a MODEL word being there once this step is passed.
  if (std::optional<int> status =
          command_line.start(argc, argv, "model-play", kUsage, std::cout, std::cerr)) {
    return *status;
  }
  PlayerSettings settings;
  // The fallback is the field's own initial value, so a run without --seed keeps the default of
  // PlayerSettings.
  const std::optional<uint64_t> seed = command_line.number("seed", settings.seed);
  if (!seed) {
    std::cerr << "model-play: the seed must be a number\n" << kUsage;
    return 2;
  }
  settings.seed = *seed;
  if (auto suspension = command_line.value("suspension")) settings.suspension = *suspension;
  const std::optional<uint64_t> delay = command_line.number("delay", 0);
  // The limit itself is allowed: 3600000 passes, 3600001 ends with status 2, as does text that is
  // not a number.
  if (!delay || *delay > kMaxDelayMs) {
    std::cerr << "model-play: the delay must be a number of milliseconds up to " << kMaxDelayMs
              << "\n"
              << kUsage;
    return 2;
  }
  // The check above keeps the value at 3600000 or less, so narrowing it to 32 bits loses nothing.
  settings.delay_ms = static_cast<uint32_t>(*delay);
  settings.reset_line = command_line.value("reset-line");
  settings.verbose = command_line.given("verbose");

  const std::string& path = command_line.words()[0];
  // The loader gives either the model or a message. A model that cannot be read ends with status
  // 1, a wrong command line with 2.
  std::variant<LoadedModel, std::string> loaded =
      load_model_file(path, command_line.model_file_options());
  if (const std::string* error = std::get_if<std::string>(&loaded)) {
    std::cerr << *error << "\n";
    return 1;
  }
  const LoadedModel& model = std::get<LoadedModel>(loaded);
  // Warnings go to standard error because standard output carries the player's answers, which a
  // tester reads line by line.
  for (const std::string& warning : model.warnings) std::cerr << warning << "\n";
  std::string error;
  // The default gates depend on the model's format, so they can be settled only after the file has
  // been loaded.
  const auto gates = command_line.gates(model.format, error);
  if (!gates) {
    std::cerr << "model-play: " << error << "\n";
    return 2;
  }
  // Declared out here, not in the block below, because settings keeps a pointer to its content
  // that play_model still uses.
  std::optional<ModelSymbols> symbols;
  // Leaving out --io and giving "events" come to the same: symbols stays empty and
  // settings.symbols keeps its initial value.
  if (const std::optional<std::string> io = command_line.value("io"); io && *io != "events") {
    if (*io != "symbols") {
      std::cerr << "model-play: unknown io mode '" << *io << "': use events or symbols\n" << kUsage;
      return 2;
    }
    // The file is read a second time for its symbols, with the same options as before so that both
    // readings treat the labels alike.
    std::variant<ModelSymbols, std::string> read =
        load_model_symbols(path, command_line.model_file_options());
    if (const std::string* error = std::get_if<std::string>(&read)) {
      std::cerr << *error << "\n";
      return 1;
    }
    symbols = std::get<ModelSymbols>(std::move(read));
    // The address is taken after the assignment, once the optional holds a value. Do not reset or
    // reassign symbols from here on.
    settings.symbols = &*symbols;
  }
  const IoLts lts(model.model, gates->first, gates->second);
  return play_model(lts, settings, std::cin, std::cout, std::cerr);
} catch (const std::exception& error) {
  // What the input made too big for memory, reported by the libraries.
  std::cerr << "model-play: " << error.what() << "\n";
  return 1;
}
