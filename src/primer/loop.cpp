/*
 * Turns each command term into an engine call and prints the outcome as protocol lines. handle
 * picks the call by the command's prod_sel, wraps the result in an answer term and hands it to
 * put_answer, which chooses the heads and the view. Coverage commands take another way out,
 * through answer_coverage_command. Lists are freed after the answer that points at them, and the
 * command last, since its arguments are read until handle returns.
 */
#include "primer/loop.h"

#include <cerrno>
#include <cstdio>

#include "engine/engine.h"
#include "events/unparse.h"
#include "primer/coverage_commands.h"
#include "primer/reader.h"

namespace {

// fputs adds no newline, so every text passed in carries its own "\n" where a line ends.
void put(const char* text) {
  std::fputs(text, stdout);
}

// A null event is how the engine calls used here report failure; it selects the error line in
// put_status.
answer_status status_of(ut_event event) {
  return event != nullptr ? AnswerOk(event) : AnswerError();
}

// Prints the "A_<name>_OK" line with the event in the given view, or the
// "A_<name>_ERROR" line.
void put_status(answer_status status, const char* ok_head, const char* error_line, uview view) {
  KC_ASSERT_NONNULL(status);
  switch (status->prod_sel) {
    case sel_AnswerOk:
      put(ok_head);
      unparse_ut_event(status->ut_event_1, stdout_printer, view);
      put("\n");
      break;
    case sel_AnswerError:
      put(error_line);
      break;
    default:
      KC_NO_DEFAULT("put_status");
  }
}

// Answer terms live for one command only.
void release_answer(main_answer answer) {
  // The status is reached through the answer, so it has to go first. Answers such as A_Inputs
  // carry none, hence the null test.
  if (answer->answer_status_1 != nullptr) kc_free_fresh_node(answer->answer_status_1);
  kc_free_fresh_node(answer);
}

void answer_and_release(main_answer answer) {
  put_answer(answer);
  release_answer(answer);
}

// Answers one command; true when the loop is to end (a quit command or the end
// of input).
bool handle(main_command command) {
  switch (command->prod_sel) {
    case sel_C_Error:
      // Printed without an answer term, so it needs its own flush. The loop goes on after a bad
      // command.
      std::printf("A_ERROR %s: %s\n", command->casestring_1->name, command->casestring_2->name);
      std::fflush(stdout);
      break;
    case sel_C_Quit:
    case sel_C_Eof:
      // Nothing is printed here: A_QUIT comes from finalize in primer.cpp, after main_loop has
      // returned, for a quit and for the end of input alike.
      return true;
    case sel_C_Stats:
      // The term holds no figures; put_answer asks the engine for them while printing. A_StateId
      // and A_State work the same way.
      put_answer(A_Stats());
      break;
    case sel_C_StateId:
      put_answer(A_StateId());
      break;
    case sel_C_State:
      put_answer(A_State());
      break;
    case sel_C_Inputs: {
      ut_events list = ut_inputs(command->ut_channel_option_1);
      answer_and_release(A_Inputs(list));
      // The answer refers to this list while it is printed, so the list is freed only now.
      freelist_ut_events(list);
      break;
    }
    case sel_C_Outputs: {
      ut_events list = ut_outputs(command->ut_channel_option_1);
      answer_and_release(A_Outputs(list));
      freelist_ut_events(list);
      break;
    }
    case sel_C_CheckOutput:
      answer_and_release(A_CheckOutput(status_of(ut_check_output(command->ut_event_1))));
      break;
    case sel_C_Output:
      answer_and_release(A_Output(
          status_of(ut_next_output(command->ut_event_option_1, command->ut_channel_option_1))));
      break;
    case sel_C_CheckInput:
      answer_and_release(A_CheckInput(status_of(ut_check_input(command->ut_event_1, true))));
      break;
    case sel_C_Input:
      answer_and_release(A_Input(status_of(
          ut_next_input(command->ut_event_option_1, command->ut_channel_option_1, true))));
      break;
    case sel_C_GetInput:
      // Same engine call as C_Input but with false as the last argument, and put_answer gives the
      // reply its own A_GETINPUT head.
      answer_and_release(A_GetInput(status_of(
          ut_next_input(command->ut_event_option_1, command->ut_channel_option_1, false))));
      break;
    case sel_C_WhichIO:
      answer_and_release(A_WhichIO(
          ut_input_or_output(command->ut_channel_option_1, command->ut_sug_in_out_put_t_1)));
      break;
    case sel_C_Channels: {
      ut_channel_option option = command->ut_channel_option_1;
      ut_channels list = list_channels(option, command->ut_sug_in_out_put_t_1);
      answer_and_release(A_Channels(list));
      // Only the one-element list made for a named channel is ours; the other
      // lists are the engine's own.
      if (option->prod_sel == sel_UT_YesChannel) freelist_ut_channels(list);
      break;
    }
    case sel_C_Eot:
      answer_and_release(A_Eot(ut_eot() ? AnswerYes() : AnswerNo()));
      break;
    case sel_C_Reset:
    case sel_C_Coverage:
    case sel_C_CoverageDetail:
    case sel_C_Guide:
    case sel_C_CoverageChecked:
      answer_coverage_command(command);
      break;
    default:
      KC_NO_DEFAULT("main_loop");
  }
  return false;
}

}  // namespace

int main_loop() {
  bool finished = false;
  while (!finished) {
    main_command command = get_command();
    finished = handle(command);
    release_command(command);
    // Answers that cannot be written reach no driver: the run ends, and
    // primer_main reports it.
    if (std::ferror(stdout)) return errno != 0 ? errno : EIO;
  }
  return 0;
}

void put_answer(main_answer answer) {
  KC_ASSERT_NONNULL(answer);
  switch (answer->prod_sel) {
    case sel_A_CheckInput:
    case sel_A_Input:
      // Both commands get the same head, so a driver must know which one it sent. The OK head
      // stops at a tab for the event to follow, while the error line is complete.
      put_status(answer->answer_status_1, "A_INPUT_OK\t", "A_INPUT_ERROR\n", item_view);
      break;
    case sel_A_GetInput:
      put_status(answer->answer_status_1, "A_GETINPUT_OK\t", "A_GETINPUT_ERROR\n", item_view);
      break;
    case sel_A_CheckOutput:
    case sel_A_Output:
      // Outputs are printed in the "_s_" views, inputs in the plain ones; the list answers below
      // keep the same split.
      put_status(answer->answer_status_1, "A_OUTPUT_OK\t", "A_OUTPUT_ERROR\n", item_s_view);
      break;
    case sel_A_Inputs:
      // The START and END lines are written whatever the list holds, so a driver can read up to
      // END even when there are no events.
      put("A_INPUTS_START\n");
      unparse_ut_events(answer->ut_events_1, stdout_printer, command_view);
      put("A_INPUTS_END\n");
      break;
    case sel_A_Outputs:
      put("A_OUTPUTS_START\n");
      unparse_ut_events(answer->ut_events_1, stdout_printer, command_s_view);
      put("A_OUTPUTS_END\n");
      break;
    case sel_A_Channels:
      put("A_CHANNELS_START\n");
      unparse_ut_channels(answer->ut_channels_1, stdout_printer, command_view);
      put("A_CHANNELS_END\n");
      break;
    case sel_A_WhichIO:
      put("A_IOKIND\t");
      unparse_ut_channel(answer->ut_channel_1, stdout_printer, item_view);
      put("\n");
      break;
    case sel_A_State:
      put("A_STATE_START\n");
      ut_print_state(stdout);
      put("A_STATE_END\n");
      break;
    case sel_A_StateId:
      put("A_STATEID ");
      ut_print_superstate(stdout);
      put("\n");
      break;
    case sel_A_Stats:
      put("A_STATS\t");
      ut_print_statistics(stdout);
      put("\n");
      break;
    case sel_A_Quit:
      put("A_QUIT\n");
      break;
    case sel_A_Eot:
      KC_ASSERT_NONNULL(answer->answer_yes_no_1);
      switch (answer->answer_yes_no_1->prod_sel) {
        case sel_AnswerYes:
          put("A_EOT_YES\n");
          break;
        case sel_AnswerNo:
          put("A_EOT_NO\n");
          break;
        default:
          KC_NO_DEFAULT("put_answer");
      }
      break;
    default:
      KC_NO_DEFAULT("put_answer");
  }
  // Besides releasing the answer to a waiting driver, this sends out buffered debug lines and
  // makes a failed write show in ferror before main_loop tests it.
  std::fflush(stdout);
}
