#include "tools/aut2model.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>

#include "tools/aut_file.h"
#include "tools/event_label.h"
#include "tools/model_labels.h"
#include "tools/model_writer.h"
#include "tools/printable.h"

namespace {

// The event primer observes quiescence as when its -d option names none.
constexpr std::string_view kDefaultSuspensionEvent = "Delta";

constexpr const char* kUsage = "usage: aut2model [--hide GATE[,GATE...]] INPUT.aut OUTPUT.cpp\n";

struct Options {
  std::vector<std::string> hidden_gates;
  std::string input;
  std::string output;
};

// Adds the gates of one comma-separated list; empty items ("a,,b", a trailing
// comma, an empty list) are skipped, so an empty HIDE= hides nothing.
bool add_hidden_gates(std::string_view list, Options& options, std::ostream& err) {
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view gate = list.substr(0, comma);
    list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    while (!gate.empty() && gate.front() == ' ') gate.remove_prefix(1);
    while (!gate.empty() && gate.back() == ' ') gate.remove_suffix(1);
    if (gate.empty()) continue;
    if (!is_identifier(gate)) {
      err << "aut2model: --hide: " << printable(gate) << " is not a gate name\n";
      return false;
    }
    options.hidden_gates.emplace_back(gate);
  }
  return true;
}

// Returns the options, or the exit status when the run ends here.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::ostream& err,
                                     int& status) {
  Options options;
  std::vector<std::string> files;
  bool only_files = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (only_files || arg.empty() || arg[0] != '-' || arg == "-") {
      files.push_back(arg);
    } else if (arg == "--") {
      only_files = true;
    } else if (arg == "-h" || arg == "--help") {
      err << kUsage;
      status = 0;
      return std::nullopt;
    } else if (arg == "--hide" && i + 1 < args.size()) {
      if (!add_hidden_gates(args[++i], options, err)) return std::nullopt;
    } else if (arg.rfind("--hide=", 0) == 0) {
      if (!add_hidden_gates(std::string_view(arg).substr(7), options, err)) return std::nullopt;
    } else {
      err << "aut2model: unknown or incomplete option " << printable(arg) << "\n" << kUsage;
      status = 2;
      return std::nullopt;
    }
  }
  if (files.size() != 2) {
    err << kUsage;
    status = 2;
    return std::nullopt;
  }
  options.input = files[0];
  options.output = files[1];
  return options;
}

std::optional<std::string> read_whole_file(const std::string& path, std::ostream& err) {
  // stdio rather than a stream: a directory or an unreadable device must be
  // reported as what it is, not read as an empty file.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    err << "aut2model: cannot open " << escaped(path) << ": " << std::strerror(errno) << "\n";
    return std::nullopt;
  }
  std::string text;
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  bool failed = std::ferror(file) != 0;
  int error = errno;
  std::fclose(file);
  if (failed) {
    err << "aut2model: cannot read " << escaped(path) << ": " << std::strerror(error) << "\n";
    return std::nullopt;
  }
  return text;
}

// The generated files replace whatever is at their paths: never the input.
std::optional<std::string> overwrites_input(const Options& options) {
  struct stat input;
  if (::stat(options.input.c_str(), &input) != 0) return std::nullopt;  // reported on reading
  const std::filesystem::path source = options.output;
  for (const std::filesystem::path& output : {source, tables_path_for(source)}) {
    struct stat existing;
    if (::stat(output.c_str(), &existing) == 0 && existing.st_dev == input.st_dev &&
        existing.st_ino == input.st_ino) {
      return "will not write over " + escaped(output.string()) + ": it is the input file";
    }
  }
  return std::nullopt;
}

int compile(const Options& options, std::ostream& err) {
  if (std::optional<std::string> error = overwrites_input(options)) {
    err << "aut2model: " << *error << "\n";
    return 1;
  }
  std::optional<std::string> text = read_whole_file(options.input, err);
  if (!text) return 1;
  ModelLabels labels(options.hidden_gates);
  std::variant<AutFile, AutError> result =
      read_aut(*text, [&labels](std::string_view label, std::string& error) {
        return labels.intern(label, error);
      });
  if (const AutError* error = std::get_if<AutError>(&result)) {
    err << escaped(options.input) << ":" << error->line << ": error: " << error->message << "\n";
    return 1;
  }
  for (const std::string& gate : labels.unused_hidden_gates()) {
    err << escaped(options.input) << ": warning: hidden gate " << printable(gate)
        << " does not occur in the file\n";
  }
  for (const std::string& text : labels.texts()) {
    // The engine cannot tell the model's own event from the suspension event
    // of the same name; only the program's -d option can set them apart.
    if (same_name(text, kDefaultSuspensionEvent)) {
      err << escaped(options.input) << ": warning: label " << printable(text)
          << " is also primer's default suspension event: unless primer is started with -d "
             "naming another event, the model's steps on it are taken as quiescence\n";
    }
  }
  CompiledModel model = build_model(std::get<AutFile>(result), labels.texts());
  if (std::optional<std::string> error = write_model(model, options.output, options.input)) {
    err << "aut2model: " << *error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int run_aut2model(const std::vector<std::string>& args, std::ostream& err) {
  int status = 1;
  std::optional<Options> options = parse_options(args, err, status);
  if (!options) return status;
  try {
    return compile(*options, err);
  } catch (const std::bad_alloc&) {
    // A header may declare billions of states; the tables for them cannot be made.
    err << "aut2model: " << escaped(options->input) << ": out of memory while building the model\n";
    return 1;
  }
}
