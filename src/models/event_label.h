// What a label of an LTS file means to primer: an internal step, or an event
// whose text primer parses at run time (a gate followed by value offers).
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct EventLabel {
  bool internal = false;
  std::string text;  // the event text; "i" for an internal step
  std::string gate;  // gate name as written; empty for an internal step
};

/// Reads a label: "i" and "tau" (in any letter case) are internal steps; an event
/// text such as "G !v ?w" is kept as written; the function form "G(v1, v2)"
/// becomes "G !v1 !v2" and "G()" becomes "G". Returns nothing and sets the
/// message for any other label.
std::optional<EventLabel> read_event_label(std::string_view label, std::string& error);

/// True for a name that the event notation reads as one identifier: a letter,
/// then letters and digits, with underscores only between two of them.
bool is_identifier(std::string_view name);

/// ASCII letter case is ignored, as in gate names.
bool same_name(std::string_view a, std::string_view b);
