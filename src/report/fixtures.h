// Test reports made up for the tests and the browser check: a failing and a
// passing test of a small drinks machine, and a test of a million steps on a
// model of 10^5 transitions. Deterministic: the same data on every call.
#pragma once

#include "report/report.h"

namespace report::fixtures {

/// Fails in run 37 of 37: the machine serves coffee where tea was paid for.
/// Some transitions are never taken; the trace was shrunk.
TestReport failing();

/// 250 runs of at most 20 steps that cover the whole model.
TestReport passing();

/// 10^6 steps: 9,999 passing runs of 50 steps and a last run of 500,050 steps
/// that fails, with its whole trace; a coverage sample after every step; a
/// model of 20,000 states and 10^5 transitions.
TestReport million_steps();

}  // namespace report::fixtures
