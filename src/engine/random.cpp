// The engine's one source of randomness. A run must be reproducible from its
// seed and its commands on every platform, so the generator is fixed here
// instead of taken from the C library: a 32-bit linear congruential generator
// yielding 15-bit numbers.
#include <cstdint>
#include <cstdio>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/sink.h"

namespace {

/// The next number of the generator, 0..32767.
int draw() {
  uint32_t& next = engine_state().random.next;
  next = next * 1103515245u + 12345u;
  return static_cast<int>((next >> 16) & 0x7FFF);
}

}  // namespace

void seed_random(int seed) {
  engine_state().random.next = static_cast<uint32_t>(seed);
}

int get_random(int n) {
  double r = draw();
  return static_cast<int>(n * (r / 32768.0)) + 1;
}

ut_channel choose_channel(ut_channels list) {
  // Drawn even for a single channel: the number of draws is part of what a
  // seed reproduces.
  int k = get_random(length_ut_channels(list));
  int position = 1;
  for (ut_channels cell = list; cell->prod_sel == sel_Consut_channels; cell = cell->ut_channels_1) {
    if (position == k) return cell->ut_channel_1;
    position++;
  }
  engine_internal_error("choose_channel reached end-of list with value", position,
                        "assertion failed: choose_channel reached end-of-list");
}
