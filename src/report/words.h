// The words for verdicts, step kinds and allowed outputs, shared by the page
// and the JUnit file so that both say the same thing the same way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"

namespace report {

/// "PASS", "FAIL", "ERROR".
std::string_view verdict_word(Verdict verdict);
/// The CSS class of a verdict on the page: "pass", "fail", "error".
std::string_view verdict_class(Verdict verdict);
/// "input", "output", "quiescence".
std::string_view kind_word(StepKind kind);
/// "announced", "timeout", or "" for no quiescence.
std::string_view how_word(QuiescenceSource how);

/// An allowed output in words: "LIQ", or "quiescence (Delta)". Not escaped.
std::string allowed_text(const AllowedOutput& output);

/// The word with its first letter a capital: "run" is "Run".
std::string capitalized(std::string_view word);

/// One step as a line of printable text (not escaped), as the tester prints traces:
/// "     3  output      CHOC  <- not allowed".
std::string step_line(const Step& step);

}  // namespace report
