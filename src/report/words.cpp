/*
 * Turns the enumerators and records of a report into the words a reader sees. The word functions
 * use an enumerator's integer value as the index into a constant table, so a new or moved
 * enumerator needs its entry at the same position. step_line builds on kind_word and appends its
 * remarks in a fixed order: quiescence source, unchecked, then failure.
 */
#include "report/words.h"

#include <cstdio>

#include "report/markup.h"

namespace report {
namespace {

// Names in the order of the enumerators, one table per enumeration.
struct VerdictNames {
  std::string_view word;
  std::string_view css_class;
};
constexpr VerdictNames kVerdictNames[] = {{"PASS", "pass"}, {"FAIL", "fail"}, {"ERROR", "error"}};
constexpr std::string_view kKindWords[] = {"input", "output", "quiescence"};
constexpr std::string_view kHowWords[] = {"", "announced", "timeout"};

}  // namespace

std::string_view verdict_word(Verdict verdict) {
  return kVerdictNames[static_cast<int>(verdict)].word;
}

std::string_view verdict_class(Verdict verdict) {
  return kVerdictNames[static_cast<int>(verdict)].css_class;
}

std::string_view kind_word(StepKind kind) {
  return kKindWords[static_cast<int>(kind)];
}

std::string_view how_word(QuiescenceSource how) {
  return kHowWords[static_cast<int>(how)];
}

std::string allowed_text(const AllowedOutput& output) {
  return output.quiescence ? "quiescence (" + output.event + ")" : output.event;
}

std::string step_line(const Step& step) {
  char head[64];
  // "quiescence" fills the ten-character column exactly, so events line up for all three kinds
  // while step numbers stay within six digits.
  std::snprintf(head, sizeof head, "%6lld  %-10s  ", static_cast<long long>(step.number),
                std::string(kind_word(step.kind)).c_str());
  std::string line = head + printable(step.event);
  if (step.kind == StepKind::Quiescence) {
    line +=
        step.how == QuiescenceSource::Timeout ? "  (nothing within the timeout)" : "  (announced)";
  }
  if (step.judgement == Judgement::Unchecked) line += "  (not checked)";
  if (failed_at(step.judgement)) line += "  <- " + std::string(failure_word(step.judgement));
  return line;
}

std::string capitalized(std::string_view word) {
  std::string text(word);
  // Only ASCII a to z is changed; an empty word comes back empty.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

}  // namespace report
