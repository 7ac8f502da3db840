// What the tester prints about a run: steps, the verdict, and on a failure the
// trace that led to it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tester/settings.h"
#include "tester/step.h"
#include "tester/test_loop.h"

namespace tester {

/// One step as a trace line: number, kind and event, e.g.
/// "     3  output      CHOC", with "  <- not allowed" after a rejected one and
/// "  <- malformed" after a malformed one (its text then in quotes, with escapes).
std::string format_step(const StepRecord& step);

/// The allowed outputs in words: "LIQ, CHOC" or "LIQ, quiescence (Delta)";
/// "nothing" when the list is empty.
std::string format_allowed(const std::vector<AllowedOutput>& allowed);

/// The verdict: one PASS line, or a FAIL line with the cause, the whole trace
/// up to the failure, and what the specification allowed there.
void print_outcome(std::ostream& out, const RunOutcome& outcome, const RunSettings& settings);

/// The command line that repeats the run from its seed.
std::vector<std::string> repeat_command(const std::string& program, const RunSettings& settings);

/// The command line that replays the run from its log.
std::vector<std::string> replay_command(const std::string& program, const RunSettings& settings,
                                        const std::string& log);

}  // namespace tester
