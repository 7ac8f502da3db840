/*
 * Turns a finished run into text for the user and into command lines that run it again. The
 * outcome printer writes one line for a pass; for a failure it sends each trace step through the
 * step formatter and the allowed outputs through the list formatter. The two command builders
 * return separate words rather than one string, so an argument with spaces stays whole and quoting
 * is left to whoever prints them. Nothing here keeps state between calls.
 */
#include "tester/report.h"

#include <cstdio>

#include "tester/text.h"

namespace tester {

std::string format_step(const StepRecord& step) {
  // The number is right-aligned in 6 columns and the kind padded to 10, so events line up: step 12
  // gives four spaces, 12, two spaces, then the kind. A number of more than 6 digits shifts its
  // line but is not cut.
  char head[64];
  std::snprintf(head, sizeof head, "%6lld  %-10s  ", static_cast<long long>(step.step),
                std::string(kind_name(step.kind)).c_str());
  // A malformed output is shown with escapes: it may hold any bytes.
  std::string line =
      head + (step.judgement == Judgement::Malformed ? quote(step.event) : step.event);
  // The source only tells a timeout from everything else, so any other value reads as announced.
  // The unchecked mark is confined to quiescence; an unchecked output gets no mark.
  if (step.kind == StepKind::Quiescence) {
    line += step.source == QuiescenceSource::Timeout ? "  (nothing within the timeout)"
                                                     : "  (announced)";
    if (step.judgement == Judgement::Unchecked) line += "  (not checked)";
  }
  if (step.judgement == Judgement::Rejected) line += "  <- not allowed";
  if (step.judgement == Judgement::Malformed) line += "  <- malformed";
  return line;
}

std::string format_allowed(const std::vector<AllowedOutput>& allowed) {
  if (allowed.empty()) return "nothing";
  std::string text;
  for (const AllowedOutput& output : allowed) {
    if (!text.empty()) text += ", ";
    // The suspension event is named along with its meaning, since its text can be set by the user
    // and need not look like quiescence.
    text += output.suspension ? "quiescence (" + output.event + ")" : output.event;
  }
  return text;
}

void print_outcome(std::ostream& out, const RunOutcome& outcome, const RunSettings& settings) {
  const std::size_t steps = outcome.trace.size();
  // The failure fields of the outcome are read only past this branch, so a passed run need not
  // fill them. The step count is the trace length, which is 0 for a run that ended at once.
  if (outcome.passed) {
    out << "PASS after " << steps << (steps == 1 ? " step" : " steps")
        << (outcome.stopped_at_eot ? " (primer says the test may end here)" : "") << ", seed "
        << settings.seed << "\n";
    return;
  }
  out << "FAIL at step " << outcome.failed_step << " (" << outcome.cause << "): " << outcome.failure
      << "\n";
  out << "Trace (seed " << settings.seed << "):\n";
  for (const StepRecord& step : outcome.trace) out << format_step(step) << "\n";
  out << "Allowed at step " << outcome.failed_step << ": " << format_allowed(outcome.allowed)
      << "\n";
}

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
  // Options equal to a default-constructed RunSettings are left out to keep the command short. The
  // options above are written even when they have their default value.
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
  // Everything after the double dash belongs to the implementation, so its own options are not
  // mistaken for the tester's. It has to come after the last tester option.
  words.push_back("--");
  words.insert(words.end(), settings.implementation.begin(), settings.implementation.end());
  return words;
}

// Seed, steps and channels are not repeated here because the log's start record carries them. The
// implementation's words are still given explicitly.
std::vector<std::string> replay_command(const std::string& program, const RunSettings& settings,
                                        const std::string& log) {
  std::vector<std::string> words = {program, "--primer", settings.primer, "--replay", log, "--"};
  words.insert(words.end(), settings.implementation.begin(), settings.implementation.end());
  return words;
}

}  // namespace tester
