// The command reader: turns the driver's input, one line at a time, into
// command terms for the main loop. A line holds a command word, then
// tab-separated key=value fields. The reader checks channel names, kind words,
// suspension flags and event texts against each other and against the current
// strategy, and yields a command, an error command C_Error(class, message), or
// C_Eof at the end of the input.
#pragma once

#include <cstdio>
#include <string_view>

#include "terms/terms.h"

/// Reads commands from this stream from now on (standard input until then).
void set_command_input(FILE* stream);

/// The next line of the command input, whole whatever its length, with its
/// final newline removed (a carriage return before it stays). A NUL byte ends
/// the line's text. Null at the end of the input or on a read error. The text
/// lives in the reader's one buffer and may be changed in place by the caller;
/// the next call overwrites it.
char* get_input();

/// The command word of a line and where the rest of the line begins.
struct FirstWord {
  std::string_view word;  ///< empty for a blank line or one that starts with a non-ASCII byte
  char* rest;             ///< the fields, after the separator and any blanks
};
/// Skips blanks; the word runs to the first blank, the end of the line or a byte
/// outside 7-bit ASCII. The line is not changed.
FirstWord first_word(char* line);

/// The next command: blank lines are skipped; C_Eof at the end of the input.
/// Release it with release_command once it has been handled.
main_command get_command();

/// Checks the fields of an input or output command (kind UT_EnumInput or
/// UT_EnumOutput). Returns the error command, or null when the fields agree.
/// Always stores the event text (null when absent), the parsed event option
/// (null when the text is no event) and the channel option; the caller owns
/// the two options.
main_command input_output_cmd(char* remains, ut_in_out_put_t kind, const char** evo_str,
                              ut_event_option* evo, ut_channel_option* chan_sug);

/// Releases a command from get_command with the option terms and texts made for
/// it. Shared and singleton parts stay.
void release_command(main_command command);
