// What the model modules of this folder share. Compiled into each model
// library (a program links exactly one of them), it defines the graph
// operations that do not depend on the specification: life-cycle end, state
// equality and hashing over the published state size, the print formats, and
// label text through the scratch stream. Not for the engine: the engine sees
// only caesar/caesar_graph.h.
#pragma once

#include <cstddef>
#include <cstring>

#include "caesar/caesar_graph.h"

/// Allocation for label strings and iterator scratch pages (malloc). Tests
/// swap it for a failing one to reach the memory-shortage reports.
extern void* (*model_allocate)(std::size_t size);

// The numbered fatal reports, written on standard output.
extern const char MODEL_MESSAGE_188[];  // no memory for a label string
extern const char MODEL_MESSAGE_190[];  // no memory for iterator positions
extern const char MODEL_MESSAGE_191[];  // no memory for iterator successors

/// Writes the message and "     quit\n" on standard output, calls
/// CAESAR_TERMINATE(1) and ends the program with exit status 1.
[[noreturn]] void model_fatal(const char* message);

/// The kit's version check (2.3 only), then the scratch stream is opened. A
/// stream that cannot be opened ends the program with a report on stderr.
void model_init_graph();

/// The label format chosen with CAESAR_FORMAT_LABEL.
CAESAR_TYPE_NATURAL model_label_format();

/// CAESAR_INFORMATION_LABEL for the label number; hidden_gate is the hidden
/// gate's name for an internal label, null for a visible one.
CAESAR_TYPE_STRING model_information_label(CAESAR_TYPE_NATURAL number, char* hidden_gate);

/// The label number held in a label block.
inline CAESAR_TYPE_NATURAL model_label_number(CAESAR_TYPE_LABEL label) {
  CAESAR_TYPE_NATURAL number;
  std::memcpy(&number, label, sizeof number);
  return number;
}

/// Fills a label block: zero-filled, then the label number.
inline void model_set_label(CAESAR_TYPE_LABEL label, CAESAR_TYPE_NATURAL number) {
  std::memset(label, 0, CAESAR_HINT_SIZE_LABEL);
  std::memcpy(label, &number, sizeof number);
}
