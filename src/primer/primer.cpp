#include "primer/primer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "engine/engine.h"
#include "model/table_model.h"
#include "models/load_apart.h"
#include "models/model_file.h"
#include "primer/channels.h"
#include "primer/loop.h"
#include "primer/notes.h"
#include "primer/options.h"

namespace {

constexpr const char* def_delta_event_str = "Delta";
constexpr const char* def_strategy_str = "ioco";

void use_default_strategy() {
  if (!ut_set_strategy(def_strategy_str)) kc_assertionFailed(__FILE__, __LINE__);
}

void use_default_delta_event() {
  if (!ut_set_delta_event(chan_out(), def_delta_event_str)) kc_assertionFailed(__FILE__, __LINE__);
}

void set_detect_delta(ut_channels channels, bool detect) {
  for (ut_channels cell = channels; cell->prod_sel == sel_Consut_channels;
       cell = cell->ut_channels_1)
    Global_detect_delta(cell->ut_channel_1)->detect_delta = detect;
}

// Quiescence is observable on output channels under ioco and sim, nowhere
// under traces.
void set_quiescence_detection() {
  switch (ut_strategy_cur()->prod_sel) {
    case sel_UT_StrategyIoco:
    case sel_UT_StrategyLCSim:
      set_detect_delta(channels_out(), true);
      set_detect_delta(channels_in(), false);
      break;
    case sel_UT_StrategyTraces:
      set_detect_delta(all_channels(), false);
      break;
    default:
      KC_NO_DEFAULT("set_quiescence_detection");
  }
}

ut_gates gate_list(const std::optional<std::string>& text, const char* warning) {
  ut_gates gates = parse_gate_list(text ? text->c_str() : nullptr);
  if (length_ut_gates(gates) == 0) {
    std::fputs(warning, stdout);
    std::fflush(stdout);
  }
  return gates;
}

// The model file given with --model, for as long as the engine explores it.
std::unique_ptr<TableStorage> loaded_model;

// Reads the model file of --model, if any, before primer meets any name (see
// lts/load_apart.h): the model, or the error line to print once the options
// have been checked.
std::optional<std::variant<LoadedModel, std::string>> read_model(int argc, char** argv) {
  const Options options = read_long_options(argc, argv);
  if (!options.model) return std::nullopt;
  ModelFileOptions settings;
  for (const auto& [name, value] : options.model_options) {
    if (std::optional<std::string> error = apply_model_file_option(settings, name, value)) {
      return *error;
    }
  }
  return load_model_file_apart(*options.model, settings);
}

// Installs the model read in place of the linked model. A file that could not
// be read is one A_ERROR line, and the run ends before it starts.
bool install_model(std::variant<LoadedModel, std::string>& loaded, const char* program) {
  if (const std::string* error = std::get_if<std::string>(&loaded)) {
    std::printf("A_ERROR %s: %s\n", program, error->c_str());
    std::fflush(stdout);
    return false;
  }
  // Warnings are for the person who wrote the command, not for the driver.
  for (const std::string& warning : std::get<LoadedModel>(loaded).warnings) {
    std::fprintf(stderr, "%s: %s\n", program, warning.c_str());
  }
  loaded_model = std::make_unique<TableStorage>(std::move(std::get<LoadedModel>(loaded).model));
  table_model_install(&loaded_model->table());
  return true;
}

}  // namespace

namespace {

// The errno of the first failed write to standard output, if any.
class OutputError {
 public:
  void note(int error) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
  }
  void check() {
    if (std::ferror(stdout)) note(errno);
  }
  int error() const { return error_; }

 private:
  int error_ = 0;
};

// "A_QUIT", then the engine's tables go.
void finalize(OutputError& output) {
  put_answer(A_Quit());
  output.check();
  caesar_cleanup(nullptr, nullptr);
}

int run(int argc, char** argv, const char* program) {
  std::optional<std::variant<LoadedModel, std::string>> model = read_model(argc, argv);
  use_protocol_notes();

  setup_channels();
  use_default_strategy();
  use_default_delta_event();

  Options options = read_options(argc, argv, stdout);
  if (options.errflg != 0 || options.words_left) {
    std::printf(
        "A_ERROR usage: %s [-s seed] [-i inputgate1,gate2,..] [-o outputgate1,gate2,...] "
        "[-d delta-event] [-S strategy]\n",
        program);
    std::fflush(stdout);
    return 1;
  }

  if (model) {
    if (!install_model(*model, program)) return 1;
  } else if (!options.model_options.empty()) {
    std::printf("A_ERROR %s: --%s applies to a model file given with --model\n", program,
                options.model_options.front().first.c_str());
    std::fflush(stdout);
    return 1;
  }

  ut_gates igates = gate_list(options.istr, "A_WARNING input gate list is empty\n");
  ut_gates ogates = gate_list(options.ostr, "A_WARNING output gate list is empty\n");

  if (options.dstr && !ut_set_delta_event(chan_out(), options.dstr->c_str())) {
    std::printf("A_ERROR %s: can not parse delta-event: %s\n", program, options.dstr->c_str());
    std::printf("A_ERROR %s: using default delta-event: %s\n", program, def_delta_event_str);
    use_default_delta_event();
  }

  if (options.Sstr && !ut_set_strategy(options.Sstr->c_str())) {
    std::printf("A_ERROR %s: unknown strategy: %s\n", program, options.Sstr->c_str());
    std::printf("A_ERROR %s: using default strategy: %s\n", program, def_strategy_str);
    std::printf("A_ERROR %s: known strategies: %s\n", program, ut_all_strategy_representations());
    use_default_strategy();
  }

  set_quiescence_detection();
  ut_lotos_init(options.seed, igates, ogates, all_channels());

  OutputError output;
  output.check();  // the start-up lines
  if (int lost = main_loop(); lost != 0) output.note(lost);
  finalize(output);
  if (loaded_model) {
    // A later run in the same process (tests) starts from the linked model again.
    table_model_install(nullptr);
    loaded_model.reset();
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    output.note(errno);
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
                 std::strerror(output.error()));
    return 1;
  }
  return 0;
}

}  // namespace

int primer_main(int argc, char** argv) {
  const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "primer";
  try {
    return run(argc, argv, program);
  } catch (const std::exception& error) {
    // The libraries throw what the input made too big for memory; the answers
    // given so far stay in front of the report.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program, error.what());
    if (loaded_model) {
      table_model_install(nullptr);
      loaded_model.reset();
    }
    return 1;
  }
}
