// The two channels of every run: "in" carries all inputs, "out" all outputs and
// owns the suspension event. Channel terms are shared, so a channel named in a
// driver command is the very term built here, with its kind and its
// suspension event.
#pragma once

#include "terms/terms.h"

/// Builds "in" and "out" with their kinds and the three lists; later calls do nothing.
void setup_channels();
/// The input channel "in" (setup_channels first).
ut_channel chan_in();
/// The output channel "out".
ut_channel chan_out();
/// ("in", "out"): the list handed to the engine.
ut_channels all_channels();
/// ("in").
ut_channels channels_in();
/// ("out").
ut_channels channels_out();
/// The channel of exactly this name (letter case counts), or null when no
/// channel of the run has it.
ut_channel known_channel(const char* name);
