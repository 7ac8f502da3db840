// Model files as every program reads them: an LTS in the Aldebaran format
// (tools/aut_file.h) or a Mealy machine in a DOT graph (learned/), made into
// the transition table that primer explores (tools/model_writer.h). The model
// compiler, primer --model, the model player and the mutant maker all read
// through here, so one file means one model everywhere.
//
// Which reader: DOT for a file named *.dot or *.gv, or whose first word (after
// blanks and comments) is "digraph", "graph" or "strict"; the Aldebaran format
// otherwise.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/table_model.h"
#include "models/mealy.h"
#include "models/model_writer.h"

enum class ModelFormat { aut, dot };

struct ModelFileOptions {
  /// Labels on these gates become internal steps (letter case ignored).
  std::vector<std::string> hidden_gates;
  /// How a DOT graph is read as a Mealy machine.
  MealyOptions mealy;
  /// True once --output-separator replaced the default separators.
  bool separators_given = false;
};

/// The options, without their leading "--", that set ModelFileOptions; each
/// takes a value: --hide GATE[,GATE...] (adds gates), --quiet-outputs
/// LIST (the outputs that mean "no response", comma-separated, replacing the
/// default list), --output-separator TEXT (joins outputs; the first replaces
/// the default '&', later ones add).
inline constexpr std::array<std::string_view, 3> kModelFileOptionNames = {"hide", "quiet-outputs",
                                                                          "output-separator"};

/// The items of a comma-separated list, blanks around them dropped, empty ones
/// left out: "a, ,b," is a and b.
std::vector<std::string> comma_list(std::string_view list);

/// Applies one of kModelFileOptionNames; returns the reason for a bad value.
std::optional<std::string> apply_model_file_option(ModelFileOptions& options, std::string_view name,
                                                   std::string_view value);

/// The reader for a file of that name and content.
ModelFormat model_format(std::string_view path, std::string_view text);

struct LoadedModel {
  ModelFormat format = ModelFormat::aut;
  CompiledModel model;
  std::vector<std::string> warnings;  // whole lines, "NAME: warning: ..."
};

/// Reads a model held in memory; name stands for the file in messages. On a
/// fault: one line "NAME:LINE: error: WHAT".
std::variant<LoadedModel, std::string> load_model_text(std::string_view name, std::string_view text,
                                                       const ModelFileOptions& options);

/// The largest model file read.
inline constexpr std::size_t kMaxModelFileBytes = std::size_t{1} << 30;

/// The file opened for reading, or nullptr and in `why` what keeps it from
/// being read ("cannot open the file: ...", or "cannot read the file: it is a
/// device/pipe/socket, not a model file"). Never waits for a pipe's writer.
std::FILE* open_model_stream(const std::string& path, std::string* why);

/// The whole content of a file, or one line "PATH: error: WHAT" (missing,
/// unreadable, a directory or device, larger than kMaxModelFileBytes).
std::variant<std::string, std::string> read_model_file(const std::string& path);

/// read_model_file, then load_model_text.
std::variant<LoadedModel, std::string> load_model_file(const std::string& path,
                                                       const ModelFileOptions& options);

/// The Mealy machine of a DOT model file as load_model_file reads it, or one
/// line "PATH[:LINE]: error: WHAT" (also for a file in the Aldebaran format).
std::variant<MealyMachine, std::string> load_mealy_file(const std::string& path,
                                                        const ModelFileOptions& options);

/// A compiled model and the TableModel that refers into it, for
/// table_model_install: the storage must outlive the installation.
class TableStorage {
 public:
  explicit TableStorage(CompiledModel model);
  TableStorage(const TableStorage&) = delete;
  TableStorage& operator=(const TableStorage&) = delete;

  const TableModel& table() const { return table_; }
  const CompiledModel& model() const { return model_; }

 private:
  CompiledModel model_;
  std::vector<const char*> labels_;
  TableModel table_;
};
