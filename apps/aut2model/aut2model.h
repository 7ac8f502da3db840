// The model compiler: reads an LTS file in the Aldebaran format, or a Mealy
// machine in a DOT graph (lts/model_file.h), and writes the model module that
// makes primer test against it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

/// Runs the compiler with its command-line arguments (without the program
/// name): [--hide GATE[,GATE...]]... [--quiet-outputs LIST]
/// [--output-separator TEXT]... INPUT OUTPUT.cpp. Errors and warnings
/// go to err; returns the exit status (0 on success, 1 on any error, 2 on a
/// usage error). On an error no output file is created or changed.
int run_aut2model(const std::vector<std::string>& args, std::ostream& err);
