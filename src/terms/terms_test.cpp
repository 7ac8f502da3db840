/*
 * Checks how term nodes are stored and compared: strings, gates, events and channels built twice
 * from equal parts come back as the same node, while options, strategies and list cells of events
 * are new nodes that compare equal by structure. Shared nodes outlive the test that made them, and
 * attributes written to them stay visible through each later rebuild, so tests that set attributes
 * use names of their own. The later tests cover the operator and phylum tables, list length and
 * release, the fatal reports, which need a child process, and the exception for a failed
 * allocation.
 */
#include "terms/terms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// Serves as lookup as well as constructor: since the gate's name ignores case and the event is
// shared, a second call with "attrgate" returns the node made for "AttrGate", with the attributes
// set on it meanwhile.
ut_event event_of(const char* gate) {
  return UT_Event(UT_External(mknocasestring(gate)), Nilut_experiments());
}

// The spelling kept is that of the first call in the process, so no earlier code may have made
// this name in another case.
TEST(SharedStrings, NoCaseStringKeepsFirstSpelling) {
  nocasestring first = mknocasestring("DeltaX");
  nocasestring second = mknocasestring("DELTAX");
  EXPECT_EQ(first, second);
  EXPECT_STREQ(second->name, "DeltaX");
  EXPECT_TRUE(eq_nocasestring(first, second));
}

TEST(SharedStrings, CaseStringsDifferByCase) {
  EXPECT_NE(mkcasestring("in"), mkcasestring("IN"));
  EXPECT_EQ(mkcasestring("in"), mkcasestring("in"));
  // The two string kinds are unrelated pointer types, so both are cast to the common base to
  // compare addresses.
  EXPECT_NE(static_cast<kc_node*>(mkcasestring("same")),
            static_cast<kc_node*>(mknocasestring("same")));
}

TEST(SharedStrings, EmptyTextIsAString) {
  EXPECT_EQ(mkcasestring(""), mkcasestring(""));
  EXPECT_STREQ(mknocasestring("")->name, "");
}

TEST(SharedStrings, CaseInsensitiveCompare) {
  struct Case {
    const char* a;
    const char* b;
    // The result is more than a sign: differing characters give their difference, as with "[" (91)
    // and "{" (123), which yield -32 and must not be folded like letters. A string that ends first
    // gives -1 or 1, so "ab" against "abc" is -1 and not minus the code of "c".
    int sign;
  } cases[] = {{"abc", "ABC", 0}, {"ab", "abc", -1}, {"abc", "ab", 1},
               {"", "", 0},       {"a", "b", -1},    {"[", "{", -32}};
  for (const Case& c : cases) {
    EXPECT_EQ(kc_ci_strcmp(c.a, c.b), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(Sharing, EventsAreSharedAcrossCase) {
  ut_event a = UT_Event(
      UT_External(mknocasestring("Gate")),
      Consut_experiments(UT_Experiment(UT_FunctionTerm(mknocasestring("x"), Nilut_terms())),
                         Nilut_experiments()));
  ut_event b = UT_Event(
      UT_External(mknocasestring("GATE")),
      Consut_experiments(UT_Experiment(UT_FunctionTerm(mknocasestring("X"), Nilut_terms())),
                         Nilut_experiments()));
  // Sharing has to hold at each level below for this to work: strings, function term, experiment
  // and experiment list must all be the same nodes before the two events can be.
  EXPECT_EQ(a, b);
  EXPECT_TRUE(eq_ut_event(a, b));
  EXPECT_NE(a, event_of("Gate"));
  EXPECT_FALSE(eq_ut_event(a, event_of("Gate")));
}

TEST(Sharing, AttributesSeenThroughRebuiltTerm) {
  ut_event e = event_of("AttrGate");
  EXPECT_EQ(e->chan, nullptr);
  EXPECT_FALSE(e->is_delta_event);
  ut_channel ch = UT_Channel(mkcasestring("attr-channel"));
  // Attributes are no part of a node's identity: after these writes, the same gate and experiments
  // still lead to this event.
  e->chan = ch;
  e->is_delta_event = true;
  EXPECT_EQ(event_of("attrgate")->chan, ch);
  EXPECT_TRUE(event_of("ATTRGATE")->is_delta_event);
}

TEST(Sharing, ChannelsAndFlagHolders) {
  ut_channel in = UT_Channel(mkcasestring("in-test"));
  in->iokind = UT_EnumInput();
  EXPECT_EQ(UT_Channel(mkcasestring("in-test"))->iokind, UT_EnumInput());
  EXPECT_EQ(UT_Channel(mkcasestring("IN-TEST"))->iokind, nullptr);
  // The holder is found by its channel, so a flag written through one call is read back through
  // the next, without keeping the pointer.
  EXPECT_FALSE(Global_detect_delta(in)->detect_delta);
  Global_detect_delta(in)->detect_delta = true;
  EXPECT_TRUE(Global_detect_delta(in)->detect_delta);
  EXPECT_EQ(Global_add_delta(in), Global_add_delta(in));
  EXPECT_FALSE(Global_previous_was_delta(in)->was_delta);
  EXPECT_EQ(SuperId(mkcasestring("0-3"))->nr, -1);
}

TEST(Storage, FreshNodesAreDistinctButEqual) {
  ut_event e = event_of("FreshGate");
  ut_event_option o1 = UT_YesEvent(e);
  ut_event_option o2 = UT_YesEvent(e);
  ut_event_option other = UT_YesEvent(event_of("Other"));
  // Pointer comparison is not enough for these types; equality needs the eq_ functions, which
  // compare the contents.
  EXPECT_NE(o1, o2);
  EXPECT_TRUE(eq_ut_event_option(o1, o2));
  EXPECT_FALSE(eq_ut_event_option(o1, other));
  EXPECT_FALSE(eq_ut_event_option(o1, UT_NoEvent()));

  ut_events c1 = Consut_events(e, Nilut_events());
  ut_events c2 = Consut_events(e, Nilut_events());
  EXPECT_NE(c1, c2);
  EXPECT_TRUE(eq_ut_events(c1, c2));

  ut_strategy s1 = UT_StrategyIoco();
  ut_strategy s2 = UT_StrategyIoco();
  ut_strategy traces = UT_StrategyTraces();
  ut_strategy sim = UT_StrategyLCSim();
  EXPECT_NE(s1, s2);
  EXPECT_TRUE(eq_ut_strategy(s1, s2));
  EXPECT_FALSE(eq_ut_strategy(s1, traces));
  EXPECT_STREQ(s1->representation, "ioco");
  EXPECT_STREQ(traces->representation, "traces");
  EXPECT_STREQ(sim->representation, "sim");

  // Fresh nodes are the caller's to release.
  for (kc_node* node : std::initializer_list<kc_node*>{o1, o2, other, s1, s2, traces, sim})
    kc_free_fresh_node(node);
  // Releases the cells but neither the event in them nor the shared empty list at the end: c2
  // still refers to both after c1 is gone.
  freelist_ut_events(c1);
  freelist_ut_events(c2);
}

TEST(Storage, SingletonsAreUnique) {
  EXPECT_EQ(UT_NoEvent(), UT_NoEvent());
  EXPECT_EQ(Nilut_events(), Nilut_events());
  EXPECT_EQ(C_Quit(), C_Quit());
  EXPECT_EQ(UT_Internal(), UT_Internal());
  EXPECT_NE(static_cast<kc_node*>(UT_EnumInput()), static_cast<kc_node*>(UT_EnumOutput()));
}

TEST(TypeTables, NamesAndRanges) {
  EXPECT_STREQ(operator_info[sel_UT_Event].name, "UT_Event");
  // Sons are indexed from 0, so entry 1 of subphylum describes the second of the two.
  EXPECT_EQ(operator_info[sel_C_Error].no_sons, 2);
  EXPECT_EQ(operator_info[sel_C_Error].subphylum[1], phylum_casestring);
  EXPECT_STREQ(phylum_info[phylum_main_answer].name, "main_answer");
  // A phylum's operators are described by the first and last of a range, so reordering the gate
  // operators would change these values.
  EXPECT_EQ(phylum_info[phylum_ut_gate].first_operator, sel_UT_Internal);
  EXPECT_EQ(phylum_info[phylum_ut_gate].last_operator, sel_UT_External);
  // The texts for unknown numbers are made anew and are the caller's to free.
  const char* unknown_operator = kc_operatorname_or_error(9999);
  const char* unknown_phylum = kc_phylumname_or_error(-1);
  EXPECT_STREQ(unknown_operator, "Internal Error: unknown operator number: 9999");
  EXPECT_STREQ(unknown_phylum, "Internal Error: unknown phylum number: -1");
  std::free(const_cast<char*>(unknown_operator));
  std::free(const_cast<char*>(unknown_phylum));
}

TEST(Lists, LengthAndFree) {
  EXPECT_EQ(length_ut_events(Nilut_events()), 0);
  EXPECT_EQ(length_ut_channels(Nilut_channels()), 0);
  EXPECT_EQ(length_ut_gates(Nilut_gates()), 0);
  EXPECT_EQ(length_lotos_states(Nillotos_states()), 0);
  EXPECT_EQ(length_ut_experiments(Nilut_experiments()), 0);

  ut_event a = event_of("ListA");
  ut_events list = Consut_events(
      a, Consut_events(event_of("ListB"), Consut_events(event_of("ListC"), Nilut_events())));
  EXPECT_EQ(length_ut_events(list), 3);
  // Set before the list is released, to show afterwards that the element survived with its
  // attribute and is still the node found by name.
  a->kind = UT_EnumOutput();
  freelist_ut_events(list);
  freelist_ut_events(Nilut_events());
  EXPECT_EQ(event_of("LISTA"), a);
  EXPECT_EQ(a->kind, UT_EnumOutput());

  // Shared cells are never released: the list stays usable.
  ut_experiments shared = Consut_experiments(
      UT_Experiment(UT_FunctionTerm(mknocasestring("v"), Nilut_terms())), Nilut_experiments());
  EXPECT_EQ(length_ut_experiments(shared), 1);
}

using TermsDeathTest = ::testing::Test;

// Googletest runs suites whose names end in DeathTest ahead of the others. Each EXPECT_DEATH
// statement runs in a child process, so the fatal report does not end the test program.
TEST_F(TermsDeathTest, NullSonIsReported) {
  EXPECT_DEATH(
      UT_Event(nullptr, Nilut_experiments()),
      "Internal Error: Assertion failed at .*terms.cpp:[0-9]+: pointer ut_gate_1 is NULL\n");
}

TEST_F(TermsDeathTest, SonOfWrongPhylumIsReported) {
  // A real node of another phylum passes the null check, so the failure comes from the operator
  // number it carries, which the report can translate to a name and its true phylum.
  ut_gate wrong = reinterpret_cast<ut_gate>(Nilut_events());
  EXPECT_DEATH(UT_Event(wrong, Nilut_experiments()),
               "Internal Error: Assertion failed at .*:[0-9]+: illegal value for \\(ut_gate\\) "
               "ut_gate_1->prod_sel: Nilut_events \\([0-9]+\\) is a value of ut_events\n");
}

TEST_F(TermsDeathTest, InvalidOperatorNumberIsReported) {
  // No operator has number 4242, so the report prints the bare number where the previous test got
  // a name.
  EXPECT_DEATH(kc_assertionOperatorInPhylumFailed(4242, "x", "->prod_sel", "ut_event", "f.cpp", 7),
               "Internal Error: Assertion failed at f.cpp:7: illegal value for \\(ut_event\\) "
               "x->prod_sel: 4242 not a valid operator\n");
}

TEST_F(TermsDeathTest, OtherReports) {
  EXPECT_DEATH(kc_no_default_in_with("f", 3, "a.cpp"),
               "Internal Error: no default action defined in function f at a.cpp:3\n");
  EXPECT_DEATH(kc_assertionFailed("b.cpp", 9), "Internal Error: Assertion failed at b.cpp:9\n");
  // The function name in the report is put together from the prefix and the phylum's name:
  // "length_" and "ut_events".
  EXPECT_DEATH(kc_invalid_operator("length_", phylum_ut_events, 5, "c.cpp", sel_UT_Event),
               "Internal Error: invalid operator code in length_ut_events at c.cpp:5: UT_Event\n");
}

TEST_F(TermsDeathTest, ListOfWrongPhylum) {
  // The list is empty, so this also shows that the phylum is checked before the walk can stop at
  // the end of a list.
  ut_events wrong = reinterpret_cast<ut_events>(Nilut_channels());
  EXPECT_DEATH(length_ut_events(wrong),
               "illegal value for \\(ut_events\\) foreach_list_expression->prod_sel");
}

// A failed allocation is the caller's to report: it comes back as an
// exception that names the function.
TEST(Allocation, FailureThrowsOutOfMemoryNamingTheFunction) {
  // With a 64-bit size_t this is 2^63 - 1 bytes, more than an allocator can provide, so the
  // failure does not depend on the machine's free memory.
  const size_t too_much = static_cast<size_t>(-1) / 2;
  struct Case {
    const char* what;
    void* (*allocate)(size_t);
  };
  // Lambdas without captures convert to the plain function pointer, giving both allocators one
  // signature. With a null pointer, erealloc has no old block to keep or release.
  const Case cases[] = {
      {"out of memory in emalloc", [](size_t size) { return emalloc(size); }},
      {"out of memory in erealloc", [](size_t size) { return erealloc(nullptr, size); }},
  };
  for (const Case& c : cases) {
    try {
      c.allocate(too_much);
      // Reached when the call returns normally; an exception of another type passes the handler
      // and is reported by googletest as a failure.
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const OutOfMemory& error) {
      EXPECT_STREQ(error.what(), c.what);
    }
  }
}

}  // namespace
