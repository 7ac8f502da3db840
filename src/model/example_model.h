// The compiled example specification: a Petri net with one sequential unit
// (unit 0), four places and eight transitions, all observable, on the gates
// "SHIL", "LIQ" and "CHOC". It implements every operation of
// caesar/caesar_graph.h, through which alone the engine reaches it.
//
// A state is one byte: bits 7..5 hold 1 + the place of unit 0 (0 = no place),
// bits 4..0 are 0; the start state is 0x20 (place 0). The label number of a
// transition is its transition number, and CAESAR_ITERATE_STATE passes the
// transitions of a state in increasing transition number:
//   place 0: 0 SHIL -> 3, 3 SHIL -> 2      place 2: 4 SHIL -> 1
//   place 1: 5 SHIL -> 1, 6 CHOC -> 0, 7 LIQ -> 0
//   place 3: 1 SHIL -> 3, 2 LIQ -> 0
// States print as "{<place>} " ("{-} " without a place) under the header line
// "\t marquage = {unite 0}\n".
#pragma once

#include "caesar/caesar_graph.h"

/// Number of labels (= transitions) of the net.
constexpr CAESAR_TYPE_NATURAL EXAMPLE_LABEL_COUNT = 8;

// Per-label tables, indexed by label number.

/// True for an observable label (all of them here).
extern const CAESAR_TYPE_BOOLEAN CAESAR_VISIBLE[EXAMPLE_LABEL_COUNT];
/// The gate name, which is also the whole label text (no label has offers).
extern const CAESAR_TYPE_STRING CAESAR_GATE[EXAMPLE_LABEL_COUNT];
/// The smallest label number with the same gate.
extern const CAESAR_TYPE_NATURAL CAESAR_UNIQUE_GATE[EXAMPLE_LABEL_COUNT];
/// The hidden gate of an internal label; null for visible ones (all here).
extern const CAESAR_TYPE_STRING CAESAR_HIDDEN_GATE[EXAMPLE_LABEL_COUNT];
/// Canonical number of the offer profile (0: no offers).
extern const CAESAR_TYPE_NATURAL CAESAR_UNIQUE_PROFILE[EXAMPLE_LABEL_COUNT];
/// Number of offers carried by the label.
extern const CAESAR_TYPE_NATURAL CAESAR_CARDINAL[EXAMPLE_LABEL_COUNT];
/// Rank of the gate, from 1: CHOC 1, LIQ 2, SHIL 3.
extern const CAESAR_TYPE_NATURAL CAESAR_RANK[EXAMPLE_LABEL_COUNT];
