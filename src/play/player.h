// The model player: a model played as an implementation under test, over
// lines of text as tester expects them. It reads one input event per line and
// writes one output event per line; when it can say nothing more until its
// next input it writes the suspension event's text ("Delta"), once per
// quiescence.
//
// It keeps the superstate as primer does and makes every choice a run of the
// model may make: after each input (and at the start) it draws among the
// outputs the superstate allows, and quiescence if some state may be
// quiescent, until it draws quiescence. Draws come from one generator seeded
// from the seed, so a seed repeats a run. Played against primer on the same
// model it therefore never leaves what the model allows.
//
// An input line that is no input of the model, or that no state of the
// superstate accepts, changes nothing (the player stays quiescent and says so
// again); the reset line, when set, returns to the initial state. A delay makes
// it as slow as a device or a server: it waits that long after each line it
// reads before it answers.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "models/io_lts.h"
#include "models/model_symbols.h"

struct PlayerSettings {
  uint64_t seed = 1;
  std::string suspension = "Delta";       // the line that announces quiescence
  std::optional<std::string> reset_line;  // returns to the initial state
  bool verbose = false;                   // say on err why an input changed nothing
  uint32_t delay_ms = 0;                  // waited after each line read, before the answer
  // Set: it speaks the model's own symbols (--io symbols) instead of event texts.
  const ModelSymbols* symbols = nullptr;
};

/// Plays until the input ends. Returns 0.
int play_model(const IoLts& model, const PlayerSettings& settings, std::istream& in,
               std::ostream& out, std::ostream& err);
