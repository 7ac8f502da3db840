// The engine on the compiled example net (SHIL, LIQ, CHOC), with SHIL an input
// and LIQ and CHOC outputs, as the program is usually run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/coverage.h"
#include "engine/coverage_detail_text.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/model_graph.h"
#include "engine/sink.h"
#include "expr/expr.h"

namespace {

/// Keeps the engine's notes, one line each.
class NoteRecorder final : public EngineSink {
 public:
  // Each callback becomes one line of fixed text, so a test can compare a whole run of notes as
  // one string, for example "draw among 2" followed by "drawn 0".
  void seed_chosen(int seed) override { add("seed chosen " + std::to_string(seed)); }
  void successors_to_draw(int count) override { add("draw among " + std::to_string(count)); }
  void successor_drawn(int place) override { add("drawn " + std::to_string(place)); }
  void sink_states(int count) override { add("sink states " + std::to_string(count)); }
  void unknown_channel(const char* event_text) override {
    add(std::string("unknown channel ") + event_text);
  }
  void unparsable_delta_event(const char* text) override {
    add(std::string("unparsable delta-event ") + text);
  }
  void missing_delta_event() override { add("missing delta-event"); }
  void internal_error(const char* message) override {
    add(std::string("internal error ") + message);
  }

  const std::string& text() const { return text_; }

 private:
  // The newline ends every note, so the text stays empty exactly when no callback came;
  // FirstMenuUnderEachStrategy relies on that.
  void add(const std::string& line) { text_ += line + "\n"; }
  std::string text_;
};

class ExampleModelTest : public ::testing::Test {
 protected:
  // Also called by hand between the strategies of one test and then again by the test framework,
  // so it must bear a second call: the lists are released behind null checks and their pointers
  // cleared. The engine is reset before the lists it was given are released.
  void TearDown() override {
    engine_start_afresh();
    // The suspension event and the detection flag hang on the channel, not on the lists released
    // below, so they are undone separately; otherwise a "traces" run after "ioco" would start with
    // settings left from the earlier run.
    ut_unset_delta_event(out_);
    Global_detect_delta(out_)->detect_delta = false;
    if (channels_ != nullptr) freelist_ut_channels(channels_);
    if (inputs_ != nullptr) freelist_ut_gates(inputs_);
    if (outputs_ != nullptr) freelist_ut_gates(outputs_);
    channels_ = nullptr;
    inputs_ = nullptr;
    outputs_ = nullptr;
  }

  /// Starts the engine as the program does, with seed 1; returns the
  /// engine's notes meanwhile.
  std::string start(const char* strategy) {
    channels_ = Consut_channels(in_, Consut_channels(out_, Nilut_channels()));
    inputs_ = Consut_gates(UT_External(mknocasestring("SHIL")), Nilut_gates());
    outputs_ = Consut_gates(UT_External(mknocasestring("CHOC")),
                            Consut_gates(UT_External(mknocasestring("LIQ")), Nilut_gates()));
    in_->iokind = UT_EnumInput();
    out_->iokind = UT_EnumOutput();
    EXPECT_TRUE(ut_set_strategy(strategy));
    EXPECT_TRUE(ut_set_delta_event(out_, "Delta"));
    // Every strategy but "traces" detects quiescence. This has to be set before ut_lotos_init,
    // because an expansion reads the flag once, when it begins to build the menu.
    Global_detect_delta(out_)->detect_delta = strcmp(strategy, "traces") != 0;
    NoteRecorder notes;
    // The recorder is a local object, so the sink is taken back before it goes out of scope. Notes
    // made after start returns are not in the text.
    engine_set_sink(&notes);
    ut_lotos_init(1, inputs_, outputs_, channels_);
    engine_set_sink(nullptr);
    return notes.text();
  }

  // Gate names in menu order, which is newest first because menu_entry puts each new event at the
  // front. In the initial place SHIL is entered while the transitions are scanned and Delta after
  // them, giving "Delta SHIL".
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
    // An event without a successor list gives an empty vector. The result is the first byte of
    // each state, enough to tell the places of this net apart.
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
    // The buffer and its size are settled once the stream is closed, so the string is built after
    // this; the buffer then belongs to the caller and is freed here.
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
    // Compares pointers: the event must carry the very channel term the fixture holds, not merely
    // one of the same name.
    EXPECT_EQ(parse_event("SHIL")->chan, in_);
    TearDown();
  }
}

TEST_F(ExampleModelTest, ARunUnderIoco) {
  start("ioco");
  EXPECT_EQ(printed(ut_print_state), "\t marquage = {unite 0}\n{0} \n");
  // SHIL leads from the initial place to two places, and the superstate keeps both. Expanding
  // place 2 enters SHIL and then Delta; place 3 adds LIQ, which therefore stands first.
  ut_check_input(parse_event("SHIL"), true);
  // Place 2 (SHIL only) is quiescent; place 3 offers SHIL and LIQ.
  EXPECT_EQ(menu(), "LIQ Delta SHIL");
  EXPECT_EQ(printed(ut_print_state), "\t marquage = {unite 0}\n{2} \n{3} \n");
  // CHOC is not in the menu, so the check yields null. It must also leave the superstate as it
  // was, since the next line still finds LIQ there.
  EXPECT_EQ(ut_check_output(parse_event("CHOC")), nullptr);
  EXPECT_EQ(ut_check_output(parse_event("LIQ")), parse_event("LIQ"));
  EXPECT_EQ(printed(ut_print_state), "\t marquage = {unite 0}\n{0} \n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(printed(ut_print_superstate), "super=0\tinit=0\ttrans=");
  testing::internal::GetCapturedStderr();
  // The figures describe the last expansion, of the initial place alone, except statesmaxrun,
  // which keeps the two places reached after SHIL. The menu holds two events, Delta and SHIL,
  // while the two transitions counted as expanded are both SHIL: Delta is not a transition of the
  // net.
  EXPECT_EQ(printed(ut_print_statistics),
            " #statesini 1 #statesall 1 #statesexp 1 #statesmaxrun 2 #statesmatchini 0"
            " #statesmatchexp 0 #statesmatchall 0 #sinkstates 0 #events 2 #eventsmax 2"
            " #eventsexp 2");
}

// The net computes its transitions: the engine explores it from the initial
// place, breadth first, and numbers places and transitions in that order.
TEST_F(ExampleModelTest, CoverageOfTheExploredNet) {
  start("ioco");
  EXPECT_EQ(printed(ut_print_coverage), "states=1/4\ttransitions=0/8\treachable=1");
  ut_check_input(parse_event("SHIL"), true);
  ut_check_output(parse_event("LIQ"));
  // SHIL covers transitions 0 and 1 at once, and LIQ covers transition 3, making three. State 0 is
  // counted twice, at the start and on the return through LIQ; state 3 is not met.
  EXPECT_EQ(printed(ut_print_coverage), "states=3/4\ttransitions=3/8\treachable=1");
  EXPECT_EQ(coverage_detail_text(ut_coverage_detail()),
            "state\tid=0\tcount=2\n"
            "state\tid=1\tcount=1\n"
            "state\tid=2\tcount=1\n"
            "state\tid=3\tcount=0\n"
            "transition\tid=0\tsource=0\ttarget=1\tkind=input\tcount=1\tlabel=SHIL\n"
            "transition\tid=1\tsource=0\ttarget=2\tkind=input\tcount=1\tlabel=SHIL\n"
            "transition\tid=2\tsource=1\ttarget=1\tkind=input\tcount=0\tlabel=SHIL\n"
            "transition\tid=3\tsource=1\ttarget=0\tkind=output\tcount=1\tlabel=LIQ\n"
            "transition\tid=4\tsource=2\ttarget=3\tkind=input\tcount=0\tlabel=SHIL\n"
            "transition\tid=5\tsource=3\ttarget=3\tkind=input\tcount=0\tlabel=SHIL\n"
            "transition\tid=6\tsource=3\ttarget=0\tkind=output\tcount=0\tlabel=CHOC\n"
            "transition\tid=7\tsource=3\ttarget=0\tkind=output\tcount=0\tlabel=LIQ\n");
}

// Explored only in part at start, the net is completed as runs meet its
// places; the totals are unknown until then.
TEST_F(ExampleModelTest, CoverageOfANetExploredInPart) {
  // Must come before start, which does the first exploration.
  model_graph::set_first_exploration_limit(1);
  start("ioco");
  EXPECT_EQ(printed(ut_print_coverage), "states=1/?\ttransitions=0/?\treachable=1");
  ut_check_input(parse_event("SHIL"), true);
  EXPECT_EQ(printed(ut_print_coverage), "states=3/?\ttransitions=2/?\treachable=1");
  ut_check_input(parse_event("SHIL"), true);  // from place 2 to place 1
  // The second SHIL is taken from both current places, adding transitions 2 and 4 of the full
  // listing to 0 and 1. All four places have now been met, so the totals replace the question
  // marks.
  EXPECT_EQ(printed(ut_print_coverage), "states=4/4\ttransitions=4/8\treachable=1");
  // Guidance heads for the frontier of what is known, and past it.
  GuideAdvice advice = ut_guide({});
  // Transitions 3, 5, 6 and 7 are still uncovered at this point, so there is something left to
  // steer towards.
  EXPECT_TRUE(advice.reachable);
}

}  // namespace
