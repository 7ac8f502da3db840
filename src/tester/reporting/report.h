// What the tester prints about a run: steps, the verdict, and on a failure the
// trace that led to it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tester/log/json_text.h"
#include "tester/log/settings.h"
#include "tester/log/step.h"
#include "tester/run/campaign.h"
#include "tester/run/test_loop.h"

namespace tester {

/// One step as a trace line: number, kind and event, e.g.
/// "     3  output      CHOC", with "  <- not allowed" after a rejected one and
/// "  <- malformed" after a malformed one (its text then in quotes, with escapes).
std::string format_step(const StepRecord& step);

/// The allowed outputs in words: "LIQ, CHOC" or "LIQ, quiescence (Delta)";
/// "nothing" when the list is empty.
/// "shrinking stopped after 1.5 s": shrinking ran out of its time.
std::string shrink_time_note(double seconds);

std::string format_allowed(const std::vector<AllowedOutput>& allowed);

/// Coverage in words: "transitions 1534/1546 (99.2%), states 188/188"; an
/// unknown total reads "?" and has no percentage.
std::string format_coverage(const CoverageCount& coverage);

/// The verdict: one PASS line with runs, steps and coverage, or a FAIL line
/// with the cause, the failing run's trace, what the specification allowed
/// there, and the runs, steps and coverage. After shrinking, the FAIL line
/// tells how many inputs the run had as found, and the trace is the shrunk run.
void print_outcome(std::ostream& out, const CampaignOutcome& outcome, const RunSettings& settings);

/// How fast the runs went: runs per second and what starting the
/// implementation cost.
void print_speed(std::ostream& out, const CampaignOutcome& outcome);

/// The outcome as one JSON object: verdict, seed, runs, steps, inputs,
/// coverage, and on a failure the failing run's trace (the shrunk run's, with a
/// "shrink" object, after shrinking).
/// The confirmation's numbers, for the summary and the log's "confirm" record.
Json confirm_to_json(const ConfirmNote& confirm);

Json summary_to_json(const std::string& verdict, const RunSettings& settings,
                     const CampaignOutcome& outcome);

/// The command line that repeats the run from its seed.
std::vector<std::string> repeat_command(const std::string& program, const RunSettings& settings);

/// The command line that replays the run from its log.
std::vector<std::string> replay_command(const std::string& program, const RunSettings& settings,
                                        const std::string& log);

}  // namespace tester
