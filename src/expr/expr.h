// Event expressions: parsing of event texts such as "G !f(x, y) ?z" into shared
// event terms.
#pragma once

#include "terms/terms.h"

/// UT_NoEvent() for a text without tokens, UT_YesEvent(event) for a well-formed
/// event, null for a syntax error. Prints nothing on standard output. The event
/// is shared; the UT_YesEvent around it is fresh (kc_free_fresh_node releases it).
ut_event_option parse_event_option(const char* text);
/// The event of a well-formed event text, else null.
ut_event parse_event(const char* text);
/// Why the last parse failed, e.g. "parse error at line 1, near position 7" or
/// "parser stack overflow at ..."; "" after a parse that succeeded. The parser
/// itself never prints it.
const char* event_parse_error();
/// The shared list with the term appended at its end.
ut_terms add_ut_term_behind(ut_terms list, ut_term term);
/// The shared list with the offer appended at its end.
ut_experiments add_ut_experiment_behind(ut_experiments list, ut_experiment experiment);
