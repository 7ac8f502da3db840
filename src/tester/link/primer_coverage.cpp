// The coverage commands of PrimerClient: C_COVERAGE and its detailed answer,
// which lists every state and transition of the model with how often the test
// has been in or taken it. The report reads the model's graph from it.
#include <charconv>
#include <limits>

#include "tester/link/primer_client.h"

namespace tester {
namespace {

constexpr std::string_view kCoverage = "C_COVERAGE";

// Accepts a text only when the whole of it is a decimal number from 0 up to the 64-bit maximum.
// "12x" fails because parsing stops before the x, an overflowing number because from_chars reports
// it, and "-1" by the sign check.
std::optional<std::int64_t> parse_count(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
    return std::nullopt;
  return value;
}

// "C/T" or "C/?": the count covered and the total, when known.
bool parse_share(const std::string* text, std::int64_t& covered,
                 std::optional<std::int64_t>& total) {
  if (!text) return false;
  const std::size_t slash = text->find('/');
  if (slash == std::string::npos) return false;
  const std::optional<std::int64_t> count = parse_count(std::string_view(*text).substr(0, slash));
  const std::string_view rest = std::string_view(*text).substr(slash + 1);
  // An empty total has two causes, a "?" or a malformed number, so the check below looks at the
  // text again: "3/?" gives 3 with no total, while "3/x" is refused. The total is assigned even
  // when the function then returns false; covered is not.
  total = rest == "?" ? std::nullopt : parse_count(rest);
  if (!count || (rest != "?" && !total)) return false;
  covered = *count;
  return true;
}

// Fails when an item is missing or malformed, and the counts may then be partly filled, so callers
// must not use them after a false result.
bool parse_counts(const PrimerLine& answer, CoverageCounts& counts) {
  const std::string* reachable = answer.item("reachable");
  // Any text other than "1" reads as false here; the last condition below then refuses what is
  // neither "0" nor "1".
  counts.reachable = reachable && *reachable == "1";
  return parse_share(answer.item("states"), counts.states, counts.states_total) &&
         parse_share(answer.item("transitions"), counts.transitions, counts.transitions_total) &&
         reachable && (*reachable == "0" || *reachable == "1");
}

// The value is written in every case, false for a missing or odd item; only the return value tells
// whether it was really there.
bool parse_flag_item(const PrimerLine& answer, const char* key, bool& value) {
  const std::string* text = answer.item(key);
  value = text && *text == "1";
  return text && (*text == "0" || *text == "1");
}

// "checks=C/T<TAB>checks_reachable=0|1<TAB>check_pending=0|1" of C_COVERAGE
// with check=1.
bool parse_checks(const PrimerLine& answer, CoverageCounts& counts) {
  return parse_share(answer.item("checks"), counts.checks, counts.checks_total) &&
         parse_flag_item(answer, "checks_reachable", counts.checks_reachable) &&
         parse_flag_item(answer, "check_pending", counts.check_pending);
}

// Leaves the value untouched when the item is missing or is not a count.
bool parse_number(const PrimerLine& answer, const char* key, std::int64_t& value) {
  const std::string* text = answer.item(key);
  const std::optional<std::int64_t> number = text ? parse_count(*text) : std::nullopt;
  if (number) value = *number;
  return number.has_value();
}

}  // namespace

std::optional<CoverageCounts> PrimerClient::coverage_counts() {
  send(std::string(kCoverage));
  // A primer older than the coverage commands refuses it: a test with such a
  // primer goes on without coverage.
  const PrimerLine answer = next_answer(kCoverage, true);
  // The second argument above lets an error line come back as an answer, so that it can be turned
  // into "no coverage" here; coverage() does not ask for this.
  if (answer.kind == LineKind::Error) return std::nullopt;
  CoverageCounts counts;
  if (answer.tag != "A_COVERAGE" || !parse_counts(answer, counts))
    unexpected(kCoverage, answer.text);
  return counts;
}

CoverageCount PrimerClient::coverage() {
  std::vector<std::pair<std::string, std::string>> fields;
  // The check field stands before the share fields. It also decides below whether the answer must
  // hold the three check items.
  if (coverage_checks_ > 0) fields.emplace_back("check", std::to_string(coverage_checks_));
  add_share_fields(fields);
  send(fields.empty() ? std::string(kCoverage) : format_command(kCoverage, fields));
  const PrimerLine answer = next_answer(kCoverage);
  CoverageCounts counts;
  if (answer.tag != "A_COVERAGE" || !parse_counts(answer, counts) ||
      (coverage_checks_ > 0 && !parse_checks(answer, counts)))
    unexpected(kCoverage, answer.text);
  // Once a share is set, the answer must say whether something is still reachable within it. The
  // code after the check relies on unexpected() not returning, since it dereferences the item.
  if (!guide_share_.empty()) {
    const std::string* share = answer.item("share_reachable");
    if (!share || (*share != "0" && *share != "1")) unexpected(kCoverage, answer.text);
    counts.share_reachable = *share == "1";
  }
  return counts;
}

// The start line carries the same totals as the short answer. After it come state and transition
// lines, in any mix, until the end line; no number of lines is announced beforehand.
CoverageDetail PrimerClient::coverage_detail() {
  send(format_command(kCoverage, {{"detail", "1"}}));
  PrimerLine answer = next_answer(kCoverage);
  CoverageDetail detail;
  if (answer.tag != "A_COVERAGE_START" || !parse_counts(answer, detail.counts))
    unexpected(kCoverage, answer.text);
  for (;;) {
    answer = next_answer(kCoverage);
    if (answer.tag == "A_COVERAGE_END") return detail;
    if (answer.tag == "A_COVERAGE_STATE") {
      CoveredState state;
      if (!parse_number(answer, "id", state.id) || !parse_number(answer, "count", state.count))
        unexpected(kCoverage, answer.text);
      detail.states.push_back(state);
      continue;
    }
    // Neither the end nor a state, so it has to be a complete transition. A line with another tag
    // or without one of the six items makes the whole answer unusable.
    CoveredTransition transition;
    const std::string* kind = answer.item("kind");
    const std::string* label = answer.item("label");
    if (answer.tag != "A_COVERAGE_TRANSITION" || !parse_number(answer, "id", transition.id) ||
        !parse_number(answer, "source", transition.source) ||
        !parse_number(answer, "target", transition.target) ||
        !parse_number(answer, "count", transition.count) || !kind || !label) {
      unexpected(kCoverage, answer.text);
    }
    // Copied now, because the pointers refer to items of the answer that the next round replaces.
    transition.kind = *kind;
    transition.label = *label;
    detail.transitions.push_back(std::move(transition));
  }
}

}  // namespace tester
