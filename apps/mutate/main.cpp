// mutate: writes mutants of a model file, each with one change drawn from the
// seed (mutants/mutable_model.h), and tells how many inputs show each one
// (mutants/distinguish.h).
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "models/io_lts.h"
#include "models/model_file.h"
#include "models/tool_options.h"
#include "mutants/distinguish.h"
#include "mutants/mutable_model.h"
#include "mutants/mutation_draws.h"

namespace {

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

int usage_error(const std::string& message) {
  std::cerr << "mutate: " << message << "\n" << kUsage;
  return 2;
}

// Where mutant n goes.
class Destination {
 public:
  Destination(const std::string& where, const std::filesystem::path& model, ModelFormat format)
      : where_(where) {
    stem_ = model.stem().string();
    extension_ = model.extension().string();
    if (extension_.empty()) extension_ = format == ModelFormat::dot ? ".dot" : ".aut";
  }

  bool is_pattern() const { return where_.find("{n}") != std::string::npos; }

  std::filesystem::path path(std::size_t n) const {
    if (!is_pattern()) {
      return std::filesystem::path(where_) / (stem_ + ".mutant" + std::to_string(n) + extension_);
    }
    std::string name = where_;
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
  const std::optional<uint64_t> seed = command_line.number("seed", 1);
  const std::optional<uint64_t> count = command_line.number("count", 1);
  const std::optional<uint64_t> limit = command_line.number("search-limit", 1000000);
  if (!seed) return usage_error("the seed must be a number");
  if (!count || *count == 0) return usage_error("the count must be a positive number");
  if (!limit) return usage_error("the search limit must be a number");
  std::vector<MutationKind> kinds;
  for (const std::string& kind :
       comma_list(command_line.value("kinds").value_or("output,target"))) {
    if (kind == "output") {
      kinds.push_back(MutationKind::output);
    } else if (kind == "target") {
      kinds.push_back(MutationKind::target);
    } else {
      return usage_error("unknown kind of mutant '" + kind + "': use output or target");
    }
  }
  const bool skip_equivalent = command_line.given("skip-equivalent");
  const ModelFileOptions& options = command_line.model_file_options();

  const std::string& path = command_line.words()[0];
  std::variant<std::string, std::string> text = read_model_file(path);
  if (text.index() == 1) {
    std::cerr << std::get<1>(text) << "\n";
    return 1;
  }
  std::string error;
  const auto gates = command_line.gates(model_format(path, std::get<0>(text)), error);
  if (!gates) {
    std::cerr << "mutate: " << error << "\n";
    return 2;
  }
  const std::vector<std::string>& input_gates = gates->first;
  const std::vector<std::string>& output_gates = gates->second;
  std::variant<MutableModel, std::string> read =
      MutableModel::read(path, std::get<0>(text), options, output_gates);
  if (const std::string* error = std::get_if<std::string>(&read)) {
    std::cerr << *error << "\n";
    return 1;
  }
  const MutableModel& model = std::get<MutableModel>(read);
  const CompiledModel original =
      std::get<LoadedModel>(load_model_text(path, model.text(), options)).model;
  const IoLts original_lts(original, input_gates, output_gates);

  const Destination destination(command_line.value("output").value_or("."), path, model.format());
  if (!destination.is_pattern()) {
    std::error_code error;
    std::filesystem::create_directories(command_line.value("output").value_or("."), error);
    if (error) {
      std::cerr << "mutate: cannot make the folder " << command_line.value("output").value_or(".")
                << ": " << error.message() << "\n";
      return 1;
    }
  }

  MutationDraws draws(model, *seed, kinds);
  std::size_t written = 0;
  std::size_t skipped = 0;
  std::size_t unreadable = 0;
  while (written < *count) {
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
    if (*limit > 0) {
      const IoLts mutant_lts(std::get<LoadedModel>(loaded).model, input_gates, output_gates);
      const Distinction distinction = distinguish(original_lts, mutant_lts, *limit);
      if (skip_equivalent && distinction.verdict == Distinction::Verdict::equivalent) {
        ++skipped;
        continue;
      }
      found = "; " + verdict(distinction);
    }
    const std::filesystem::path target = destination.path(++written);
    std::error_code same;
    if (std::filesystem::equivalent(target, path, same)) {
      std::cerr << "mutate: " << target.string() << " is the model itself: choose another -o\n";
      return 1;
    }
    std::ofstream file(target, std::ios::binary);
    file << mutant;
    file.close();
    if (!file) {
      std::cerr << "mutate: cannot write " << target.string() << ": " << std::strerror(errno)
                << "\n";
      return 1;
    }
    std::cout << target.string() << ": " << model.describe(*mutation) << found << "\n";
  }
  if (skipped > 0) std::cerr << "mutate: " << skipped << " equivalent mutants left out\n";
  if (unreadable > 0) {
    std::cerr << "mutate: " << unreadable
              << " mutants left out: their initial state would have no step left\n";
  }
  if (written < *count) {
    std::cerr << "mutate: the model has only " << written << " such mutants"
              << (skip_equivalent ? " that a test can tell apart" : "") << "\n";
  }
  return 0;
} catch (const std::exception& error) {
  // What the input made too big for memory, reported by the libraries.
  std::cerr << "mutate: " << error.what() << "\n";
  return 1;
}
