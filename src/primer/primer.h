// Entry point of primer and the life cycle of a run: options, engine set-up,
// the command loop, and the final answer.
#pragma once

/// Runs primer: reads the options, starts the engine on the linked model and
/// answers driver commands until C_QUIT or the end of input. Returns the exit
/// status: 0, or 1 after a usage error, when standard output could not be
/// written (reported on standard error; the run ends at the first command
/// whose answer was lost), or when memory ran short (reported on standard
/// error; the run ends there).
int primer_main(int argc, char** argv);
