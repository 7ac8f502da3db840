// Text of events, channels and their lists in the driver's answer lines.
//
// Each term kind has one rendering operation taking the term, a printer and a
// view. The operation hands the literal pieces of its text to the printer one
// after another and renders the parts of the term through their own
// operations, often under another view. The view selects the form wanted: the
// bare event, the event as a key=value item, or the event as a whole line.
#pragma once

#include "terms/terms.h"

/// The textual forms of a term.
enum uview {
  base_uview,      ///< the plain text of a term
  iokind_view,     ///< the word of an input/output kind
  command_view,    ///< a whole "A_EVENT" or "A_CHANNEL" line
  item_view,       ///< an "event=" item with its channel, or a "channel=" item with its kind
  item_c_view,     ///< the "channel=" item of a channel
  command_s_view,  ///< a whole "A_EVENT" line with the suspension item
  item_s_view,     ///< the item text of an event with the suspension item
};
typedef uview view;
constexpr uview base_view = base_uview;

/// Receives one text piece and the view it was rendered under.
typedef void (*printer_function)(const char* text, uview view);

/// Writes the piece unchanged to standard output; ignores the view. Does not flush.
void stdout_printer(const char* text, uview view);

/// command_view: "A_EVENT\t" item "\n"; command_s_view: the same with item_s_view;
/// item_view: "event=" text, then "\tchannel=" name when the event has a channel;
/// item_s_view: item_view, then "\tsuspension=" 1 or 0; otherwise gate and offers.
void unparse_ut_event(ut_event event, printer_function printer, uview view);
/// Every event under the view, last element first.
void unparse_ut_events(ut_events events, printer_function printer, uview view);
/// command_view: "A_CHANNEL\t" item "\n"; item_view: "channel=" name, then
/// "\tiokind=" kind when set; item_c_view: "channel=" name; otherwise the name.
void unparse_ut_channel(ut_channel channel, printer_function printer, uview view);
/// Every channel under the view, last element first.
void unparse_ut_channels(ut_channels channels, printer_function printer, uview view);
/// "i" for the internal gate, else the gate's name.
void unparse_ut_gate(ut_gate gate, printer_function printer, uview view);
/// Every offer in list order, nothing between them.
void unparse_ut_experiments(ut_experiments experiments, printer_function printer, uview view);
/// " ! " and the offered value.
void unparse_ut_experiment(ut_experiment experiment, printer_function printer, uview view);
/// A constant as its name; an application as name "( " arguments " )".
void unparse_ut_term(ut_term term, printer_function printer, uview view);
/// The terms in list order, separated by ", ".
void unparse_ut_terms(ut_terms terms, printer_function printer, uview view);
/// "input" or "output".
void unparse_ut_in_out_put_t(ut_in_out_put_t kind, printer_function printer, uview view);
void unparse_casestring(casestring text, printer_function printer, uview view);
void unparse_nocasestring(nocasestring text, printer_function printer, uview view);
/// The number in decimal.
void unparse_int(int number, printer_function printer, uview view);
