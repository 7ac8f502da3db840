/*
 * Turns a model file, or text already in memory, into a compiled model with warnings, or into one
 * error line. A path is opened and checked, its whole content read, and the text then goes to one
 * of two loaders, chosen by name first and content second. Both loaders collect labels in a
 * ModelLabels while they read and finish in build_model; the DOT one first makes a Mealy machine
 * and unfolds it into an LTS. The Mealy entry point shares the reading but stops at the machine.
 * Failures travel back as the string alternative of a variant, so callers test that before using
 * the result.
 */
#include "models/model_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/printable.h"
#include "models/aut_file.h"
#include "models/dot_reader.h"
#include "models/event_label.h"
#include "models/mealy_lts.h"
#include "models/model_labels.h"

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The comparison goes through same_name, so "a.DOT" ends with ".dot". The size test comes first
// because substr would otherwise get a wrapped, huge start position.
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         same_name(text.substr(text.size() - suffix.size()), suffix);
}

// The first word after blanks and DOT comments.
std::string_view first_word(std::string_view text) {
  for (;;) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    // A UTF-8 byte order mark is not blank, so without this step a marked file would yield an
    // empty word and be taken for the Aldebaran format.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
      text.remove_prefix(3);
    } else if (text.substr(0, 2) == "//" || text.substr(0, 1) == "#") {
      // The newline is left in place and dropped as a blank on the next round. A comment without
      // one is the rest of the text.
      std::size_t end = text.find('\n');
      text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    } else if (text.substr(0, 2) == "/*") {
      std::size_t end = text.find("*/");
      // An unclosed comment takes everything, which leaves an empty word.
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 2);
    } else {
      break;
    }
  }
  // Only ASCII letters count, so "digraph{" gives "digraph", while "digraphs" stays whole and
  // matches no keyword. Text that starts with a digit or a quote gives an empty word.
  std::size_t end = 0;
  while (end < text.size() &&
         ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= 'A' && text[end] <= 'Z'))) {
    ++end;
  }
  return text.substr(0, end);
}

std::string error_line(std::string_view name, std::size_t line, std::string_view message) {
  return std::string(name) + ":" + std::to_string(line) + ": error: " + std::string(message);
}

// Must run after the reader has interned the labels; before that, a hidden gate could not yet have
// been seen in use.
void add_unused_gate_warnings(std::string_view name, const ModelLabels& labels,
                              LoadedModel& loaded) {
  for (const std::string& gate : labels.unused_hidden_gates()) {
    loaded.warnings.push_back(std::string(name) + ": warning: hidden gate " + printable(gate) +
                              " does not occur in the file");
  }
}

std::variant<LoadedModel, std::string> load_aut(std::string_view name, std::string_view text,
                                                const ModelFileOptions& options) {
  // The callback below holds a reference to this object and fills it during reading. It is
  // complete only once read_aut has returned, which is why the warnings and texts() come after the
  // error check.
  ModelLabels labels(options.hidden_gates);
  std::variant<AutFile, AutError> result =
      read_aut(text, [&labels](std::string_view label, std::string& error) {
        return labels.intern(label, error);
      });
  if (const AutError* error = std::get_if<AutError>(&result)) {
    return error_line(name, error->line, error->message);
  }
  LoadedModel loaded;
  loaded.format = ModelFormat::aut;
  add_unused_gate_warnings(name, labels, loaded);
  loaded.model = build_model(std::get<AutFile>(result), labels.texts());
  return loaded;
}

std::variant<LoadedModel, std::string> load_dot(std::string_view name, std::string_view text,
                                                const ModelFileOptions& options) {
  std::variant<DotGraph, DotError> graph = read_dot(text);
  if (const DotError* error = std::get_if<DotError>(&graph)) {
    return error_line(name, error->line, error->message);
  }
  // The graph is plain DOT syntax up to here; options.mealy now decides how edge labels split into
  // input and outputs. A fault at this stage still carries a line of the file.
  std::variant<MealyMachine, DotError> machine =
      read_mealy(std::get<DotGraph>(graph), options.mealy);
  if (const DotError* error = std::get_if<DotError>(&machine)) {
    return error_line(name, error->line, error->message);
  }
  ModelLabels labels(options.hidden_gates);
  // Labels come into being only here: an edge s0 -> s1 labelled "a/x" becomes "In !a" into an
  // added state and "Out !x" from there to s1. Hidden gates are therefore matched against such
  // labels, not against the text in the DOT file.
  std::variant<AutFile, DotError> lts = mealy_to_lts(
      std::get<MealyMachine>(machine), [&labels](std::string_view label, std::string& error) {
        return labels.intern(label, error);
      });
  if (const DotError* error = std::get_if<DotError>(&lts)) {
    return error_line(name, error->line, error->message);
  }
  LoadedModel loaded;
  loaded.format = ModelFormat::dot;
  add_unused_gate_warnings(name, labels, loaded);
  loaded.model = build_model(std::get<AutFile>(lts), labels.texts());
  return loaded;
}

}  // namespace

std::vector<std::string> comma_list(std::string_view list) {
  std::vector<std::string> items;
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view item = trim(list.substr(0, comma));
    // Without a comma the whole rest was the item, so all of it is removed. Using comma + 1 there
    // would wrap npos to 0, remove nothing and loop forever.
    list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    if (!item.empty()) items.emplace_back(item);
  }
  return items;
}

std::optional<std::string> apply_model_file_option(ModelFileOptions& options, std::string_view name,
                                                   std::string_view value) {
  if (name == "hide") {
    // Gates are checked and added one by one, so those before a bad one are already in options
    // when the error returns: "a,2x" adds "a".
    for (const std::string& gate : comma_list(value)) {
      if (!is_identifier(gate)) return "--hide: " + printable(gate) + " is not a gate name";
      options.hidden_gates.emplace_back(gate);
    }
    return std::nullopt;
  }
  if (name == "quiet-outputs") {
    // Replaces the list instead of adding to it, so an empty value leaves no output quiet.
    options.mealy.quiet_outputs = comma_list(value);
    return std::nullopt;
  }
  if (name == "output-separator") {
    if (value.empty()) return "--output-separator: the separator may not be empty";
    // Only the first separator drops the defaults; the flag keeps later ones from dropping it in
    // turn, so "__" and then "+" leaves both. An empty value is refused before this, with the
    // defaults still in place.
    if (!options.separators_given) options.mealy.output_separators.clear();
    options.separators_given = true;
    options.mealy.output_separators.emplace_back(value);
    return std::nullopt;
  }
  return "unknown option --" + std::string(name);
}

ModelFormat model_format(std::string_view path, std::string_view text) {
  // The name outranks the content: a .dot file that starts with "des" still goes to the DOT
  // reader. There is no such test for .aut, so a file of that name starting with "digraph" is read
  // as DOT.
  if (ends_with(path, ".dot") || ends_with(path, ".gv")) return ModelFormat::dot;
  std::string_view word = first_word(text);
  for (std::string_view keyword : {"digraph", "graph", "strict"}) {
    if (same_name(word, keyword)) return ModelFormat::dot;
  }
  return ModelFormat::aut;
}

std::variant<LoadedModel, std::string> load_model_text(std::string_view name, std::string_view text,
                                                       const ModelFileOptions& options) {
  // Covers both loaders, so running out of memory while parsing or building reaches the caller as
  // an ordinary error line.
  try {
    return model_format(name, text) == ModelFormat::dot ? load_dot(name, text, options)
                                                        : load_aut(name, text, options);
  } catch (const std::bad_alloc&) {
    return std::string(name) + ": error: out of memory while reading the model";
  }
}

std::FILE* open_model_stream(const std::string& path, std::string* why) {
  // Opened without waiting: a named pipe would otherwise block the open until
  // some writer came, which may be never.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = std::string("cannot open the file: ") + std::strerror(errno);
    return nullptr;
  }
  struct stat status;
  // Asks about the open descriptor, not the path, so the answer concerns the very file that will
  // be read. If fstat fails, the check is skipped and reading goes on.
  if (fstat(fd, &status) == 0) {
    // Regular files and directories give nullptr and pass; a directory then fails at the first
    // read with its own message.
    const char* kind = S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "a device"
                       : S_ISFIFO(status.st_mode)                         ? "a pipe"
                       : S_ISSOCK(status.st_mode)                         ? "a socket"
                                                                          : nullptr;
    if (kind != nullptr) {
      // /dev/zero would never end, a terminal or a pipe would wait for typing.
      close(fd);
      *why = std::string("cannot read the file: it is ") + kind + ", not a model file";
      return nullptr;
    }
  }
  // O_NONBLOCK was needed for the open alone; the reads that follow should use ordinary blocking
  // mode.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // stdio rather than a stream: a directory must be reported as what it is,
  // not read as an empty file.
  std::FILE* file = fdopen(fd, "rb");
  // On success the stream owns fd and fclose will close it; on failure fd still belongs to this
  // function. The message is built before close, which may change errno.
  if (file == nullptr) {
    *why = std::string("cannot open the file: ") + std::strerror(errno);
    close(fd);
  }
  return file;
}

// Both alternatives are the same type, so they can be told apart only by index: 0 is the content,
// 1 the error line. std::get<std::string> would not compile here.
std::variant<std::string, std::string> read_model_file(const std::string& path) {
  using Result = std::variant<std::string, std::string>;
  auto failure = [&path](const std::string& what) {
    return Result(std::in_place_index<1>, path + ": error: " + what);
  };
  std::string why;
  std::FILE* file = open_model_stream(path, &why);
  if (file == nullptr) return failure(why);
  struct stat status;
  const bool known = fstat(fileno(file), &status) == 0;
  std::string text;
  char buffer[1 << 16];
  std::size_t got;
  bool too_large = false;
  try {
    // A regular file is read straight into place; then, as for pipes, until
    // the end, in case it grew.
    if (known && S_ISREG(status.st_mode) &&
        static_cast<uint64_t>(status.st_size) <= kMaxModelFileBytes) {
      text.resize(static_cast<std::size_t>(status.st_size));
      // The second resize cuts the text to what was really read, in case the file shrank or the
      // read failed.
      text.resize(std::fread(text.data(), 1, text.size(), file));
    }
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
      // Tested before appending, so text never grows past the limit: exactly kMaxModelFileBytes is
      // accepted, one byte more is not. This also stops a file whose size was unknown or already
      // too large above.
      if (text.size() + got > kMaxModelFileBytes) {
        too_large = true;
        break;
      }
      text.append(buffer, got);
    }
  } catch (const std::bad_alloc&) {
    // Nothing closes the stream automatically, so this early return has to.
    std::fclose(file);
    return failure("out of memory while reading the file");
  }
  // Both values are taken before fclose, which ends the stream and may overwrite errno.
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (too_large) {
    return failure("the file is larger than " + std::to_string(kMaxModelFileBytes >> 20) +
                   " MiB: too large for a model");
  }
  if (failed) return failure(std::string("cannot read the file: ") + std::strerror(error));
  return Result(std::in_place_index<0>, std::move(text));
}

std::variant<LoadedModel, std::string> load_model_file(const std::string& path,
                                                       const ModelFileOptions& options) {
  std::variant<std::string, std::string> text = read_model_file(path);
  // The error already names the path and is passed on unchanged.
  if (text.index() == 1) return std::get<1>(text);
  return load_model_text(path, std::get<0>(text), options);
}

std::variant<MealyMachine, std::string> load_mealy_file(const std::string& path,
                                                        const ModelFileOptions& options) {
  using Result = std::variant<MealyMachine, std::string>;
  std::variant<std::string, std::string> text = read_model_file(path);
  if (text.index() == 1) return Result(std::in_place_index<1>, std::get<1>(text));
  const std::string& content = std::get<0>(text);
  // The choice concerns the file as a whole, so this message has no line number, unlike the reader
  // faults below.
  if (model_format(path, content) != ModelFormat::dot)
    return Result(std::in_place_index<1>, path + ": error: not a DOT graph of a Mealy machine");
  std::variant<DotGraph, DotError> graph = read_dot(content);
  if (const DotError* error = std::get_if<DotError>(&graph))
    return Result(std::in_place_index<1>, error_line(path, error->line, error->message));
  std::variant<MealyMachine, DotError> machine =
      read_mealy(std::get<DotGraph>(graph), options.mealy);
  if (const DotError* error = std::get_if<DotError>(&machine))
    return Result(std::in_place_index<1>, error_line(path, error->line, error->message));
  return Result(std::in_place_index<0>, std::move(std::get<MealyMachine>(machine)));
}

// The table holds raw pointers into model_ and labels_, so both must be complete and stay
// unchanged afterwards; this is also why copying is deleted. The c_str() pointers are taken from
// model_, not from the parameter, which has been moved from.
TableStorage::TableStorage(CompiledModel model) : model_(std::move(model)) {
  labels_.reserve(model_.labels.size());
  for (const std::string& label : model_.labels) labels_.push_back(label.c_str());
  table_ =
      TableModel{model_.initial_state, model_.state_count, model_.first_transition.data(),
                 model_.transitions.data(), static_cast<uint32_t>(labels_.size()), labels_.data(),
                 // The places in the file, when grouping moved transitions.
                 model_.file_index.empty() ? nullptr : model_.file_index.data()};
}
