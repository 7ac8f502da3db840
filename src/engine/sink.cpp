// The engine's notes go to the sink the program installed, or nowhere.
#include "engine/sink.h"

#include <string>

#include "engine/engine.h"
#include "engine/engine_internal.h"

namespace {

// Stands in when no sink is installed, so that callers of engine_sink() always get a usable
// reference and need no null test.
class SilentSink final : public EngineSink {
 public:
  void seed_chosen(int) override {}
  void successors_to_draw(int) override {}
  void successor_drawn(int) override {}
  void sink_states(int) override {}
  void unknown_channel(const char*) override {}
  void unparsable_delta_event(const char*) override {}
  void missing_delta_event() override {}
  void internal_error(const char*) override {}
};

SilentSink silent;
// Not owned: installing another sink does not delete the previous one.
EngineSink* installed = nullptr;

}  // namespace

void engine_set_sink(EngineSink* sink) {
  installed = sink;
}

EngineSink& engine_sink() {
  return installed != nullptr ? *installed : silent;
}

// Does not return, since ut_fatal exits; take_state and choose_channel rely on this to end without
// a result. The text passed to the sink lives only during the call.
void engine_internal_error(const char* what, int value, const char* message) {
  engine_sink().internal_error((std::string(what) + " " + std::to_string(value)).c_str());
  ut_fatal(message);
}
