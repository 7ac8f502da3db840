// Reading a model file in a child process. Reading labels parses them as
// events, and parsing keeps every name it meets, in the spelling it met first,
// for the life of the process: primer prints names in that spelling. A model
// read in primer's own process would fix spellings that the driver's commands
// decide in a compiled program. Read apart, in a child forked before primer
// has met any name, the model's labels come out exactly as the model compiler
// (a process of its own) writes them, and primer's names stay untouched.
#pragma once

#include <string>
#include <variant>

#include "models/model_file.h"

/// load_model_file in a child process: the model, or the error line. A child
/// that cannot be started or ends without an answer is an error line too.
std::variant<LoadedModel, std::string> load_model_file_apart(const std::string& path,
                                                             const ModelFileOptions& options);
