#include "aut2model.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <utility>

#include "base/printable.h"
#include "models/event_label.h"
#include "models/model_file.h"
#include "models/model_writer.h"
#include "models/tool_options.h"

namespace {

// The event primer observes quiescence as when its -d option names none.
constexpr std::string_view kDefaultSuspensionEvent = "Delta";

constexpr const char* kUsage =
    "usage: aut2model [--hide GATE[,GATE...]] [--quiet-outputs LIST] [--output-separator TEXT]\n"
    "                 INPUT.aut|INPUT.dot OUTPUT.cpp\n";

struct Options {
  ModelFileOptions file;  // --hide and the options for DOT files
  std::string input;
  std::string output;
};

// Returns the options, or the exit status when the run ends here.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::ostream& err,
                                     int& status) {
  ToolCommandLine command_line({{'h', "help", false}});
  if (const std::optional<std::string> error = command_line.parse(args)) {
    if (!command_line.bad_word().empty()) {
      err << "aut2model: unknown or incomplete option " << printable(command_line.bad_word())
          << "\n"
          << kUsage;
      status = 2;
    } else {
      // Empty items of --hide ("a,,b", a trailing comma, an empty list) are
      // skipped, so an empty HIDE= hides nothing; other items must be gates.
      err << "aut2model: " << *error << "\n";
    }
    return std::nullopt;
  }
  if (command_line.given("help")) {
    err << kUsage;
    status = 0;
    return std::nullopt;
  }
  if (command_line.words().size() != 2) {
    err << kUsage;
    status = 2;
    return std::nullopt;
  }
  Options options;
  options.file = command_line.model_file_options();
  options.input = command_line.words()[0];
  options.output = command_line.words()[1];
  return options;
}

std::optional<std::string> read_whole_file(const std::string& path, std::ostream& err) {
  // A directory is reported as what it is; a device or a pipe is refused
  // before it is read (it might never end).
  std::string why;
  std::FILE* file = open_model_stream(path, &why);
  if (file == nullptr) {
    const std::string open_failed = "cannot open the file: ";
    if (why.rfind(open_failed, 0) == 0) {
      err << "aut2model: cannot open " << escaped(path) << ": " << why.substr(open_failed.size())
          << "\n";
    } else {
      err << "aut2model: " << escaped(path) << ": " << why << "\n";
    }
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
  // An LTS file or a DOT Mealy machine, read as primer --model reads it.
  std::variant<LoadedModel, std::string> loaded =
      load_model_text(escaped(options.input), *text, options.file);
  if (const std::string* error = std::get_if<std::string>(&loaded)) {
    err << *error << "\n";
    return 1;
  }
  for (const std::string& warning : std::get<LoadedModel>(loaded).warnings) err << warning << "\n";
  const CompiledModel& model = std::get<LoadedModel>(loaded).model;
  for (const std::string& text : model.labels) {
    // The engine cannot tell the model's own event from the suspension event
    // of the same name; only the program's -d option can set them apart.
    if (same_name(text, kDefaultSuspensionEvent)) {
      err << escaped(options.input) << ": warning: label " << printable(text)
          << " is also primer's default suspension event: unless primer is started with -d "
             "naming another event, the model's steps on it are taken as quiescence\n";
    }
  }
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
