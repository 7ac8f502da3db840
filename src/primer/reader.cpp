#include "primer/reader.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/engine.h"
#include "expr/expr.h"
#include "primer/channels.h"
#include "primer/coverage_commands.h"
#include "primer/fields.h"

namespace {

FILE* command_input = nullptr;

// One buffer for every line, grown to the longest line met. A line is read
// whole: cutting it into pieces would answer one command several times and
// could turn a long event text into a different, valid event.
char* line_buffer = nullptr;
size_t line_capacity = 0;
constexpr size_t kKeptCapacity = 64 * 1024;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_ascii(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}

char fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_word(std::string_view word, std::string_view name) {
  if (word.size() != name.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (fold(word[i]) != fold(name[i])) return false;
  return true;
}

// ---- Error commands ----
// The classes and fixed messages are few and shared. The messages that repeat
// driver text (an unknown command line, an unparsable event) are made as
// texts of their own and released with the command, so a long run of bad
// lines does not fill the sharing table.

impl_casestring* pending_text = nullptr;

main_command error(const char* error_class, const char* message) {
  return C_Error(mkcasestring(error_class), mkcasestring(message));
}

main_command error_quoting(const char* error_class, const char* driver_text) {
  auto* text = new (emalloc(sizeof(impl_casestring))) impl_casestring();
  text->prod_sel = sel__Str;
  size_t length = std::strlen(driver_text);
  text->name = static_cast<char*>(emalloc(length + 1));
  std::memcpy(text->name, driver_text, length + 1);
  if (pending_text != nullptr) {
    // The previous command was never released; its text is dropped here.
    std::free(pending_text->name);
    std::free(pending_text);
  }
  pending_text = text;
  return C_Error(mkcasestring(error_class), text);
}

void release_option(ut_event_option option) {
  if (option != nullptr) kc_free_fresh_node(option);
}

void release_option(ut_channel_option option) {
  if (option != nullptr) kc_free_fresh_node(option);
}

bool is_yes_channel(ut_channel_option option) {
  return option->prod_sel == sel_UT_YesChannel;
}

ut_channel channel_of(ut_channel_option option) {
  return option->ut_channel_1;
}

// ---- Command words ----

enum class Word {
  Eot,
  Stats,
  StateId,
  State,
  Quit,
  Inputs,
  Outputs,
  Input,
  GetInput,
  Output,
  IoKind,
  Channels,
  Coverage,
  Reset,
  Guide,
};

struct CommandWord {
  const char* name;
  Word word;
};

constexpr CommandWord command_words[] = {
    {"C_EOT", Word::Eot},           {"C_STATS", Word::Stats},   {"C_STATEID", Word::StateId},
    {"C_STATE", Word::State},       {"C_QUIT", Word::Quit},     {"C_INPUTS", Word::Inputs},
    {"C_OUTPUTS", Word::Outputs},   {"C_INPUT", Word::Input},   {"C_GETINPUT", Word::GetInput},
    {"C_OUTPUT", Word::Output},     {"C_IOKIND", Word::IoKind}, {"C_CHANNELS", Word::Channels},
    {"C_COVERAGE", Word::Coverage}, {"C_RESET", Word::Reset},   {"C_GUIDE", Word::Guide},
};

const CommandWord* find_command_word(std::string_view word) {
  for (const CommandWord& known : command_words)
    if (same_word(word, known.name)) return &known;
  return nullptr;
}

// ---- The channel of a list command ----
main_command list_command(char* remains, ut_in_out_put_t kind) {
  char* co_str = nullptr;
  Pair_t keys[] = {{"channel", &co_str}};
  get_pairs(remains, keys, 1);

  ut_channel_option chan_sug = UT_NoChannel();
  if (co_str != nullptr) {
    ut_channel channel = known_channel(co_str);
    if (channel == nullptr) return error("WrongValue", "unknown channel");
    if (!eq_ut_in_out_put_t(channel->iokind, kind))
      return error("Inconsistency", "given channel has wrong io-kind");
    chan_sug = UT_YesChannel(channel);
  }
  return kind->prod_sel == sel_UT_EnumInput ? C_Inputs(chan_sug) : C_Outputs(chan_sug);
}

// ---- Channel and kind of C_IOKIND and C_CHANNELS ----
main_command kind_command(char* remains, Word word) {
  char* co_str = nullptr;
  char* ko_str = nullptr;
  Pair_t keys[] = {{"channel", &co_str}, {"iokind", &ko_str}};
  get_pairs(remains, keys, 2);

  ut_channel_option chan_sug = UT_NoChannel();
  ut_sug_in_out_put_t kind_sug = UT_Sug_None();
  ut_in_out_put_t chan_kind = nullptr;
  main_command failure = nullptr;

  if (co_str != nullptr) {
    ut_channel channel = known_channel(co_str);
    if (channel != nullptr) {
      chan_sug = UT_YesChannel(channel);
      chan_kind = channel->iokind;
    } else {
      failure = error("WrongValue", "unknown channel");
    }
  }
  if (ko_str != nullptr) {
    if (kc_ci_strcmp(ko_str, "output") == 0) {
      kind_sug = UT_Sug_EnumOutput();
    } else if (kc_ci_strcmp(ko_str, "input") == 0) {
      kind_sug = UT_Sug_EnumInput();
    } else {
      // An unknown kind word is reported in place of an unknown channel.
      if (failure != nullptr) kc_free_fresh_node(failure);
      failure = error("WrongValue", "unknown iokind");
    }
  }
  if (co_str != nullptr && ko_str != nullptr && failure == nullptr) {
    bool output_as_input =
        chan_kind->prod_sel == sel_UT_EnumOutput && kind_sug->prod_sel == sel_UT_Sug_EnumInput;
    bool input_as_output =
        chan_kind->prod_sel == sel_UT_EnumInput && kind_sug->prod_sel == sel_UT_Sug_EnumOutput;
    if (output_as_input || input_as_output)
      failure = error("Inconsistency", "channel and iokind fields contradict each other");
  }
  if (failure != nullptr) {
    release_option(chan_sug);
    return failure;
  }
  return word == Word::IoKind ? C_WhichIO(chan_sug, kind_sug) : C_Channels(chan_sug, kind_sug);
}

// ---- Finishing an input or output command ----

main_command input_command(ut_event_option evo, ut_channel_option chan_sug) {
  release_option(chan_sug);  // the check of an input ignores the channel
  if (evo->prod_sel == sel_UT_YesEvent) {
    ut_event event = evo->ut_event_1;
    release_option(evo);
    return C_CheckInput(event);
  }
  return error("ArgumentMissing", "Usage: C_INPUT event-to-be-executed");
}

main_command output_command(ut_event_option evo, ut_channel_option chan_sug) {
  switch (ut_strategy_cur()->prod_sel) {
    case sel_UT_StrategyIoco:
    case sel_UT_StrategyTraces: {
      release_option(chan_sug);
      if (evo->prod_sel == sel_UT_YesEvent) {
        ut_event event = evo->ut_event_1;
        release_option(evo);
        return C_CheckOutput(event);
      }
      return error("ArgumentMissing", "Usage: C_OUTPUT event-to-be-checked");
    }
    case sel_UT_StrategyLCSim:
      return C_Output(evo, chan_sug);
    default:
      KC_NO_DEFAULT("output_command");
  }
}

main_command getinput_command(ut_event_option evo, ut_channel_option chan_sug) {
  switch (ut_strategy_cur()->prod_sel) {
    case sel_UT_StrategyIoco:
    case sel_UT_StrategyTraces:
      return C_GetInput(evo, chan_sug);
    case sel_UT_StrategyLCSim:
      release_option(evo);
      release_option(chan_sug);
      return error("Illegal", "C_GETINPUT not allowed for strategy sim");
    default:
      KC_NO_DEFAULT("getinput_command");
  }
}

main_command io_command(char* remains, Word word) {
  ut_in_out_put_t kind = word == Word::Output ? UT_EnumOutput() : UT_EnumInput();
  const char* evo_str = nullptr;
  ut_event_option evo = nullptr;
  ut_channel_option chan_sug = nullptr;
  if (main_command failure = input_output_cmd(remains, kind, &evo_str, &evo, &chan_sug)) {
    release_option(evo);
    release_option(chan_sug);
    return failure;
  }
  if (evo == nullptr) {
    release_option(chan_sug);
    return error_quoting("ParseErrorEvent", evo_str);
  }
  switch (word) {
    case Word::Input:
      return input_command(evo, chan_sug);
    case Word::Output:
      return output_command(evo, chan_sug);
    default:
      return getinput_command(evo, chan_sug);
  }
}

}  // namespace

void set_command_input(FILE* stream) {
  command_input = stream;
}

char* get_input() {
  FILE* stream = command_input != nullptr ? command_input : stdin;
  // One exceptionally long line should not keep its memory for the rest of a
  // long run.
  if (line_capacity > kKeptCapacity) {
    std::free(line_buffer);
    line_buffer = nullptr;
    line_capacity = 0;
  }
  ssize_t length = getline(&line_buffer, &line_capacity, stream);
  if (length <= 0) return nullptr;
  if (line_buffer[length - 1] == '\n') line_buffer[length - 1] = '\0';
  return line_buffer;
}

FirstWord first_word(char* line) {
  char* start = line;
  while (is_blank(*start)) ++start;
  char* end = start;
  while (*end != '\0' && !is_blank(*end) && is_ascii(*end)) ++end;
  FirstWord result{std::string_view(start, static_cast<size_t>(end - start)), end};
  if (*end == '\0') return result;
  char* rest = end + 1;  // the character that ended the word
  while (is_blank(*rest)) ++rest;
  result.rest = rest;
  return result;
}

main_command get_command() {
  char* line = nullptr;
  FirstWord first{};
  do {
    line = get_input();
    if (line == nullptr) return C_Eof();
    first = first_word(line);
  } while (first.word.empty());

  const CommandWord* known = find_command_word(first.word);
  if (known == nullptr) return error_quoting("UnknownCommand", line);
  switch (known->word) {
    case Word::Eot:
      return C_Eot();
    case Word::Stats:
      return C_Stats();
    case Word::StateId:
      return C_StateId();
    case Word::State:
      return C_State();
    case Word::Quit:
      return C_Quit();
    case Word::Inputs:
      return list_command(first.rest, UT_EnumInput());
    case Word::Outputs:
      return list_command(first.rest, UT_EnumOutput());
    case Word::IoKind:
    case Word::Channels:
      return kind_command(first.rest, known->word);
    case Word::Input:
    case Word::GetInput:
    case Word::Output:
      return io_command(first.rest, known->word);
    case Word::Coverage:
      return coverage_command(first.rest);
    case Word::Reset:
      return C_Reset();
    case Word::Guide:
      return guide_command(first.rest);
  }
  KC_NO_DEFAULT("get_command");
}

// ---- The fields of an input or output command, checked in this order ----
main_command input_output_cmd(char* remains, ut_in_out_put_t kind, const char** evo_str_out,
                              ut_event_option* evo_out, ut_channel_option* chan_sug_out) {
  char* co_str = nullptr;
  char* evo_str = nullptr;
  char* s_str = nullptr;
  Pair_t keys[] = {{"channel", &co_str}, {"event", &evo_str}, {"suspension", &s_str}};
  get_pairs(remains, keys, 3);

  ut_channel_option chan_sug = UT_NoChannel();
  ut_event_option evo = UT_NoEvent();
  main_command failure = nullptr;
  bool suspension = false;
  bool suspension_given = s_str != nullptr;

  // 1. The event text.
  if (evo_str != nullptr) evo = parse_event_option(evo_str);

  // 2. The channel must exist and be of the command's kind.
  if (co_str != nullptr) {
    ut_channel channel = known_channel(co_str);
    if (channel == nullptr) {
      failure = error("WrongValue", "unknown channel");
    } else if (eq_ut_in_out_put_t(channel->iokind, kind)) {
      chan_sug = UT_YesChannel(channel);
    } else {
      failure = error("Inconsistency", "given channel has wrong io-kind");
    }
  }

  // 3. Observed quiescence without an event stands for the channel's suspension event.
  if (failure == nullptr && suspension_given) {
    // Read like the seed, as an int: a number beyond 32 bits keeps its low
    // 32 bits, so 4294967296 is 0 (false), as atoi reads it.
    suspension = static_cast<int>(std::strtol(s_str, nullptr, 10)) != 0;
    if (suspension && evo_str == nullptr) {
      if (co_str != nullptr) {
        if (ut_event delta = ut_delta_event_cur(channel_of(chan_sug))) {
          release_option(evo);
          evo = UT_YesEvent(delta);
        } else {
          failure = error("Inconsistency", "no suspension event defined for channel");
        }
      } else {
        failure = error("ArgumentMissing", "no channel or event given");
      }
    }
  }

  bool has_event = evo != nullptr && evo->prod_sel == sel_UT_YesEvent;

  // 4. The suspension flag must say whether the event is the channel's suspension event.
  if (failure == nullptr && has_event && suspension_given && co_str != nullptr &&
      is_yes_channel(chan_sug)) {
    ut_event delta = ut_delta_event_cur(channel_of(chan_sug));
    if (delta == nullptr) {
      suspension_given = false;
    } else if ((evo->ut_event_1 == delta) != suspension) {
      failure = error("Inconsistency", "event and suspension fields contradict each other");
    }
  }

  // 5. ... and whether it is a suspension event at all.
  if (failure == nullptr && has_event && suspension_given &&
      evo->ut_event_1->is_delta_event != suspension)
    failure = error("Inconsistency", "event and suspension fields contradict each other");

  // 6. An event the engine has put on another channel.
  if (failure == nullptr && has_event && co_str != nullptr && is_yes_channel(chan_sug)) {
    ut_channel event_channel = evo->ut_event_1->chan;
    if (event_channel != nullptr && !eq_ut_channel(event_channel, channel_of(chan_sug)))
      failure = error("Inconsistency", "event and channel fields contradict each other");
  }

  *evo_str_out = evo_str;
  *evo_out = evo;
  *chan_sug_out = chan_sug;
  return failure;
}

void release_command(main_command command) {
  if (command == nullptr) return;
  switch (command->prod_sel) {
    case sel_C_Channels:
    case sel_C_WhichIO:
    case sel_C_Inputs:
    case sel_C_Outputs:
      release_option(command->ut_channel_option_1);
      break;
    case sel_C_GetInput:
    case sel_C_Input:
    case sel_C_Output:
      release_option(command->ut_event_option_1);
      release_option(command->ut_channel_option_1);
      break;
    case sel_C_Error:
      if (pending_text != nullptr && command->casestring_2 == pending_text) {
        std::free(pending_text->name);
        std::free(pending_text);
        pending_text = nullptr;
      }
      break;
    default:
      break;
  }
  kc_free_fresh_node(command);
}
