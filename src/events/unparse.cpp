/*
 * Writes events, channels and their parts as text by handing pieces in order to a printer
 * callback, so no whole string is built here. The wider views call the same function again under a
 * narrower one: a command view puts label and newline around an item view, and an event's item
 * view wraps base_view. Each piece carries the view of the call that wrote it, so one line reaches
 * the printer under several views. Lists end in a Nil cell, which the loops test for before they
 * read an element.
 */
#include "events/unparse.h"

#include <cstdio>
#include <vector>

void stdout_printer(const char* text, uview /*view*/) {
  // fputs takes the text as it is, so a percent sign in a name is not read as a format, and it
  // adds no newline: line ends come from the command views.
  std::fputs(text, stdout);
}

void unparse_ut_event(ut_event event, printer_function printer, uview view) {
  KC_ASSERT_NONNULL(event);
  switch (view) {
    case command_view:
      printer("A_EVENT\t", view);
      unparse_ut_event(event, printer, item_view);
      printer("\n", view);
      break;
    case command_s_view:
      printer("A_EVENT\t", view);
      unparse_ut_event(event, printer, item_s_view);
      printer("\n", view);
      break;
    case item_view:
      printer("event=", view);
      unparse_ut_event(event, printer, base_view);
      if (event->chan != nullptr) {
        printer("\t", view);
        // Under item_c_view the channel gives its name alone; item_view would add its iokind to
        // the event's line.
        unparse_ut_channel(event->chan, printer, item_c_view);
      }
      break;
    case item_s_view:
      // The item is rendered under item_view, so the suspension item follows the channel, or
      // directly the event text when there is no channel.
      unparse_ut_event(event, printer, item_view);
      printer("\t", view);
      printer("suspension=", view);
      unparse_int(event->is_delta_event ? 1 : 0, printer, view);
      break;
    // Both base_view and any view without a case of its own end here, as plain text.
    default:
      unparse_ut_gate(event->ut_gate_1, printer, view);
      unparse_ut_experiments(event->ut_experiments_1, printer, view);
      break;
  }
}

namespace {

// Answers list the elements last first; a list is walked once into a vector
// rather than recursively, so a long menu cannot exhaust the stack.
std::vector<ut_event> elements(ut_events list) {
  // Holds the list's element pointers in list order; the callers walk it backwards.
  std::vector<ut_event> result;
  for (ut_events cell = list;; cell = cell->ut_events_1) {
    kc_assert_phylum(cell, phylum_ut_events, "foreach_list_expression", __FILE__, __LINE__);
    if (cell->prod_sel == sel_Nilut_events) break;
    result.push_back(cell->ut_event_1);
  }
  return result;
}

std::vector<ut_channel> elements(ut_channels list) {
  std::vector<ut_channel> result;
  for (ut_channels cell = list;; cell = cell->ut_channels_1) {
    kc_assert_phylum(cell, phylum_ut_channels, "foreach_list_expression", __FILE__, __LINE__);
    if (cell->prod_sel == sel_Nilut_channels) break;
    result.push_back(cell->ut_channel_1);
  }
  return result;
}

}  // namespace

void unparse_ut_events(ut_events events, printer_function printer, uview view) {
  std::vector<ut_event> all = elements(events);
  // A list built as e1, e2, e3 is written e3, e2, e1.
  for (auto it = all.rbegin(); it != all.rend(); ++it) unparse_ut_event(*it, printer, view);
}

void unparse_ut_channel(ut_channel channel, printer_function printer, uview view) {
  KC_ASSERT_NONNULL(channel);
  switch (view) {
    case command_view:
      printer("A_CHANNEL\t", view);
      unparse_ut_channel(channel, printer, item_view);
      printer("\n", view);
      break;
    case item_view:
      unparse_ut_channel(channel, printer, item_c_view);
      // A null iokind leaves the item out altogether, so the line then ends after the channel's
      // name.
      if (channel->iokind != nullptr) {
        printer("\tiokind=", view);
        unparse_ut_in_out_put_t(channel->iokind, printer, iokind_view);
      }
      break;
    case item_c_view:
      printer("channel=", view);
      unparse_casestring(channel->casestring_1, printer, view);
      break;
    default:
      unparse_casestring(channel->casestring_1, printer, view);
      break;
  }
}

void unparse_ut_channels(ut_channels channels, printer_function printer, uview view) {
  std::vector<ut_channel> all = elements(channels);
  for (auto it = all.rbegin(); it != all.rend(); ++it) unparse_ut_channel(*it, printer, view);
}

void unparse_ut_gate(ut_gate gate, printer_function printer, uview view) {
  KC_ASSERT_NONNULL(gate);
  switch (gate->prod_sel) {
    case sel_UT_Internal:
      printer("i", view);
      break;
    case sel_UT_External:
      // The name is read only for an external gate; an internal one is written from its selector
      // alone.
      unparse_nocasestring(gate->nocasestring_1, printer, view);
      break;
    default:
      KC_NO_DEFAULT("unparse_ut_gate");
  }
}

void unparse_ut_experiments(ut_experiments experiments, printer_function printer, uview view) {
  for (ut_experiments cell = experiments;; cell = cell->ut_experiments_1) {
    kc_assert_phylum(cell, phylum_ut_experiments, "foreach_list_expression", __FILE__, __LINE__);
    if (cell->prod_sel == sel_Nilut_experiments) break;
    unparse_ut_experiment(cell->ut_experiment_1, printer, view);
  }
}

void unparse_ut_experiment(ut_experiment experiment, printer_function printer, uview view) {
  KC_ASSERT_NONNULL(experiment);
  // The mark leads each offer, so a list needs no separator: gate a with offers x and y gives "a !
  // x ! y".
  printer(" ! ", view);
  unparse_ut_term(experiment->ut_term_1, printer, view);
}

// Infix chains such as "a + a + ... + a" are read without nesting but are
// applications nested as deep as the chain is long, so terms are written with
// an explicit stack of the applications still open rather than by recursion.
void unparse_ut_term(ut_term term, printer_function printer, uview view) {
  struct Application {
    // Moved on before an argument is written, so that the loop finds the next argument here once
    // that one, however deep, is done.
    ut_terms rest;  // the arguments still to write
    bool first;
  };
  // For f(x, y) the stack holds one entry: "f", "( " and "x" are written, then ", " and "y", and
  // the Nil tail writes " )" and empties it.
  std::vector<Application> open;  // innermost last
  for (;;) {
    KC_ASSERT_NONNULL(term);
    unparse_nocasestring(term->nocasestring_1, printer, view);
    // A constant has an empty argument list: it gets no parentheses and opens nothing.
    if (term->ut_terms_1->prod_sel != sel_Nilut_terms) {
      printer("( ", view);
      open.push_back({term->ut_terms_1, true});
    }
    // On to the next argument, closing each application that has none left.
    for (;;) {
      // Reached with nothing open after a lone constant or once the outermost application is
      // closed; either way the term is complete.
      if (open.empty()) return;
      // This reference is good only until the vector changes. The next push comes after the break,
      // when it is out of scope, and the pop is its last use.
      Application& application = open.back();
      kc_assert_phylum(application.rest, phylum_ut_terms, "foreach_list_expression", __FILE__,
                       __LINE__);
      if (application.rest->prod_sel != sel_Nilut_terms) {
        if (!application.first) printer(", ", view);
        application.first = false;
        term = application.rest->ut_term_1;
        application.rest = application.rest->ut_terms_1;
        break;
      }
      printer(" )", view);
      // The loop goes on with the enclosing application, so several can close in a row, as in "g(
      // f( a ) )".
      open.pop_back();
    }
  }
}

// Its depth does not grow with the terms' nesting, as unparse_ut_term does not recurse. That
// function walks arguments itself, so the separator stands in both places.
void unparse_ut_terms(ut_terms terms, printer_function printer, uview view) {
  bool first = true;
  for (ut_terms cell = terms;; cell = cell->ut_terms_1) {
    kc_assert_phylum(cell, phylum_ut_terms, "foreach_list_expression", __FILE__, __LINE__);
    if (cell->prod_sel == sel_Nilut_terms) break;
    if (!first) printer(", ", view);
    first = false;
    unparse_ut_term(cell->ut_term_1, printer, view);
  }
}

void unparse_ut_in_out_put_t(ut_in_out_put_t kind, printer_function printer, uview view) {
  KC_ASSERT_NONNULL(kind);
  switch (kind->prod_sel) {
    case sel_UT_EnumInput:
      printer("input", view);
      break;
    case sel_UT_EnumOutput:
      printer("output", view);
      break;
    default:
      KC_NO_DEFAULT("unparse_ut_in_out_put_t");
  }
}

void unparse_casestring(casestring text, printer_function printer, uview view) {
  KC_ASSERT_NONNULL(text);
  printer(text->name, view);
}

void unparse_nocasestring(nocasestring text, printer_function printer, uview view) {
  KC_ASSERT_NONNULL(text);
  printer(text->name, view);
}

void unparse_int(int number, printer_function printer, uview view) {
  // A 32-bit int needs at most 12 bytes here: the 11 characters of -2147483648 and the terminator.
  // The buffer ends with this call, so a printer that keeps the text must copy it.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", number);
  printer(digits, view);
}
