/*
 * Turns the step enumerations into the words used in the log and back again. Each public function
 * hands its table to one of two shared lookups, so both directions read the same rows and cannot
 * drift apart.
 */
#include "tester/log/step.h"

#include <array>
#include <utility>

namespace tester {
namespace {

// One table per enumeration gives both directions of the name mapping.
template <typename Enum, std::size_t N>
using NameTable = std::array<std::pair<Enum, std::string_view>, N>;

// The size is part of the type and must follow the rows: a size too large would add a row of value
// zero with an empty name, and empty text would then read as Input.
constexpr NameTable<StepKind, 3> kKindNames = {{
    {StepKind::Input, "input"},
    {StepKind::Output, "output"},
    {StepKind::Quiescence, "quiescence"},
}};

constexpr NameTable<Judgement, 4> kJudgementNames = {{
    {Judgement::Accepted, "accepted"},
    {Judgement::Rejected, "rejected"},
    {Judgement::Unchecked, "unchecked"},
    {Judgement::Malformed, "malformed"},
}};

constexpr NameTable<QuiescenceSource, 3> kSourceNames = {{
    {QuiescenceSource::None, "none"},
    {QuiescenceSource::Announced, "announced"},
    {QuiescenceSource::Timeout, "timeout"},
}};

// A value without a row gives "?", which value_of() does not find, so it cannot be read back.
template <typename Enum, std::size_t N>
std::string_view name_of(const NameTable<Enum, N>& table, Enum value) {
  for (const auto& [entry, name] : table) {
    if (entry == value) return name;
  }
  return "?";
}

// Matches the whole name, case included: "Input" gives nullopt.
template <typename Enum, std::size_t N>
std::optional<Enum> value_of(const NameTable<Enum, N>& table, std::string_view name) {
  for (const auto& [entry, text] : table) {
    if (text == name) return entry;
  }
  return std::nullopt;
}

}  // namespace

std::string_view kind_name(StepKind kind) {
  return name_of(kKindNames, kind);
}
std::optional<StepKind> kind_from_name(std::string_view name) {
  return value_of(kKindNames, name);
}
std::string_view judgement_name(Judgement judgement) {
  return name_of(kJudgementNames, judgement);
}
std::optional<Judgement> judgement_from_name(std::string_view name) {
  return value_of(kJudgementNames, name);
}
std::string_view source_name(QuiescenceSource source) {
  return name_of(kSourceNames, source);
}
std::optional<QuiescenceSource> source_from_name(std::string_view name) {
  return value_of(kSourceNames, name);
}

}  // namespace tester
