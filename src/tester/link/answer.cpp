/*
 * Cuts one line of primer's output into a kind, a tag and either a message or a list of key and
 * value items. parse_primer_line looks for the first known tag anywhere in the line, keeps the
 * text before it as stray, and hands the rest of an answer to split_items. No state is kept
 * between lines.
 */
#include "tester/link/answer.h"

#include <algorithm>
#include <array>

namespace tester {
namespace {

// Every line tag primer writes.
constexpr std::array<std::string_view, 32> kTags = {
    "A_INPUT_OK",       "A_INPUT_ERROR",    "A_GETINPUT_OK",
    "A_GETINPUT_ERROR", "A_OUTPUT_OK",      "A_OUTPUT_ERROR",
    "A_INPUTS_START",   "A_INPUTS_END",     "A_OUTPUTS_START",
    "A_OUTPUTS_END",    "A_CHANNELS_START", "A_CHANNELS_END",
    "A_EVENT",          "A_CHANNEL",        "A_IOKIND",
    "A_STATE_START",    "A_STATE_END",      "A_STATEID",
    "A_STATS",          "A_QUIT",           "A_EOT_YES",
    "A_EOT_NO",         "A_ERROR",          "A_WARNING",
    "A_DEBUG",          "A_COVERAGE",       "A_COVERAGE_START",
    "A_COVERAGE_END",   "A_COVERAGE_STATE", "A_COVERAGE_TRANSITION",
    "A_RESET",          "A_GUIDE",
};

bool is_separator(char c) {
  return c == '\t' || c == ' ';
}

// The tag that starts at `line[pos]`, ended by a blank, a tab or the line end;
// empty when there is no known tag there.
std::string_view tag_at(std::string_view line, std::size_t pos) {
  // Compares the whole word, so "A_ERRORS" is not taken for "A_ERROR". The result is a view into
  // `line` and lives no longer than that text.
  std::size_t end = pos;
  while (end < line.size() && !is_separator(line[end])) ++end;
  const std::string_view word = line.substr(pos, end - pos);
  return std::find(kTags.begin(), kTags.end(), word) != kTags.end() ? word : std::string_view();
}

// Keys of answer items are lower-case words ("event", "channel", "super", ...).
bool is_key(std::string_view key) {
  // The check for empty is needed because all_of holds for an empty range, and "=x" would
  // otherwise get an empty key.
  return !key.empty() && std::all_of(key.begin(), key.end(),
                                     [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// A piece that does not start with a key belongs to the value before it, so values may hold tabs:
// "event=a\tb\tchannel=In" gives event "a\tb" and channel "In". Only the first equals sign of a
// piece divides it.
void split_items(std::string_view rest, PrimerLine& out) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = rest.find('\t', start);
    const std::string_view piece =
        rest.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    const std::size_t equals = piece.find('=');
    if (equals != std::string_view::npos && is_key(piece.substr(0, equals))) {
      out.items.emplace_back(std::string(piece.substr(0, equals)),
                             std::string(piece.substr(equals + 1)));
    } else if (!out.items.empty()) {
      // Puts back the tab that the split removed; a tab at the end of the line is kept this way
      // too.
      out.items.back().second += '\t';
      out.items.back().second += piece;
    } else if (!piece.empty()) {
      // Text ahead of the first key is kept under an empty name.
      out.items.emplace_back(std::string(), std::string(piece));
    }
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
}

}  // namespace

// When a key occurs twice the first value wins. The pointer goes into `items` and holds only while
// that list is unchanged.
const std::string* PrimerLine::item(std::string_view key) const {
  for (const auto& [name, value] : items) {
    if (name == key) return &value;
  }
  return nullptr;
}

PrimerLine parse_primer_line(std::string_view line) {
  PrimerLine out;
  out.text = std::string(line);
  std::size_t pos = 0;
  std::string_view tag;
  // An "A_" that starts no known tag is passed over: in "xA_ A_QUIT" the match at 1 fails, the one
  // at 4 succeeds, and "xA_ " becomes the stray text.
  for (pos = line.find("A_"); pos != std::string_view::npos; pos = line.find("A_", pos + 1)) {
    tag = tag_at(line, pos);
    if (!tag.empty()) break;
  }
  if (tag.empty()) {
    out.kind = LineKind::Other;
    out.message = out.text;
    return out;
  }
  out.stray = std::string(line.substr(0, pos));
  out.tag = std::string(tag);
  std::string_view rest = line.substr(pos + tag.size());
  // Takes off just one separator; further blanks are part of the data.
  if (!rest.empty()) rest.remove_prefix(1);  // the blank or tab after the tag

  if (tag == "A_ERROR") {
    out.kind = LineKind::Error;
    out.message = std::string(rest);
  } else if (tag == "A_WARNING" || tag == "A_DEBUG") {
    out.kind = LineKind::Diagnostic;
    out.message = std::string(rest);
  } else {
    // Known tags not handled above land here, so "A_INPUT_ERROR" is an answer with items and not
    // an Error line.
    out.kind = LineKind::Answer;
    split_items(rest, out);
  }
  return out;
}

}  // namespace tester
