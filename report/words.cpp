/*
 * Turns verdicts, step kinds, quiescence sources and whole steps into the words and lines of a
 * report. step_line builds on kind_word and passes the event through printable before adding its
 * remarks.
 */
#include "report/words.h"

#include <cstdio>

#include "report/markup.h"

namespace report {

std::string_view verdict_word(Verdict verdict) {
  switch (verdict) {
    case Verdict::Pass:
      return "PASS";
    case Verdict::Fail:
      return "FAIL";
    case Verdict::Error:
      return "ERROR";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new one is not handled.
  return "?";
}

std::string_view kind_word(StepKind kind) {
  switch (kind) {
    case StepKind::Input:
      return "input";
    case StepKind::Output:
      return "output";
    case StepKind::Quiescence:
      return "quiescence";
  }
  return "?";
}

std::string_view how_word(QuiescenceSource how) {
  switch (how) {
    case QuiescenceSource::None:
      return "";
    case QuiescenceSource::Announced:
      return "announced";
    case QuiescenceSource::Timeout:
      return "timeout";
  }
  return "?";
}

std::string allowed_text(const AllowedOutput& output) {
  return output.quiescence ? "quiescence (" + output.event + ")" : output.event;
}

std::string step_line(const Step& step) {
  char head[64];
  // "quiescence" fills the ten columns exactly, so events line up: step 12 of kind input starts
  // with four blanks, "12", two blanks, "input" and seven blanks.
  std::snprintf(head, sizeof head, "%6lld  %-10s  ", static_cast<long long>(step.number),
                std::string(kind_word(step.kind)).c_str());
  std::string line = head + printable(step.event);
  if (step.kind == StepKind::Quiescence) {
    line +=
        step.how == QuiescenceSource::Timeout ? "  (nothing within the timeout)" : "  (announced)";
  }
  if (step.judgement == Judgement::Unchecked) line += "  (not checked)";
  if (step.judgement == Judgement::Rejected) line += "  <- not allowed";
  return line;
}

}  // namespace report
