/*
 * Turns the fields of coverage and guide requests into commands, and prints the answers to such
 * commands and to a reset on standard output. The two reading functions check the share and split
 * fields first and return an error command if one is malformed; otherwise they copy the numbers
 * into the command. answer_coverage_command later rebuilds the share from these numbers, asks the
 * engine and writes items separated by tabs.
 */
#include "primer/coverage_commands.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/coverage.h"
#include "primer/fields.h"
#include "primer/unparse.h"

namespace {

/// A decimal number of at most 32 bits, ending at the end mark; null when the
/// text is no such number.
const char* read_number(const char* text, char end_mark, uint32_t* number) {
  uint64_t value = 0;
  const char* c = text;
  for (; *c >= '0' && *c <= '9'; ++c) {
    value = value * 10 + static_cast<uint64_t>(*c - '0');
    // Checking after each digit keeps value small enough that the next multiplication fits in 64
    // bits. 4294967295 passes, 4294967296 is refused.
    if (value > UINT32_MAX) return nullptr;
  }
  // At least one digit is required, and nothing may stand between the digits and the end mark.
  if (c == text || *c != end_mark) return nullptr;
  *number = static_cast<uint32_t>(value);
  return c;
}

/// "K/N" with K below N.
bool read_share(const char* text, GuideShare* share) {
  // For "3/8" the first call stops at the slash with part 3, and the second reads count 8 up to
  // the end of the text. "8/8" fails the comparison, and so does a count of 0.
  const char* slash = read_number(text, '/', &share->part);
  return slash != nullptr && read_number(slash + 1, '\0', &share->count) != nullptr &&
         share->part < share->count;
}

/// "transitions" (the default) or "steps".
bool read_split(const char* text, GuideShare* share) {
  // A missing field leaves by_steps at the value the share started with.
  if (text == nullptr || std::strcmp(text, "transitions") == 0) return true;
  share->by_steps = std::strcmp(text, "steps") == 0;
  return share->by_steps;
}

/// The share and split fields of C_GUIDE and C_COVERAGE; an error command when
/// one is malformed, else null.
main_command read_share_fields(const char* share_text, const char* split_text, GuideShare* share) {
  // A missing share is no error and keeps the initial part and count. When both fields are
  // malformed, the share is the one reported.
  if (share_text != nullptr && !read_share(share_text, share)) {
    return C_Error(mkcasestring("WrongValue"), mkcasestring("share is not K/N with K below N"));
  }
  if (!read_split(split_text, share)) {
    return C_Error(mkcasestring("WrongValue"),
                   mkcasestring("split is neither transitions nor steps"));
  }
  return nullptr;
}

void put(const char* text) {
  std::fputs(text, stdout);
}

// Prints one line: an input event with iokind=input, or iokind=output with the channel before it
// if there is one. The channel brings its own tab, so no empty item appears without it.
void put_guide(GuideAdvice advice) {
  put("A_GUIDE\t");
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
  if (!command->share_given) return;
  bool reachable = ut_share_reachable(
      GuideShare{command->share_part, command->share_count, command->share_by_steps});
  std::printf("\tshare_reachable=%d", reachable ? 1 : 0);
}

/// A flag field, read as the suspension flag is: an integer, non-zero meaning yes.
bool flag(const char* value) {
  // A missing field and text without a leading number both mean no; "2" means yes.
  return value != nullptr && static_cast<int>(std::strtol(value, nullptr, 10)) != 0;
}

}  // namespace

main_command coverage_command(char* fields) {
  char* detail = nullptr;
  char* check = nullptr;
  char* share_text = nullptr;
  char* split_text = nullptr;
  // Sorted by key: they are looked up by binary search.
  Pair_t keys[] = {
      {"check", &check}, {"detail", &detail}, {"share", &share_text}, {"split", &split_text}};
  // The last argument is the number of entries in keys and must change with the table.
  get_pairs(fields, keys, 4);
  GuideShare share;
  if (main_command error = read_share_fields(share_text, split_text, &share)) return error;
  // detail takes precedence: when both flags are set, check has no effect.
  main_command command =
      flag(detail) ? C_CoverageDetail() : (flag(check) ? C_CoverageChecked() : C_Coverage());
  // Records whether a share was asked for, since the part and count are filled in either way;
  // put_share_reachable prints its item only if this is set.
  command->share_given = share_text != nullptr;
  command->share_part = share.part;
  command->share_count = share.count;
  command->share_by_steps = share.by_steps;
  return command;
}

main_command guide_command(char* fields) {
  char* share_text = nullptr;
  char* check = nullptr;
  char* defer = nullptr;
  char* split_text = nullptr;
  // Sorted by key: they are looked up by binary search.
  Pair_t keys[] = {
      {"check", &check}, {"defer", &defer}, {"share", &share_text}, {"split", &split_text}};
  get_pairs(fields, keys, 4);
  GuideShare share;
  if (main_command error = read_share_fields(share_text, split_text, &share)) return error;
  main_command command = C_Guide();
  command->share_part = share.part;
  command->share_count = share.count;
  command->share_by_steps = share.by_steps;
  // Kept as a number and not as a flag, because the answer tells 1 from 2 and above.
  command->check = check != nullptr ? static_cast<int>(std::strtol(check, nullptr, 10)) : 0;
  command->check_defer = flag(defer);
  return command;
}

// Each answer ends with a newline, and the flush at the end sends it out at once even when
// standard output is a pipe, so a waiting reader gets it.
void answer_coverage_command(main_command command) {
  switch (command->prod_sel) {
    case sel_C_Reset:
      ut_restart();
      put("A_RESET\n");
      break;
    case sel_C_Coverage:
      put("A_COVERAGE\t");
      ut_print_coverage(stdout);
      put_share_reachable(command);
      put("\n");
      break;
    case sel_C_CoverageDetail:
      // This answer spans several lines, so it has a start and an end line around the details; the
      // summary and the share item stay on the start line.
      put("A_COVERAGE_START\t");
      ut_print_coverage(stdout);
      put_share_reachable(command);
      put("\n");
      ut_print_coverage_detail(stdout);
      put("A_COVERAGE_END\n");
      break;
    case sel_C_CoverageChecked:
      put("A_COVERAGE\t");
      ut_print_coverage(stdout);
      put("\t");
      ut_print_checks(stdout);
      put_share_reachable(command);
      put("\n");
      break;
    case sel_C_Guide: {
      GuideShare share{command->share_part, command->share_count, command->share_by_steps};
      // check=0 asks for plain advice, check=1 for checked advice with false as the second
      // argument, and check=2 or more for the same with true. defer matters only when check is not
      // 0.
      put_guide(command->check != 0
                    ? ut_guide_checked(share, command->check >= 2, command->check_defer)
                    : ut_guide(share));
      break;
    }
    default:
      KC_NO_DEFAULT("answer_coverage_command");
  }
  std::fflush(stdout);
}
