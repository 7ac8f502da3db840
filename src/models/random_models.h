// Random models and random driver sessions, for the tests that compare primer
// --model with the program that `make model` compiles from the same file.
//
// A random LTS mixes what the model compiler reads: inputs and outputs with
// offers, several spellings of one event, the function form, internal steps
// ("i", "tau"), a gate meant to be hidden (H), a gate declared nowhere (U),
// nondeterminism, sink states and unreachable ones. A random Mealy machine
// has outputs that mean "no response", several outputs of one step, layered
// and odd symbols, and an initial marker. A session is a list of driver
// commands that mostly follow the model: the generator keeps the superstate
// and gives inputs and outputs it allows, some others, and some nonsense.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/io_lts.h"

/// An LTS in the Aldebaran format; inputs on gate "in", outputs on "out".
std::string random_aut(uint64_t seed);

/// A Mealy machine in a DOT graph.
std::string random_dot(uint64_t seed);

/// Driver commands, one per line, for the model, ending with C_QUIT.
std::string random_session(uint64_t seed, const IoLts& model, std::size_t commands);
