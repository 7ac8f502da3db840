// mutate: writes mutants of a model file, each with one change drawn from the
// seed (mutants/mutable_model.h), and tells how many inputs show each one
// (mutants/distinguish.h).
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "models/io_lts.h"
#include "models/model_file.h"
#include "models/tool_options.h"
#include "mutants/distinguish.h"
#include "mutants/mutable_model.h"
#include "mutants/mutation_draws.h"

namespace {

// The defaults named here are repeated in Settings and in the fallbacks of read_settings; keep the
// three in step.
constexpr const char* kUsage =
    "usage: mutate [options] MODEL\n"
    "\n"
    "Writes mutants of the model (an .aut file or a DOT Mealy machine), each with one\n"
    "change drawn from the seed, and prints for each what it changed and the fewest\n"
    "inputs that tell it from the model.\n"
    "\n"
    "options:\n"
    "  -s, --seed N            seed of the draws (default 1)\n"
    "  -n, --count K           how many distinct mutants (default 1)\n"
    "  -o, --output WHERE      a directory (made if missing), or a file name in which {n}\n"
    "                          stands for the mutant's number (default: the current\n"
    "                          directory, files MODEL.mutantN.EXT)\n"
    "  -k, --kinds LIST        output, target or both (default output,target)\n"
    "  -i, --inputs GATES      input gates of an LTS (a DOT model has In)\n"
    "      --outputs GATES     output gates of an LTS (a DOT model has Out)\n"
    "      --skip-equivalent   draw another mutant in place of one that no test can\n"
    "                          tell from the model\n"
    "      --search-limit N    pairs of superstates the search may visit (default\n"
    "                          1000000; 0: no search)\n"
    "      --hide GATES, --quiet-outputs LIST, --output-separator TEXT\n"
    "                          read the model as primer --model does\n"
    "  -h, --help              print this help\n";

// Returns the exit status for a wrong command line so that a caller can pass it on. read_settings
// ignores it, and main then returns 2 itself.
int usage_error(const std::string& message) {
  std::cerr << "mutate: " << message << "\n" << kUsage;
  return 2;
}

// Where mutant n goes.
class Destination {
 public:
  // Keeps the parts of the model's name that a folder destination needs: "models/coffee.dot" gives
  // "coffee" and ".dot". A name without an extension gets one from the format, so a DOT model
  // "coffee" yields "coffee.mutant1.dot".
  Destination(const std::string& where, const std::filesystem::path& model, ModelFormat format)
      : where_(where) {
    stem_ = model.stem().string();
    extension_ = model.extension().string();
    if (extension_.empty()) extension_ = format == ModelFormat::dot ? ".dot" : ".aut";
  }

  // Decides both how path() names a file and whether make_folder creates anything, so the two
  // cannot disagree on what -o means.
  bool is_pattern() const { return where_.find("{n}") != std::string::npos; }

  // With -o "out" and model "coffee.dot", mutant 3 goes to "out/coffee.mutant3.dot". With the
  // pattern "m{n}/a{n}.aut", mutant 12 goes to "m12/a12.aut": each {n} is replaced, and the
  // model's own name plays no part.
  std::filesystem::path path(std::size_t n) const {
    if (!is_pattern()) {
      return std::filesystem::path(where_) / (stem_ + ".mutant" + std::to_string(n) + extension_);
    }
    std::string name = where_;
    // The search goes on from where the number was put in. Digits cannot form a new "{n}", so the
    // loop ends.
    for (std::size_t at = name.find("{n}"); at != std::string::npos; at = name.find("{n}", at)) {
      name.replace(at, 3, std::to_string(n));
    }
    return name;
  }

 private:
  std::string where_;
  std::string stem_;
  std::string extension_;
};

// The text that follows the description of a mutant on its output line. An unknown verdict leaves
// the switch and takes the last return, so it is never shown as equivalent.
std::string verdict(const Distinction& distinction) {
  switch (distinction.verdict) {
    case Distinction::Verdict::told_apart:
      return "distinguishing inputs: " + std::to_string(distinction.inputs);
    case Distinction::Verdict::equivalent:
      return "equivalent";
    case Distinction::Verdict::unknown:
      break;
  }
  return "distinguishing inputs: unknown (search limit)";
}

// What the options ask for.
struct Settings {
  uint64_t seed = 1;
  uint64_t count = 1;
  uint64_t search_limit = 1000000;
  // Filled in the order of the --kinds list, and read_settings does not remove repeats. It is not
  // empty once read_settings has succeeded.
  std::vector<MutationKind> kinds;
  bool skip_equivalent = false;
};

// The options' values; none, with the message printed, when one is wrong.
std::optional<Settings> read_settings(const ToolCommandLine& command_line) {
  // An option left out gives the fallback; an empty result means that the value given is not a
  // number.
  const std::optional<uint64_t> seed = command_line.number("seed", 1);
  const std::optional<uint64_t> count = command_line.number("count", 1);
  const std::optional<uint64_t> limit = command_line.number("search-limit", 1000000);
  // Holds the first error found. The later checks are skipped once it is set, so the user sees one
  // message, not several.
  std::optional<std::string> error;
  if (!seed) error = "the seed must be a number";
  if (!error && (!count || *count == 0)) error = "the count must be a positive number";
  if (!error && !limit) error = "the search limit must be a number";
  Settings settings;
  const std::string kinds = command_line.value("kinds").value_or("output,target");
  for (const std::string& kind : comma_list(kinds)) {
    if (error) break;
    if (kind == "output") {
      settings.kinds.push_back(MutationKind::output);
    } else if (kind == "target") {
      settings.kinds.push_back(MutationKind::target);
    } else {
      error = "unknown kind of mutant '" + kind + "': use output or target";
    }
  }
  // No kind would draw no mutant at all: nothing written is no answer.
  if (!error && settings.kinds.empty())
    error = "--kinds '" + kinds + "' names no kind of mutant: use output, target or both";
  if (error) {
    usage_error(*error);
    return std::nullopt;
  }
  // These three hold values here, because an empty one has set error and returned above.
  settings.seed = *seed;
  settings.count = *count;
  settings.search_limit = *limit;
  settings.skip_equivalent = command_line.given("skip-equivalent");
  return settings;
}

// The model as read, and its LTS for telling mutants apart.
struct Original {
  // The model is the source of the mutants' text, while compiled is what each mutant is compared
  // with. Both gate lists serve for the original and for the mutants, so the two sides of a
  // comparison split events alike.
  MutableModel model;
  CompiledModel compiled;
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
};

// Reads the model; none, with the message printed and `status` set, when it
// cannot.
std::optional<Original> read_original(const ToolCommandLine& command_line, const std::string& path,
                                      int& status) {
  // Both alternatives are strings, so they can be told apart only by index: 0 is the file's text,
  // 1 the error message.
  std::variant<std::string, std::string> text = read_model_file(path);
  if (text.index() == 1) {
    std::cerr << std::get<1>(text) << "\n";
    status = 1;
    return std::nullopt;
  }
  std::string error;
  // The format is worked out from the path and text before the model is parsed, because
  // MutableModel::read needs the output gates.
  auto gates = command_line.gates(model_format(path, std::get<0>(text)), error);
  if (!gates) {
    std::cerr << "mutate: " << error << "\n";
    status = 2;
    return std::nullopt;
  }
  const ModelFileOptions& options = command_line.model_file_options();
  std::variant<MutableModel, std::string> read =
      MutableModel::read(path, std::get<0>(text), options, gates->second);
  if (const std::string* why = std::get_if<std::string>(&read)) {
    std::cerr << *why << "\n";
    status = 1;
    return std::nullopt;
  }
  MutableModel& model = std::get<MutableModel>(read);
  // Compiles the text that the MutableModel gives back, not the text of the file, so the original
  // is loaded from the same source as the mutants. If the loader refused that text, std::get would
  // throw and main would end with status 1.
  CompiledModel compiled =
      std::get<LoadedModel>(load_model_text(path, model.text(), options)).model;
  // The model refers to the content of `read` and is moved out only now, after its text has been
  // used above.
  return Original{std::move(model), std::move(compiled), std::move(gates->first),
                  std::move(gates->second)};
}

// Makes the folder the mutants go to, unless -o is a pattern; false, with the
// message printed, when it cannot.
bool make_folder(const Destination& destination, const std::string& where) {
  // The folders in a pattern are not created: they must exist, or opening the mutant's file fails
  // later.
  if (destination.is_pattern()) return true;
  std::error_code error;
  // A folder that already exists is no error here, so mutants can be added to an earlier run's
  // folder.
  std::filesystem::create_directories(where, error);
  if (!error) return true;
  std::cerr << "mutate: cannot make the folder " << where << ": " << error.message() << "\n";
  return false;
}

// Draws and writes the mutants, printing a line for each; the exit status.
int write_mutants(const Original& original, const std::string& path,
                  const ModelFileOptions& options, const Destination& destination,
                  const Settings& settings) {
  const MutableModel& model = original.model;
  // Built once and compared with each mutant in turn.
  const IoLts original_lts(original.compiled, original.inputs, original.outputs);
  MutationDraws draws(model, settings.seed, settings.kinds);
  std::size_t written = 0;
  std::size_t skipped = 0;
  std::size_t unreadable = 0;
  // Ends when enough mutants are written or the draws run out. Mutants left out do not count, so
  // with a count of 5 and 2 skipped, up to 7 are drawn and the files are still numbered 1 to 5.
  while (written < settings.count) {
    std::optional<Mutation> mutation = draws.next();
    if (!mutation) break;
    const std::string mutant = model.mutant_text(*mutation);
    // A change can leave the initial state without any step, which no program
    // reads: such a mutant is drawn again.
    std::variant<LoadedModel, std::string> loaded = load_model_text(path, mutant, options);
    if (std::holds_alternative<std::string>(loaded)) {
      ++unreadable;
      continue;
    }
    std::string found;
    // With a limit of 0 nothing is compared: the output line carries no verdict, and
    // --skip-equivalent leaves nothing out.
    if (settings.search_limit > 0) {
      const IoLts mutant_lts(std::get<LoadedModel>(loaded).model, original.inputs,
                             original.outputs);
      const Distinction distinction = distinguish(original_lts, mutant_lts, settings.search_limit);
      // Only a mutant found equivalent is left out. One whose search hit the limit is written,
      // with its verdict given as unknown.
      if (settings.skip_equivalent && distinction.verdict == Distinction::Verdict::equivalent) {
        ++skipped;
        continue;
      }
      found = "; " + verdict(distinction);
    }
    // The number is raised only here, past both `continue` statements, which keeps the file
    // numbers free of gaps.
    const std::filesystem::path target = destination.path(++written);
    std::error_code same;
    // Must come before the file is opened, since opening empties it. It compares the files
    // themselves, not their names, so a link to the model is caught too: with model "m1.aut" and
    // -o "m{n}.aut", mutant 1 is refused. A target that does not exist yet gives false, and the
    // error in `same` is ignored.
    if (std::filesystem::equivalent(target, path, same)) {
      std::cerr << "mutate: " << target.string() << " is the model itself: choose another -o\n";
      return 1;
    }
    // Binary mode writes the text as it is, without changing line ends on platforms that would.
    std::ofstream file(target, std::ios::binary);
    file << mutant;
    // Closing flushes what is still buffered, so the check below also sees a failure of the last
    // write, such as a full disk.
    file.close();
    if (!file) {
      std::cerr << "mutate: cannot write " << target.string() << ": " << std::strerror(errno)
                << "\n";
      return 1;
    }
    // Printed only once the file is complete, so each line on standard output names a mutant that
    // was written. Mutants written before an error stay on disk.
    std::cout << target.string() << ": " << model.describe(*mutation) << found << "\n";
  }
  if (skipped > 0) std::cerr << "mutate: " << skipped << " equivalent mutants left out\n";
  if (unreadable > 0) {
    std::cerr << "mutate: " << unreadable
              << " mutants left out: their initial state would have no step left\n";
  }
  // Too few mutants is a notice, not a failure: asking for 10 and getting 7 still ends with status
  // 0.
  if (written < settings.count) {
    std::cerr << "mutate: the model has only " << written << " such mutants"
              << (settings.skip_equivalent ? " that a test can tell apart" : "") << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) try {
  ToolCommandLine command_line({{'s', "seed", true},
                                {'n', "count", true},
                                {'o', "output", true},
                                {'k', "kinds", true},
                                {'i', "inputs", true},
                                {0, "outputs", true},
                                {0, "skip-equivalent", false},
                                {0, "search-limit", true},
                                {'h', "help", false}});
  if (std::optional<int> status =
          command_line.start(argc, argv, "mutate", kUsage, std::cout, std::cerr)) {
    return *status;
  }
  // read_settings has already printed the message and the usage text, so only the status is left
  // to give.
  const std::optional<Settings> settings = read_settings(command_line);
  if (!settings) return 2;
  const std::string& path = command_line.words()[0];
  int status = 0;
  // Set by read_original when it returns nothing: 1 for a model that cannot be read, 2 for wrong
  // gates.
  const std::optional<Original> original = read_original(command_line, path, status);
  if (!original) return status;
  // "." holds no {n}, so without -o the mutants get their default names in the current directory.
  const std::string where = command_line.value("output").value_or(".");
  const Destination destination(where, path, original->model.format());
  // Comes after the model has been read, so a wrong option or an unreadable model leaves no new
  // folder behind.
  if (!make_folder(destination, where)) return 1;
  return write_mutants(*original, path, command_line.model_file_options(), destination, *settings);
} catch (const std::exception& error) {
  // What the input made too big for memory, reported by the libraries.
  std::cerr << "mutate: " << error.what() << "\n";
  return 1;
}
