#include "primer/notes.h"

#include <cstdio>

#include "engine/sink.h"

namespace {

// Warnings and errors that can come in the middle of a command are flushed at
// once, so that they reach the driver even if the command never answers; the
// debug lines and the sink-state warning go out with the next answer.
class ProtocolNotes final : public EngineSink {
 public:
  void seed_chosen(int seed) override { std::printf("A_DEBUG The seed chosen is %d\n", seed); }
  void successors_to_draw(int count) override {
    std::printf("A_DEBUG The number of new states is %d\n", count);
  }
  void successor_drawn(int place) override {
    std::printf("A_DEBUG We randomly choose state %d\n", place);
  }
  void sink_states(int count) override {
    std::printf("A_WARNING <expansion encountered %d sink states>\n", count);
  }
  void unknown_channel(const char* event_text) override {
    std::printf("A_WARNING UnknownChannel: %s\n", event_text);
    std::fflush(stdout);
  }
  void unparsable_delta_event(const char* text) override {
    std::printf("A_ERROR could not parse delta-event: \"%s\"\n", text);
    std::fflush(stdout);
  }
  void missing_delta_event() override {
    std::fputs("A_WARNING (internal error?) no representation for delta-event for channel\n",
               stdout);
    std::fflush(stdout);
  }
  void internal_error(const char* message) override {
    std::printf("A_ERROR <Internal Error: %s>\n", message);
    std::fflush(stdout);
  }
};

ProtocolNotes notes;

}  // namespace

void use_protocol_notes() {
  engine_set_sink(&notes);
}
