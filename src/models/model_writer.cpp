#include "models/model_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/printable.h"

namespace {

// Escapes text for a double-quoted literal, in C++ or assembler; octal escapes
// (always three digits) cannot run into a following digit as hexadecimal ones
// would.
std::string literal(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7F || c == '?') {  // '?' so that no "??x" trigraph forms
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// One line of comment text: whatever the file name holds cannot end the comment.
std::string comment_safe(std::string_view text) {
  std::string out;
  for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  return out;
}

// The table file: the transition index, the transitions, the file index (when
// there is one), then the label texts, each followed by a NUL byte.
struct TableFile {
  std::vector<char> bytes;
  std::size_t transitions_offset = 0;
  std::size_t file_index_offset = 0;
  std::size_t label_text_offset = 0;
  std::vector<std::size_t> label_offsets;  // from the start of the label texts
};

TableFile table_file(const CompiledModel& model) {
  TableFile file;
  file.transitions_offset = model.first_transition.size() * sizeof(uint32_t);
  file.file_index_offset =
      file.transitions_offset + model.transitions.size() * sizeof(TableModelTransition);
  file.label_text_offset = file.file_index_offset + model.file_index.size() * sizeof(uint32_t);
  std::size_t text_size = 0;
  for (const std::string& label : model.labels) {
    file.label_offsets.push_back(text_size);
    text_size += label.size() + 1;
  }
  file.bytes.resize(file.label_text_offset + text_size);
  std::memcpy(file.bytes.data(), model.first_transition.data(), file.transitions_offset);
  if (!model.transitions.empty()) {
    std::memcpy(file.bytes.data() + file.transitions_offset, model.transitions.data(),
                file.file_index_offset - file.transitions_offset);
  }
  if (!model.file_index.empty()) {
    std::memcpy(file.bytes.data() + file.file_index_offset, model.file_index.data(),
                file.label_text_offset - file.file_index_offset);
  }
  char* text = file.bytes.data() + file.label_text_offset;
  for (std::size_t i = 0; i < model.labels.size(); ++i) {
    std::memcpy(text + file.label_offsets[i], model.labels[i].data(), model.labels[i].size());
  }
  return file;
}

// Everything the program needs of the model is data. The assembler copies the
// table file into read-only data with .incbin and writes the array of label
// pointers (which needs relocations, hence .data.rel.ro): a million-transition
// model costs the compiler next to nothing, where the same tables as C++
// initialisers would take minutes.
std::string assembly(const TableFile& file, const std::filesystem::path& tables) {
  // The path is escaped for the assembler's strings, and each line once more
  // for the C++ literal around it.
  const std::string incbin = ".incbin " + literal(std::filesystem::absolute(tables).string());
  std::string text;
  auto line = [&text](const std::string& directive) {
    text += "    " + literal(directive + "\n") + "\n";
  };
  auto global = [&line](const char* symbol) {
    line(std::string(".globl ") + symbol);
    line(std::string(".hidden ") + symbol);
    line(std::string(symbol) + ":");
  };
  line(".pushsection .rodata");
  line(".balign 4");
  global("primer_model_first_transition");
  line(incbin + ", 0, " + std::to_string(file.transitions_offset));
  global("primer_model_transitions");
  line(incbin + ", " + std::to_string(file.transitions_offset) + ", " +
       std::to_string(file.file_index_offset - file.transitions_offset));
  if (file.label_text_offset > file.file_index_offset) {
    global("primer_model_file_index");
    line(incbin + ", " + std::to_string(file.file_index_offset) + ", " +
         std::to_string(file.label_text_offset - file.file_index_offset));
  }
  line("primer_model_label_text:");
  line(incbin + ", " + std::to_string(file.label_text_offset) + ", " +
       std::to_string(file.bytes.size() - file.label_text_offset));
  line(".popsection");
  line(".pushsection .data.rel.ro, \"aw\"");
  line(".balign 8");
  global("primer_model_labels");
  for (std::size_t offset : file.label_offsets) {
    line(".dc.a primer_model_label_text+" + std::to_string(offset));
  }
  line(".dc.a 0");  // end mark
  line(".popsection");
  return text;
}

std::string generated_source(const CompiledModel& model, const TableFile& file,
                             const std::filesystem::path& tables, std::string_view origin) {
  std::string out;
  out += "// Model module generated by aut2model from " + comment_safe(origin) + "; do not edit.\n";
  out += "// " + std::to_string(model.state_count) + " states, " +
         std::to_string(model.transitions.size()) + " transitions, " +
         std::to_string(model.labels.size()) + " labels; the tables are in " +
         comment_safe(tables.filename().string()) + ".\n";
  out += "#include <cstdint>\n\n#include \"model/table_model.h\"\n\n";
  out += "#ifndef __ELF__\n#error \"the model's tables are embedded with .incbin into ELF ";
  out += "sections: build for an ELF target\"\n#endif\n\n";
  out += "static_assert(sizeof(TableModelTransition) == 8 && alignof(TableModelTransition) <= 4,\n";
  out += "              \"the table file was laid out for 8-byte transitions\");\n\n";
  out += "extern \"C\" const uint32_t primer_model_first_transition[];\n";
  out += "extern \"C\" const TableModelTransition primer_model_transitions[];\n";
  out += "extern \"C\" const char* const primer_model_labels[];\n";
  const bool indexed = !model.file_index.empty();
  if (indexed) out += "extern \"C\" const uint32_t primer_model_file_index[];\n";
  out += "\nasm(\n" + assembly(file, tables) + ");\n\n";
  out += "namespace {\n\n";
  out += "const TableModel kModel = {" + std::to_string(model.initial_state) + "u, " +
         std::to_string(model.state_count) +
         "u, primer_model_first_transition, primer_model_transitions, " +
         std::to_string(model.labels.size()) + "u, primer_model_labels" +
         (indexed ? ", primer_model_file_index" : "") + "};\n\n";
  out += "// Installs the table before main runs: the program itself knows no model.\n";
  out += "struct Installer {\n  Installer() { table_model_install(&kModel); }\n};\n";
  out += "const Installer kInstaller;\n\n}  // namespace\n";
  return out;
}

std::string system_error(const std::string& what, const std::filesystem::path& path) {
  return what + " " + escaped(path.string()) + ": " + std::strerror(errno);
}

// A generated file replaces a regular file or takes a free name, nothing else:
// renamed over a device, a pipe or a directory's entry it would do harm or fail
// halfway.
std::optional<std::string> check_destination(const std::filesystem::path& path) {
  struct stat existing;
  if (::stat(path.c_str(), &existing) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return system_error("cannot write", path);
  }
  if (S_ISREG(existing.st_mode)) return std::nullopt;
  return "will not write over " + escaped(path.string()) +
         (S_ISDIR(existing.st_mode) ? ": it is a directory" : ": it is not a regular file");
}

// A file written under a temporary name in the destination's folder, so that
// the final rename is atomic. Removed unless committed.
class PendingFile {
 public:
  explicit PendingFile(std::filesystem::path destination) : destination_(std::move(destination)) {}
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() {
    if (!temporary_.empty()) std::remove(temporary_.c_str());
  }

  std::optional<std::string> write(const char* data, std::size_t size) {
    std::string name = destination_.string() + ".XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0) return system_error("cannot create a file beside", destination_);
    temporary_ = name;
    // mkstemp makes the file private; the result is an ordinary build output.
    fchmod(fd, 0644);
    while (size > 0) {
      ssize_t written = ::write(fd, data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        std::string error = system_error("cannot write", temporary_);
        close(fd);
        return error;
      }
      data += written;
      size -= static_cast<std::size_t>(written);
    }
    if (close(fd) != 0) return system_error("cannot write", temporary_);
    return std::nullopt;
  }

  std::optional<std::string> commit() {
    if (std::rename(temporary_.c_str(), destination_.c_str()) != 0) {
      return system_error("cannot create", destination_);
    }
    temporary_.clear();
    return std::nullopt;
  }

  /// Removes the file committed last: what depends on it could not be written.
  void withdraw() { std::remove(destination_.c_str()); }

 private:
  std::filesystem::path destination_;
  std::string temporary_;
};

}  // namespace

CompiledModel build_model(const AutFile& file, std::vector<std::string> labels) {
  CompiledModel model;
  model.initial_state = file.header.initial_state;
  // The table holds the states up to the last one the file uses: a state
  // beyond it has no transition and none leads to it, so no test reaches it,
  // and a header that declares millions of states the file never names costs
  // nothing.
  uint32_t last_used = file.header.initial_state;
  for (const AutTransition& t : file.transitions)
    last_used = std::max({last_used, t.source, t.target});
  model.state_count = last_used + 1;
  model.labels = std::move(labels);
  // Counting sort by source state: stable, so file order survives per state.
  model.first_transition.assign(std::size_t{model.state_count} + 1, 0);
  for (const AutTransition& t : file.transitions) ++model.first_transition[t.source + 1];
  for (std::size_t s = 1; s < model.first_transition.size(); ++s) {
    model.first_transition[s] += model.first_transition[s - 1];
  }
  std::vector<uint32_t> next(model.first_transition.begin(), model.first_transition.end() - 1);
  model.transitions.resize(file.transitions.size());
  model.file_index.resize(file.transitions.size());
  bool moved = false;
  for (uint32_t place = 0; place < file.transitions.size(); ++place) {
    const AutTransition& t = file.transitions[place];
    uint32_t position = next[t.source]++;
    model.transitions[position] = TableModelTransition{t.label, t.target};
    model.file_index[position] = place;
    moved = moved || position != place;
  }
  if (!moved) model.file_index.clear();
  return model;
}

std::filesystem::path tables_path_for(const std::filesystem::path& source) {
  return std::filesystem::path(source).replace_extension(".tables");
}

std::optional<std::string> write_model(const CompiledModel& model,
                                       const std::filesystem::path& source,
                                       std::string_view origin) {
  const std::filesystem::path tables = tables_path_for(source);
  if (tables == source)
    return "the output file must not end in .tables: " + escaped(source.string());
  for (const std::filesystem::path& path : {tables, source}) {
    if (auto error = check_destination(path)) return error;
  }

  const TableFile file = table_file(model);
  const std::string text = generated_source(model, file, tables, origin);

  PendingFile tables_file(tables);
  PendingFile source_file(source);
  if (auto error = tables_file.write(file.bytes.data(), file.bytes.size())) return error;
  if (auto error = source_file.write(text.data(), text.size())) return error;
  // The tables first: a source is never left in place without the tables it
  // names. New tables without their source would be read with the old one's
  // offsets, so they go again if the source cannot follow.
  if (auto error = tables_file.commit()) return error;
  if (auto error = source_file.commit()) {
    tables_file.withdraw();
    return error;
  }
  return std::nullopt;
}
