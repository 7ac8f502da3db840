/*
 * Turns the fields of the coverage and guide commands into command terms, and prints the answers
 * to such terms. The two halves meet only in the term: coverage_command and guide_command split
 * the text, check it and store the share, split, budget and check values as numbers, and
 * answer_coverage_command later reads them back and asks the engine. The first malformed field
 * found gives a C_Error term instead. Answers are put together piece by piece on standard output
 * and flushed once at the end.
 */
#include "primer/coverage_commands.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/coverage.h"
#include "events/unparse.h"
#include "primer/fields.h"

namespace {

/// A decimal number of at most 32 bits, ending at the end mark; null when the
/// text is no such number.
const char* read_number(const char* text, char end_mark, uint32_t* number) {
  // Wider than the result, so the range test can come after the step: at most 4294967295 goes in,
  // and ten times that plus 9 still fits in 64 bits.
  uint64_t value = 0;
  const char* c = text;
  for (; *c >= '0' && *c <= '9'; ++c) {
    value = value * 10 + static_cast<uint64_t>(*c - '0');
    if (value > UINT32_MAX) return nullptr;
  }
  // Refuses a text without digits as well as one with something else before the end mark. The
  // pointer returned is at the mark itself, so read_share goes on one character later.
  if (c == text || *c != end_mark) return nullptr;
  *number = static_cast<uint32_t>(value);
  return c;
}

/// One line per state, then one per transition.
void put_coverage_detail(const CoverageDetail& detail) {
  for (const CoverageDetail::State& state : detail.states) {
    std::printf("A_COVERAGE_STATE\tid=%u\tcount=%u\n", state.id, state.count);
  }
  for (const CoverageDetail::Transition& t : detail.transitions) {
    std::printf("A_COVERAGE_TRANSITION\tid=%u\tsource=%u\ttarget=%u\tkind=%s\tcount=%u\tlabel=%s\n",
                t.id, t.source, t.target, t.kind, t.count, t.label.c_str());
  }
}

/// "K/N" with K below N.
bool read_share(const char* text, GuideShare* share) {
  // "0/4" to "3/4" pass; "4/4" and "0/0" fail the last comparison. The part may already be stored
  // when the rest fails, so a share must not be used after false.
  const char* slash = read_number(text, '/', &share->part);
  return slash != nullptr && read_number(slash + 1, '\0', &share->count) != nullptr &&
         share->part < share->count;
}

/// "transitions" (the default), "steps" or "walk".
bool read_split(const char* text, GuideShare* share) {
  // Leaves split as it is, even for "transitions", and so relies on a fresh GuideShare that still
  // has its default.
  if (text == nullptr || std::strcmp(text, "transitions") == 0) return true;
  if (std::strcmp(text, "steps") == 0) {
    share->split = GuideShare::Split::steps;
  } else if (std::strcmp(text, "walk") == 0) {
    share->split = GuideShare::Split::walk;
  } else {
    return false;
  }
  return true;
}

/// A decimal number of at most 64 bits, the whole text.
bool read_budget(const char* text, uint64_t* budget) {
  uint64_t value = 0;
  const char* c = text;
  for (; *c >= '0' && *c <= '9'; ++c) {
    const auto digit = static_cast<uint64_t>(*c - '0');
    // Tested before multiplying, as a wrapped 64-bit value could not be recognised afterwards.
    // With value 1844674407370955161 a next digit 5 gives exactly UINT64_MAX and passes, while 6
    // lowers the limit to 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  if (c == text || *c != '\0') return false;
  *budget = value;
  return true;
}

/// The share, split and budget fields of C_GUIDE and C_COVERAGE; an error
/// command when one is malformed, else null.
main_command read_share_fields(const char* share_text, const char* split_text,
                               const char* budget_text, GuideShare* share) {
  if (share_text != nullptr && !read_share(share_text, share)) {
    return C_Error(mkcasestring("WrongValue"), mkcasestring("share is not K/N with K below N"));
  }
  if (!read_split(split_text, share)) {
    return C_Error(mkcasestring("WrongValue"),
                   mkcasestring("split is neither transitions, steps nor walk"));
  }
  if (budget_text != nullptr) {
    // Needs the split already read, so the order of these checks matters. A budget with another
    // split is refused whatever its text.
    if (share->split != GuideShare::Split::walk) {
      return C_Error(mkcasestring("WrongValue"), mkcasestring("budget needs split=walk"));
    }
    if (!read_budget(budget_text, &share->budget)) {
      return C_Error(mkcasestring("WrongValue"), mkcasestring("budget is not a number of steps"));
    }
  }
  return nullptr;
}

/// The share as the command carries it.
GuideShare share_of_command(main_command command) {
  // The reverse of keep_share: a member added to one has to be added to the other, or it is lost
  // between reading the command and answering it.
  GuideShare share;
  share.part = command->share_part;
  share.count = command->share_count;
  share.split = static_cast<GuideShare::Split>(command->share_split);
  share.budget = command->share_budget;
  return share;
}

void keep_share(const GuideShare& share, main_command command) {
  command->share_part = share.part;
  command->share_count = share.count;
  command->share_split = static_cast<int>(share.split);
  command->share_budget = share.budget;
}

// Unlike puts, fputs adds no line end, which lets one answer line be written in several pieces.
void put(const char* text) {
  std::fputs(text, stdout);
}

void put_guide(GuideAdvice advice) {
  put("A_GUIDE\t");
  // An input is printed as its whole event, an output only as the channel to watch, if there is
  // one. Both forms end with the reachable item, as in an event, a tab, "iokind=input", a tab and
  // "reachable=1".
  if (advice.input != nullptr) {
    unparse_ut_event(advice.input, stdout_printer, item_view);
    put("\tiokind=input");
  } else {
    if (advice.channel != nullptr) {
      unparse_ut_channel(advice.channel, stdout_printer, item_c_view);
      put("\t");
    }
    put("iokind=output");
  }
  std::printf("\treachable=%d\n", advice.reachable ? 1 : 0);
}

/// The item that C_COVERAGE adds when asked about a share.
void put_share_reachable(main_command command) {
  // share_given is needed because the share stored in the term has values even when the command
  // named none.
  if (!command->share_given) return;
  bool reachable = ut_share_reachable(share_of_command(command));
  std::printf("\tshare_reachable=%d", reachable ? 1 : 0);
}

/// A field that takes one digit from 0 to `highest`, the whole text; 0 when
/// the field is not given. Returns an error command when it is malformed.
main_command read_level(const char* text, const char* name, char highest, int* level) {
  *level = 0;
  if (text == nullptr) return nullptr;
  // An empty text fails the first comparison, since its end mark is below '0', so text[1] is not
  // read beyond the end.
  if (text[0] < '0' || text[0] > highest || text[1] != '\0') {
    std::string message = std::string(name) + " is neither 0";
    // Builds the list of allowed digits: highest '1' gives "neither 0 nor 1", highest '2' gives
    // "neither 0, 1 nor 2".
    for (char digit = '1'; digit <= highest; ++digit)
      message += std::string(digit == highest ? " nor " : ", ") + digit;
    return C_Error(mkcasestring("WrongValue"), mkcasestring(message.c_str()));
  }
  *level = text[0] - '0';
  return nullptr;
}

}  // namespace

main_command coverage_command(char* fields) {
  char* budget = nullptr;
  char* detail = nullptr;
  char* check = nullptr;
  char* share_text = nullptr;
  char* split_text = nullptr;
  // Sorted by key: they are looked up by binary search.
  Pair_t keys[] = {{"budget", &budget},
                   {"check", &check},
                   {"detail", &detail},
                   {"share", &share_text},
                   {"split", &split_text}};
  // Splits fields in place, so the pointers set here point into the caller's text and are used up
  // before returning.
  get_pairs(fields, keys, static_cast<int>(std::size(keys)));
  GuideShare share;
  if (main_command error = read_share_fields(share_text, split_text, budget, &share)) return error;
  int detail_level = 0;
  int check_level = 0;
  if (main_command error = read_level(detail, "detail", '1', &detail_level)) return error;
  if (main_command error = read_level(check, "check", '2', &check_level)) return error;
  // detail wins when both are asked for; the detailed answer prints no checks.
  main_command command = detail_level != 0
                             ? C_CoverageDetail()
                             : (check_level != 0 ? C_CoverageChecked() : C_Coverage());
  command->share_given = share_text != nullptr;
  keep_share(share, command);
  command->check = check != nullptr ? static_cast<int>(std::strtol(check, nullptr, 10)) : 0;
  return command;
}

main_command guide_command(char* fields) {
  char* budget = nullptr;
  char* share_text = nullptr;
  char* check = nullptr;
  char* defer = nullptr;
  char* split_text = nullptr;
  // Sorted by key: they are looked up by binary search.
  Pair_t keys[] = {{"budget", &budget},
                   {"check", &check},
                   {"defer", &defer},
                   {"share", &share_text},
                   {"split", &split_text}};
  get_pairs(fields, keys, static_cast<int>(std::size(keys)));
  GuideShare share;
  // The share fields are checked before check and defer, so a command with several malformed
  // fields reports just one error, from the first check that fails.
  if (main_command error = read_share_fields(share_text, split_text, budget, &share)) return error;
  int check_level = 0;
  int defer_level = 0;
  if (main_command error = read_level(check, "check", '2', &check_level)) return error;
  if (main_command error = read_level(defer, "defer", '1', &defer_level)) return error;
  main_command command = C_Guide();
  keep_share(share, command);
  command->check = check_level;
  command->check_defer = defer_level != 0;
  return command;
}

void answer_coverage_command(main_command command) {
  switch (command->prod_sel) {
    case sel_C_Reset:
      ut_restart();
      put("A_RESET\n");
      break;
    case sel_C_Coverage:
      put("A_COVERAGE\t");
      // Prints its items without ending the line, so further items can follow after a tab and the
      // line end comes last.
      ut_print_coverage(stdout);
      put_share_reachable(command);
      put("\n");
      break;
    case sel_C_CoverageDetail:
      put("A_COVERAGE_START\t");
      ut_print_coverage(stdout);
      put_share_reachable(command);
      put("\n");
      // The number of lines varies with the model, so the start and end lines are what bounds the
      // answer for its reader.
      put_coverage_detail(ut_coverage_detail());
      put("A_COVERAGE_END\n");
      break;
    case sel_C_CoverageChecked:
      put("A_COVERAGE\t");
      ut_print_coverage(stdout);
      put("\t");
      ut_print_checks(stdout, command->check >= 3);
      put_share_reachable(command);
      put("\n");
      break;
    case sel_C_Guide: {
      const GuideShare share = share_of_command(command);
      if (command->check >= 3) {
        put_guide(ut_guide_in_rounds(share));
      } else {
        put_guide(command->check != 0
                      ? ut_guide_checked(share, command->check >= 2, command->check_defer)
                      : ut_guide(share));
      }
      break;
    }
    default:
      KC_NO_DEFAULT("answer_coverage_command");
  }
  // Without this a driver reading through a pipe could wait for an answer still held in the stdio
  // buffer.
  std::fflush(stdout);
}
