// Names of the events of a Mealy machine. Every input is an event on the gate
// In and every output one on the gate Out; the offers say which symbol (input
// or output as the DOT label writes it):
//
// - a symbol that is a plain name of the event notation (letters, digits and
//   underscores, beginning and ending with a letter or digit, such as
//   "scan_req", "ai1_ce1", "c1_ConnAck__c2_Empty", "42") is one value as
//   written: "In !scan_req";
// - a symbol made of plain names joined by '|' (the protocol layers of one
//   packet, "BTLE|BTLE_DATA") has one value per name: "Out !BTLE !BTLE_DATA";
// - any other symbol (blanks, punctuation, letters beyond ASCII, the words
//   "of" and "ofsort" that the notation reserves, and names that look like the
//   hexadecimal form below) is one value "0x" followed by the hexadecimal
//   codes of its UTF-8 bytes: "a b" is "Out !0x612062".
//
// The way back (symbol_of_values) joins the values with '|' and decodes a
// value that begins with "0x"; symbols that differ only in letter case name
// the same event, as event names ignore case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The gates of a Mealy machine's inputs and outputs.
inline constexpr std::string_view kMealyInputGate = "In";
inline constexpr std::string_view kMealyOutputGate = "Out";

/// The values that stand for a symbol, in order.
std::vector<std::string> symbol_values(std::string_view symbol);

/// The event text of an input or output symbol: the gate, then " !" and each value.
std::string mealy_event(std::string_view gate, std::string_view symbol);

/// The symbol that the values stand for (the reverse of symbol_values).
std::string symbol_of_values(const std::vector<std::string>& values);
