// What the engine has to say while it works, besides the results it returns:
// the seed it chose, the draws of "sim", sink states, events on no declared
// channel, suspension events it cannot use, and internal errors. The program
// that runs the engine decides how to show them (primer writes them as lines
// of its protocol); without a sink the engine says nothing.
#pragma once

class EngineSink {
 public:
  virtual ~EngineSink() = default;

  /// The seed drawn from the clock when none was given.
  virtual void seed_chosen(int seed) = 0;
  /// "sim" draws one of this many successors of an event...
  virtual void successors_to_draw(int count) = 0;
  /// ...and takes the one at this place (from 1).
  virtual void successor_drawn(int place) = 0;
  /// The last expansion met this many states without transitions.
  virtual void sink_states(int count) = 0;
  /// An event's gate is declared neither as input nor as output.
  virtual void unknown_channel(const char* event_text) = 0;
  /// The text of a suspension event does not parse as an event.
  virtual void unparsable_delta_event(const char* text) = 0;
  /// A channel's suspension event was asked for, and it has none.
  virtual void missing_delta_event() = 0;
  /// An internal invariant failed; the engine stops the program right after.
  virtual void internal_error(const char* message) = 0;
};

/// Makes the sink receive the engine's notes (null: the engine says nothing).
/// The caller keeps the sink alive while it is installed.
void engine_set_sink(EngineSink* sink);
/// The installed sink, or one that ignores everything.
EngineSink& engine_sink();
