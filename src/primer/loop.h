// The command loop: one command at a time from the reader, one engine
// operation, one answer on standard output, flushed before the next command is
// read.
#pragma once

#include "terms/terms.h"

/// Handles commands until finished() is true (a quit command or the end of input).
void main_loop();

/// Writes the answer's lines on standard output and flushes it.
void put_answer(main_answer answer);
