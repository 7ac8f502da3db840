// Copies of model states: a state is CAESAR_HINT_SIZE_STATE opaque bytes that
// the engine moves with a plain byte copy.
#pragma once

#include <cstring>

#include "caesar/caesar_graph.h"

/// Copies the bytes of one model state. States of the usual sizes take a load
/// and a store; a call of memcpy with the size known only at run time would
/// cost more than the rest of a table search.
inline void copy_state_bytes(void* to, const void* from) {
  switch (CAESAR_HINT_SIZE_STATE) {
    case 1:
      std::memcpy(to, from, 1);
      break;
    case 2:
      std::memcpy(to, from, 2);
      break;
    case 4:
      std::memcpy(to, from, 4);
      break;
    case 8:
      std::memcpy(to, from, 8);
      break;
    default:
      std::memcpy(to, from, CAESAR_HINT_SIZE_STATE);
  }
}
