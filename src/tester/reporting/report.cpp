/*
 * Puts a test's outcome into words, JSON and command lines. print_outcome() and summary_to_json()
 * read the same CampaignOutcome, one for people and one for programs, and share the smaller
 * helpers so that both tell the same wording and numbers. repeat_command() and replay_command() go
 * the other way and turn settings back into arguments. The functions keep no state between calls.
 */
#include "tester/reporting/report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/format.h"
#include "base/text.h"
#include "tester/log/run_log.h"

namespace tester {

std::string format_step(const StepRecord& step) {
  // Only the number and kind go through the fixed buffer, where snprintf cuts what does not fit.
  // The event is appended to a string and may have any length.
  char head[64];
  std::snprintf(head, sizeof head, "%6lld  %-10s  ", static_cast<long long>(step.step),
                std::string(kind_name(step.kind)).c_str());
  // A malformed output is shown with escapes: it may hold any bytes.
  std::string line =
      head + (step.judgement == Judgement::Malformed ? quote(step.event) : step.event);
  // The event of a quiescence does not tell how it was found, so the line adds whether the tester
  // waited out the timeout or the implementation announced it.
  if (step.kind == StepKind::Quiescence) {
    line += step.source == QuiescenceSource::Timeout ? "  (nothing within the timeout)"
                                                     : "  (announced)";
    if (step.judgement == Judgement::Unchecked) line += "  (not checked)";
  }
  if (step.judgement == Judgement::Rejected) line += "  <- not allowed";
  if (step.judgement == Judgement::Malformed) line += "  <- malformed";
  return line;
}

std::string shrink_time_note(double seconds) {
  char text[64];
  // %g drops trailing zeros: 1.5 gives "1.5 s" and 2.0 gives "2 s".
  std::snprintf(text, sizeof text, "shrinking stopped after %g s", seconds);
  return text;
}

// Keeps the order of the list. An empty list needs a word of its own, or the line "Allowed at step
// 4: " would end in a blank.
std::string format_allowed(const std::vector<AllowedOutput>& allowed) {
  if (allowed.empty()) return "nothing";
  std::string text;
  for (const AllowedOutput& output : allowed) {
    if (!text.empty()) text += ", ";
    text += output.suspension ? "quiescence (" + output.event + ")" : output.event;
  }
  return text;
}

namespace {

// Without a total there is nothing to divide by, so 12 covered reads "12/?" whatever the percent
// flag says.
std::string fraction(std::int64_t covered, const std::optional<std::int64_t>& total, bool percent) {
  if (!total) return std::to_string(covered) + "/?";
  std::string text = std::to_string(covered) + "/" + std::to_string(*total);
  // The share is empty when no percentage was asked for and also when report::percent() gives
  // none; in both cases the brackets are left out.
  if (const std::string share = percent ? report::percent(covered, *total) : ""; !share.empty())
    text += " (" + share + ")";
  return text;
}

// Appends a plain "s" for any count but 1, zero included: "0 steps", "1 step". It suits only words
// that form their plural that way.
std::string plural(std::int64_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

/// The coverage of a test's verdict: with target checks, their counts too.
std::string verdict_coverage(const CoverageCount& coverage, const RunSettings& settings) {
  std::string text = format_coverage(coverage);
  if (checks_targets(settings.guidance)) {
    text += ", checks " + fraction(coverage.checks, coverage.checks_total, false);
  }
  return text;
}

}  // namespace

// Only the transitions get a percentage. States are given as bare counts, for example "states
// 3/4".
std::string format_coverage(const CoverageCount& coverage) {
  return "transitions " + fraction(coverage.transitions, coverage.transitions_total, true) +
         ", states " + fraction(coverage.states, coverage.states_total, false);
}

// Stable means that every replay failed again: 5 of 5 is stable, 4 of 5 is not.
Json confirm_to_json(const ConfirmNote& confirm) {
  Json record = Json::object();
  record["replays"] = confirm.replays;
  record["fails"] = confirm.fails;
  record["stable"] = confirm.fails == confirm.replays;
  // These two keys are present only when the replays were cut short, so a reader must not count on
  // them.
  if (!confirm.stopped.empty()) {
    record["done"] = confirm.done;
    record["stopped"] = text_to_json(confirm.stopped);
  }
  return record;
}

// Prints a pass as one line and returns. A failure is one line put together from optional parts,
// then the trace, the allowed outputs and the totals.
void print_outcome(std::ostream& out, const CampaignOutcome& outcome, const RunSettings& settings) {
  const RunOutcome& last = outcome.last;
  if (last.passed) {
    out << "PASS after " << plural(outcome.steps, "step")
        << (outcome.stop_reason.empty() ? "" : " (" + outcome.stop_reason + ")") << " in "
        << plural(outcome.runs, "run") << ", seed " << settings.seed << "; "
        << verdict_coverage(outcome.coverage, settings) << "\n";
    return;
  }
  // No newline is written until the shrink and confirm parts have been added, so they all stay on
  // the FAIL line.
  out << "FAIL at step " << last.failed_step << " (" << last.cause << "): " << last.failure;
  if (outcome.shrink) {
    out << "; shrunk from " << outcome.shrink->original_inputs << " to "
        << plural(outcome.shrink->inputs, "input") << " in "
        << plural(outcome.shrink->replays, "replay");
    if (!outcome.shrink->stopped.empty()) out << "; shrinking stopped: " << outcome.shrink->stopped;
    if (outcome.shrink->out_of_time_s)
      out << "; " << shrink_time_note(*outcome.shrink->out_of_time_s);
  }
  if (outcome.confirm) {
    out << "; " << outcome.confirm->words();
    if (!outcome.confirm->stopped.empty())
      out << " (replays stopped after " << outcome.confirm->done << ": " << outcome.confirm->stopped
          << ")";
  }
  out << "\n";
  out << "Trace (seed " << settings.seed;
  // Shrinking may have run without finding a shorter run. The trace is then headed by its run
  // number like any other, and with a single run even that is left out.
  if (outcome.shrink && outcome.shrink->shorter) {
    out << ", shrunk from run " << outcome.failed_run;
  } else if (outcome.runs > 1) {
    out << ", run " << outcome.failed_run;
  }
  out << "):\n";
  for (const StepRecord& step : last.trace) out << format_step(step) << "\n";
  // Both the step number and the list come from the same RunOutcome as the trace, so they match
  // the run printed above.
  out << "Allowed at step " << last.failed_step << ": " << format_allowed(last.allowed) << "\n";
  out << "After " << plural(outcome.steps, "step") << " in " << plural(outcome.runs, "run") << "; "
      << verdict_coverage(outcome.coverage, settings) << "\n";
}

void print_speed(std::ostream& out, const CampaignOutcome& outcome) {
  // Both values are divisors below; without this check an empty campaign would print infinities or
  // not-a-number.
  if (outcome.runs == 0 || outcome.seconds <= 0) return;
  char line[160];
  // 200 runs and 5000 steps in 4 s read "200 runs in 4.00 s (50.0 runs/s, 1250 steps/s)".
  std::snprintf(line, sizeof line, "tester: %s in %.2f s (%.1f runs/s, %.0f steps/s)",
                plural(outcome.runs, "run").c_str(), outcome.seconds,
                static_cast<double>(outcome.runs) / outcome.seconds,
                static_cast<double>(outcome.steps) / outcome.seconds);
  out << line;
  if (outcome.start_seconds > 0) {
    // start_seconds is the sum over the runs, so 0.5 s over 200 runs is 2.5 ms a run. The buffer
    // can be used again because its first text has already been written out.
    std::snprintf(line, sizeof line, "; starting the implementation took %.1f ms a run",
                  outcome.start_seconds * 1000 / static_cast<double>(outcome.runs));
    out << line;
  }
  out << "\n";
}

// Some keys depend on the outcome: "checks" needs guidance by targets, "trace", "shrink" and
// "confirm" need a failure. Text from outside, such as names and events, goes through
// text_to_json(), while fixed words are stored directly.
Json summary_to_json(const std::string& verdict, const RunSettings& settings,
                     const CampaignOutcome& outcome) {
  Json summary = Json::object();
  summary["verdict"] = verdict;
  summary["name"] = text_to_json(test_name(settings));
  summary["seed"] = settings.seed;
  summary["runs"] = outcome.runs;
  summary["steps"] = outcome.steps;
  summary["inputs"] = outcome.inputs;
  Json coverage = Json::object();
  coverage["states"] = coverage_pair(outcome.coverage.states, outcome.coverage.states_total);
  coverage["transitions"] =
      coverage_pair(outcome.coverage.transitions, outcome.coverage.transitions_total);
  summary["coverage"] = coverage;
  if (checks_targets(settings.guidance)) {
    summary["checks"] = coverage_pair(outcome.coverage.checks, outcome.coverage.checks_total);
  }
  // Everything in this block describes the failing run, so a passing test has none of these keys.
  if (!outcome.last.passed) {
    Json trace = Json::array();
    for (const StepRecord& step : outcome.last.trace) {
      Json item = Json::object();
      item["kind"] = std::string(kind_name(step.kind));
      item["event"] = text_to_json(step.event);
      trace.push_back(item);
    }
    summary["trace"] = trace;
    if (outcome.shrink) {
      Json shrink = Json::object();
      shrink["original_inputs"] = outcome.shrink->original_inputs;
      shrink["inputs"] = outcome.shrink->inputs;
      shrink["replays"] = outcome.shrink->replays;
      if (!outcome.shrink->stopped.empty())
        shrink["stopped"] = text_to_json(outcome.shrink->stopped);
      if (outcome.shrink->out_of_time_s) {
        shrink["out_of_time_s"] = *outcome.shrink->out_of_time_s;
        shrink["note"] = shrink_time_note(*outcome.shrink->out_of_time_s);
      }
      summary["shrink"] = shrink;
    }
    if (outcome.confirm) summary["confirm"] = confirm_to_json(*outcome.confirm);
  }
  return summary;
}

// Returns separate words without any shell quoting; a caller that shows them as one line must
// quote them itself.
std::vector<std::string> repeat_command(const std::string& program, const RunSettings& settings) {
  std::vector<std::string> words = {program,
                                    "--primer",
                                    settings.primer,
                                    "--seed",
                                    std::to_string(settings.seed),
                                    "--inputs",
                                    settings.inputs,
                                    "--outputs",
                                    settings.outputs,
                                    "--steps",
                                    std::to_string(settings.steps)};
  // A default-constructed RunSettings is the yardstick for what can be left out, which keeps the
  // command short and in step with the defaults in the struct.
  const RunSettings defaults;
  if (settings.suspension != defaults.suspension)
    words.insert(words.end(), {"--suspension", settings.suspension});
  if (settings.strategy != defaults.strategy)
    words.insert(words.end(), {"--strategy", settings.strategy});
  if (settings.mode != defaults.mode) {
    words.insert(words.end(), {"--quiescence", std::string(mode_name(settings.mode))});
  }
  if (settings.timeout_ms != defaults.timeout_ms)
    words.insert(words.end(), {"--timeout", std::to_string(settings.timeout_ms)});
  if (settings.hang_timeout_ms != defaults.hang_timeout_ms)
    words.insert(words.end(), {"--hang-timeout", std::to_string(settings.hang_timeout_ms)});
  if (settings.stop_at_eot) words.push_back("--stop-at-eot");
  if (settings.model) words.insert(words.end(), {"--model", *settings.model});
  if (settings.hide) words.insert(words.end(), {"--hide", *settings.hide});
  if (settings.quiet_outputs)
    words.insert(words.end(), {"--quiet-outputs", *settings.quiet_outputs});
  for (const std::string& separator : settings.output_separators)
    words.insert(words.end(), {"--output-separator", separator});
  if (settings.symbols) words.insert(words.end(), {"--io", "symbols"});
  // Written even when it equals the default, unlike the options above.
  words.insert(words.end(), {"--guidance", std::string(guidance_name(settings.guidance))});
  if (settings.run_length > 0)
    words.insert(words.end(), {"--run-length", std::to_string(settings.run_length)});
  if (settings.reset_line) words.insert(words.end(), {"--reset", *settings.reset_line});
  // Writes a number without trailing zeros, so 90.0 becomes "90" and 2.5 stays "2.5".
  const auto number = [](double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return std::string(text);
  };
  if (settings.time_s) words.insert(words.end(), {"--time", number(*settings.time_s)});
  if (settings.coverage_goal)
    words.insert(words.end(), {"--coverage", number(*settings.coverage_goal)});
  // Ends the tester's own options. Without it an option of the implementation, such as its own
  // --seed, would be read as one of the tester's.
  words.push_back("--");
  words.insert(words.end(), settings.implementation.begin(), settings.implementation.end());
  return words;
}

// Names the log in place of the seed and the test's settings. The primer, the model and the
// implementation are given again.
std::vector<std::string> replay_command(const std::string& program, const RunSettings& settings,
                                        const std::string& log) {
  std::vector<std::string> words = {program, "--primer", settings.primer, "--replay", log};
  // A replay opens no model that the log names: the user gives it.
  if (settings.model) words.insert(words.end(), {"--model", *settings.model});
  words.push_back("--");
  words.insert(words.end(), settings.implementation.begin(), settings.implementation.end());
  return words;
}

}  // namespace tester
