// Output of the model compiler: a C++ source that defines the TableModel of an
// LTS file and installs it before main runs, and beside it a table file (the
// transition index, the transitions, their places in the LTS file when these
// differ from their positions, and the label texts) that the source
// embeds with the assembler's .incbin. Numbers are written in the byte order
// of the machine that runs the compiler, which is the machine that builds the
// model; the source needs an ELF target and a GNU-compatible assembler.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/table_model.h"
#include "models/aut_file.h"

struct CompiledModel {
  uint32_t initial_state = 0;
  /// The states up to the last one the file uses (the initial state, a
  /// transition's source or target): the header's count is only a claim.
  uint32_t state_count = 0;
  std::vector<uint32_t> first_transition;         // state_count + 1 entries
  std::vector<TableModelTransition> transitions;  // grouped by source state
  /// The place in the file of each transition of `transitions`; empty when
  /// the file lists them grouped by source state already.
  std::vector<uint32_t> file_index;
  std::vector<std::string> labels;  // event texts by label number
};

/// Groups the transitions by source state; within a state they keep file order,
/// which is the order the model passes them to the engine. Each keeps its place
/// in the file as its stable number (file_index) when grouping moved any.
CompiledModel build_model(const AutFile& file, std::vector<std::string> labels);

/// The table file that goes with a generated source: the same path with the
/// extension ".tables".
std::filesystem::path tables_path_for(const std::filesystem::path& source);

/// Writes the source and its table file. Both appear together or not at all:
/// each is written to a temporary file first and renamed into place, and only
/// over a regular file or a free name. origin is named in the source's first
/// line. Returns the reason on failure.
std::optional<std::string> write_model(const CompiledModel& model,
                                       const std::filesystem::path& source,
                                       std::string_view origin);
