// The engine on the compiled example net (SHIL, LIQ, CHOC), with SHIL an input
// and LIQ and CHOC outputs, as the program is usually run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "expr/expr.h"

namespace {

// Each test drives the engine through state that outlives the fixture, so TearDown undoes what
// start sets up, ready for the next run.
class ExampleModelTest : public ::testing::Test {
 protected:
  void TearDown() override {
    engine_reset_for_tests();
    ut_unset_delta_event(out_);
    Global_detect_delta(out_)->detect_delta = false;
    if (channels_ != nullptr) freelist_ut_channels(channels_);
    if (inputs_ != nullptr) freelist_ut_gates(inputs_);
    if (outputs_ != nullptr) freelist_ut_gates(outputs_);
    // Cleared because a test may call TearDown itself before gtest does; the second call must not
    // free the lists again.
    channels_ = nullptr;
    inputs_ = nullptr;
    outputs_ = nullptr;
  }

  /// Starts the engine as the program does, with seed 1.
  std::string start(const char* strategy) {
    channels_ = Consut_channels(in_, Consut_channels(out_, Nilut_channels()));
    inputs_ = Consut_gates(UT_External(mknocasestring("SHIL")), Nilut_gates());
    outputs_ = Consut_gates(UT_External(mknocasestring("CHOC")),
                            Consut_gates(UT_External(mknocasestring("LIQ")), Nilut_gates()));
    in_->iokind = UT_EnumInput();
    out_->iokind = UT_EnumOutput();
    EXPECT_TRUE(ut_set_strategy(strategy));
    EXPECT_TRUE(ut_set_delta_event(out_, "Delta"));
    // caesar_expand_state offers a suspension event only on channels with this flag set, so under
    // traces no Delta enters the menu.
    Global_detect_delta(out_)->detect_delta = strcmp(strategy, "traces") != 0;
    testing::internal::CaptureStdout();
    ut_lotos_init(1, inputs_, outputs_, channels_);
    return testing::internal::GetCapturedStdout();
  }

  // New events enter the menu at the front, so the names run from the last met to the first:
  // "Delta SHIL" means SHIL was added before Delta.
  static std::string menu() {
    std::string text;
    for (ut_events cell = caesar_menu(); cell->prod_sel == sel_Consut_events;
         cell = cell->ut_events_1) {
      if (!text.empty()) text += " ";
      text += cell->ut_event_1->ut_gate_1->nocasestring_1->name;
    }
    return text;
  }

  /// The state bytes of an event's successor list, in list order.
  static std::vector<int> successors(const char* text) {
    std::vector<int> states;
    const ut_successors* list = parse_event(text)->dest;
    if (list == nullptr) return states;
    for_each_successor(list, [&states](const void* state) {
      states.push_back(*static_cast<const unsigned char*>(state));
    });
    return states;
  }

  static std::string printed(void (*print)(FILE*)) {
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    print(stream);
    // open_memstream guarantees text and size only after a flush or close, so the stream is closed
    // before they are read.
    fclose(stream);
    std::string result(text, size);
    free(text);
    return result;
  }

  ut_channel in_ = UT_Channel(mkcasestring("in"));
  ut_channel out_ = UT_Channel(mkcasestring("out"));
  ut_channels channels_ = nullptr;
  ut_gates inputs_ = nullptr;
  ut_gates outputs_ = nullptr;
};

TEST_F(ExampleModelTest, FirstMenuUnderEachStrategy) {
  struct Case {
    const char* strategy;
    const char* menu;
  };
  for (const Case& c :
       {Case{"ioco", "Delta SHIL"}, Case{"sim", "Delta SHIL"}, Case{"traces", "SHIL"}}) {
    SCOPED_TRACE(c.strategy);
    EXPECT_EQ(start(c.strategy), "");
    EXPECT_EQ(menu(), c.menu);
    EXPECT_EQ(successors("SHIL"), (std::vector<int>{0x60, 0x80}));
    EXPECT_EQ(parse_event("SHIL")->chan, in_);
    TearDown();
  }
}

TEST_F(ExampleModelTest, ARunUnderIoco) {
  start("ioco");
  EXPECT_EQ(printed(ut_print_state), "\t marquage = {unite 0}\n{0} \n");
  // The next menu shows the order of expansion: place 2 adds SHIL, then Delta; place 3 finds SHIL
  // already there and puts LIQ in front. LIQ is an output, so it clears add_delta for its channel
  // and place 3 gets no Delta successor.
  ut_check_input(parse_event("SHIL"), true);
  // Place 2 (SHIL only) is quiescent; place 3 offers SHIL and LIQ.
  EXPECT_EQ(menu(), "LIQ Delta SHIL");
  EXPECT_EQ(printed(ut_print_state), "\t marquage = {unite 0}\n{2} \n{3} \n");
  // A refused output must leave the superstate alone: LIQ is still accepted right after it.
  EXPECT_EQ(ut_check_output(parse_event("CHOC")), nullptr);
  EXPECT_EQ(ut_check_output(parse_event("LIQ")), parse_event("LIQ"));
  EXPECT_EQ(printed(ut_print_state), "\t marquage = {unite 0}\n{0} \n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(printed(ut_print_superstate), "super=0\tinit=0\ttrans=");
  testing::internal::GetCapturedStderr();
  // Most figures describe the current superstate, but #statesmaxrun 2 remains from places 2 and 3.
  // #events counts the menu, SHIL and Delta, while #eventsexp counts the two SHIL transitions,
  // since a suspension event is not a model transition.
  EXPECT_EQ(printed(ut_print_statistics),
            " #statesini 1 #statesall 1 #statesexp 1 #statesmaxrun 2 #statesmatchini 0"
            " #statesmatchexp 0 #statesmatchall 0 #sinkstates 0 #events 2 #eventsmax 2"
            " #eventsexp 2");
}

}  // namespace
