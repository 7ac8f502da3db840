/*
 * Checks the rendered text of events, channels, terms and lists by passing a printer that collects
 * the pieces instead of writing them out. Helpers build the terms, the fixture supplies an input
 * and an output channel, and the tests compare the collected text with literal lines. The
 * collected text is shared by the whole file: the fixture empties it before each test, and a test
 * that renders more than once must empty it in between or expect the texts joined.
 */
#include "events/unparse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Global because a printer is a plain function pointer with no argument for a caller's own data.
std::string printed;
// Emptied only in SetUp, not by render, so a test that checks the pieces can render just once.
std::vector<std::string> pieces;

void capture(const char* text, uview /*view*/) {
  printed += text;
  pieces.emplace_back(text);
}

ut_term constant(const char* name) {
  return UT_FunctionTerm(mknocasestring(name), Nilut_terms());
}

ut_term apply(const char* name, std::vector<ut_term> arguments) {
  ut_terms list = Nilut_terms();
  // Each Consut_terms puts its term in front, so going backwards leaves the list in argument
  // order: for x, y first y is added, then x before it.
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) list = Consut_terms(*it, list);
  return UT_FunctionTerm(mknocasestring(name), list);
}

// Sets neither channel nor delta flag; a test that renders an item view sets both through on().
ut_event event(const char* gate, std::vector<ut_term> offers = {}) {
  ut_experiments list = Nilut_experiments();
  for (auto it = offers.rbegin(); it != offers.rend(); ++it)
    list = Consut_experiments(UT_Experiment(*it), list);
  return UT_Event(UT_External(mknocasestring(gate)), list);
}

class UnparseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    printed.clear();
    pieces.clear();
    in = UT_Channel(mkcasestring("in"));
    // The kind is an attribute set after construction; a channel without it prints no iokind item.
    in->iokind = UT_EnumInput();
    out = UT_Channel(mkcasestring("out"));
    out->iokind = UT_EnumOutput();
  }

  // Shared events keep their attributes between tests; each test sets its own.
  static ut_event on(ut_event e, ut_channel channel, bool delta = false) {
    // Both attributes are written every time, so a value left by an earlier test on the same
    // shared event cannot show up in the text.
    e->chan = channel;
    e->is_delta_event = delta;
    return e;
  }

  std::string render(ut_event e, uview view) {
    printed.clear();
    unparse_ut_event(e, capture, view);
    return printed;
  }

  ut_channel in = nullptr;
  ut_channel out = nullptr;
};

TEST_F(UnparseTest, EventInEveryView) {
  ut_event input = on(event("a", {constant("1")}), in);
  ut_event output = on(event("b", {apply("f", {constant("x"), constant("y")})}), out);
  // The suspension item follows the flag set here, not the gate's name.
  ut_event delta = on(event("Delta"), out, true);

  struct Case {
    ut_event e;
    uview view;
    const char* text;
  } cases[] = {
      {input, item_view, "event=a ! 1\tchannel=in"},
      {input, command_view, "A_EVENT\tevent=a ! 1\tchannel=in\n"},
      {input, base_view, "a ! 1"},
      {output, item_s_view, "event=b ! f( x, y )\tchannel=out\tsuspension=0"},
      {output, command_s_view, "A_EVENT\tevent=b ! f( x, y )\tchannel=out\tsuspension=0\n"},
      {delta, item_s_view, "event=Delta\tchannel=out\tsuspension=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.e, c.view), c.text) << c.text;
}

TEST_F(UnparseTest, ItemTextGoesOutPieceByPiece) {
  ut_event input = on(event("a", {constant("1")}), in);
  // Fixes where the pieces are split, not just the joined text: the tab before the channel is a
  // piece of its own.
  render(input, item_view);
  EXPECT_EQ(pieces, (std::vector<std::string>{"event=", "a", " ! ", "1", "\t", "channel=", "in"}));
}

TEST_F(UnparseTest, EventWithoutChannelHasNoChannelItem) {
  ut_event loose = on(event("loose"), nullptr);
  EXPECT_EQ(render(loose, item_view), "event=loose");
  EXPECT_EQ(render(loose, item_s_view), "event=loose\tsuspension=0");
}

TEST_F(UnparseTest, OffersAndTerms) {
  struct Case {
    ut_event e;
    const char* text;
  } cases[] = {
      {event("g", {apply("succ", {constant("0")})}), "g ! succ( 0 )"},
      {event("g", {constant("x"), constant("y"), constant("z")}), "g ! x ! y ! z"},
      {event("g", {apply("+", {apply("f", {constant("a")}), constant("b")})}),
       "g ! +( f( a ), b )"},
      {event("g", {apply("f", {apply("g", {constant("a"), constant("b")}), constant("c"),
                               apply("h", {apply("k", {constant("d")})})})}),
       "g ! f( g( a, b ), c, h( k( d ) ) )"},
      {UT_Event(UT_Internal(), Nilut_experiments()), "i"},
  };
  // base_view reads neither channel nor delta flag, so these events need no on().
  for (const Case& c : cases) EXPECT_EQ(render(c.e, base_view), c.text) << c.text;
}

TEST_F(UnparseTest, DeepTermsDoNotExhaustTheStack) {
  // "a + a + ... + a" with 300,000 operands, as the parser reads it from a driver
  // line: each "+" holds the chain before it.
  constexpr int kOperands = 300000;
  ut_term chain = constant("a");
  // The chain becomes the first argument each time, which nests 299,999 applications inside one
  // another.
  for (int i = 1; i < kOperands; ++i) chain = apply("+", {chain, constant("a")});
  const std::string text = render(event("g", {chain}), base_view);
  std::string expected_start = "g ! ";
  for (int i = 0; i < 3; ++i) expected_start += "+( ";
  EXPECT_EQ(text.substr(0, expected_start.size()), expected_start);
  const std::string expected_end = "a ), a ), a )";
  // The text is about 2.4 million characters long, so only its two ends and its length are
  // compared.
  EXPECT_EQ(text.substr(text.size() - expected_end.size()), expected_end);
  // Every "+" adds "+( " and ", a )" around the operand "a" at the bottom.
  EXPECT_EQ(text.size(), 4 + (kOperands - 1) * 8 + 1u);
}

TEST_F(UnparseTest, NamesKeepTheirFirstSpelling) {
  ut_event first = event("MiXed");
  ut_event again = event("MIXED");
  // Compares pointers: names differing only in case must yield the very same event. The spelling
  // expected below holds only if no earlier test used this name in another spelling.
  ASSERT_EQ(first, again);
  EXPECT_EQ(render(again, base_view), "MiXed");
}

TEST_F(UnparseTest, PercentSignsArePrintedUnchanged) {
  // Would change if a name were ever used as a format string on its way to the printer.
  EXPECT_EQ(render(event("p%s%d"), base_view), "p%s%d");
}

TEST_F(UnparseTest, Channels) {
  // Never given a kind, so its item must stop after the name.
  ut_channel unknown = UT_Channel(mkcasestring("nowhere"));
  struct Case {
    ut_channel channel;
    uview view;
    const char* text;
  } cases[] = {
      {in, item_view, "channel=in\tiokind=input"},
      {out, item_view, "channel=out\tiokind=output"},
      {out, item_c_view, "channel=out"},
      {out, command_view, "A_CHANNEL\tchannel=out\tiokind=output\n"},
      {unknown, item_view, "channel=nowhere"},
  };
  for (const Case& c : cases) {
    // These cases call the channel function directly, without render, so the text is emptied here.
    printed.clear();
    unparse_ut_channel(c.channel, capture, c.view);
    EXPECT_EQ(printed, c.text) << c.text;
  }
}

TEST_F(UnparseTest, ListsPrintLastElementFirst) {
  ut_channels channels = Consut_channels(in, Consut_channels(out, Nilut_channels()));
  unparse_ut_channels(channels, capture, command_view);
  EXPECT_EQ(printed,
            "A_CHANNEL\tchannel=out\tiokind=output\n"
            "A_CHANNEL\tchannel=in\tiokind=input\n");

  ut_event e1 = on(event("e1"), in);
  ut_event e2 = on(event("e2"), in);
  ut_event e3 = on(event("e3"), in);
  ut_events events = Consut_events(e1, Consut_events(e2, Consut_events(e3, Nilut_events())));
  printed.clear();
  unparse_ut_events(events, capture, command_view);
  EXPECT_EQ(printed,
            "A_EVENT\tevent=e3\tchannel=in\n"
            "A_EVENT\tevent=e2\tchannel=in\n"
            "A_EVENT\tevent=e1\tchannel=in\n");
  // The lists are released only after the last rendering that walks them.
  freelist_ut_events(events);
  freelist_ut_channels(channels);

  printed.clear();
  // An empty list writes nothing at all, not even a label or newline.
  unparse_ut_events(Nilut_events(), capture, command_s_view);
  EXPECT_EQ(printed, "");
}

TEST_F(UnparseTest, KindsAndNumbers) {
  unparse_ut_in_out_put_t(UT_EnumInput(), capture, iokind_view);
  unparse_ut_in_out_put_t(UT_EnumOutput(), capture, iokind_view);
  unparse_int(-42, capture, base_view);
  // The three calls append to one text with nothing between them: "input", "output" and "-42".
  EXPECT_EQ(printed, "inputoutput-42");
}

}  // namespace
