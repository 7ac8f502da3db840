// The command loop: one command at a time from the reader, one engine
// operation, one answer on standard output, flushed before the next command is
// read.
#pragma once

#include "terms/terms.h"

/// Handles commands until a quit command or the end of input; returns 0, or
/// the errno of an answer that could not be written (the loop ends there).
int main_loop();

/// Writes the answer's lines on standard output and flushes it.
void put_answer(main_answer answer);
