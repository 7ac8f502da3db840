/*
 * Checks the shard merge on fixture summaries of one four-shard test with seed 42, mostly by
 * editing a fixture's JSON text and merging the result. Small helpers load fixtures into
 * SummaryFile values and turn a MergedResult into printed text. The tests feed those through
 * merge_summaries and look at the fields, the terminal text, the merged JSON and the report made
 * from them. The last tests go through run_merge instead, with real files in the test temp
 * directory, to cover option parsing, reading, writing and exit status. The edits depend on exact
 * substrings of the fixtures, so a change to a fixture's layout or numbers has to be carried over
 * here.
 */
#include "tester/scale/merge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace tester {
namespace {

// TESTDATA_DIR is a macro the build has to supply; the fixtures are looked up in its merge
// subdirectory.
std::string fixture_path(const std::string& name) {
  return std::string(TESTDATA_DIR) + "/merge/" + name;
}

// The name kept is the bare fixture name, not the path, because notes and error messages quote it
// and the tests compare those texts. Streaming rdbuf() leaves the state of `in` alone, so the
// check after it still reports a file that did not open. That check is not fatal: a missing
// fixture goes on with empty text.
SummaryFile fixture(const std::string& name) {
  std::ifstream in(fixture_path(name));
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(in) << name;
  return {name, text.str(), ""};
}

// Keeps the given order, which matters where a test gives shards out of order or expects an error
// to name two files in turn.
std::vector<SummaryFile> fixtures(const std::vector<std::string>& names) {
  std::vector<SummaryFile> files;
  for (const std::string& name : names) files.push_back(fixture(name));
  return files;
}

// Gives the K of each merged shard in the order the result holds them, so comparing with a sorted
// list also checks the order.
std::vector<std::uint32_t> merged_shards(const MergedResult& result) {
  std::vector<std::uint32_t> shards;
  for (const ShardResult& shard : result.merged) shards.push_back(shard.shard.index);
  return shards;
}

std::string printed(const MergedResult& result) {
  std::ostringstream out;
  print_merged(out, result);
  return out.str();
}

// Finds the last line that is not blank: from the last character that is no newline it searches
// back for the newline before it. In "a\nb\n" that character is at 2 and the newline at 1, so the
// result is "b\n", its own newline included. With a single line rfind gives npos, and adding 1
// wraps to 0, the start of the text. On a failure the trace follows the verdict line, so this
// suits results without one.
std::string verdict_line_of(const MergedResult& result) {
  const std::string text = printed(result);
  const std::size_t end = text.find_last_not_of('\n');
  return text.substr(text.rfind('\n', end) + 1);
}

TEST(Merge, PassingShardsGiveOneVerdictTheUnionAndTheTotals) {
  // Given as 3, 1, 4 on purpose: the merged shards must come out by K whatever the order of the
  // files.
  const MergedResult result =
      merge_summaries(fixtures({"shard-3.json", "shard-1.json", "shard-4-pass.json"}));
  // Shard 2 is not given: named, and the verdict waits for it.
  EXPECT_EQ(result.verdict, "incomplete");
  EXPECT_EQ(merge_exit_status(result), 2);
  EXPECT_EQ(result.missing, std::vector<std::uint32_t>{2});
  EXPECT_EQ(merged_shards(result), (std::vector<std::uint32_t>{1, 3, 4}));
  EXPECT_EQ(result.seed, 42);
  EXPECT_EQ(result.shards, 4u);
  // The addends here and below are those of shards 1, 3 and 4 in that order.
  EXPECT_EQ(result.runs, 3 + 4 + 3);
  EXPECT_EQ(result.steps, 25 + 25 + 25);
  EXPECT_EQ(result.inputs, 11 + 12 + 13);
  // Ids that several shards covered appear once, and the counts below are the sizes of these
  // unions: 6 transitions and 3 states, not the sums of the shards' own counts.
  EXPECT_EQ(result.covered_transitions, (std::vector<std::int64_t>{0, 1, 2, 5, 6, 8}));
  EXPECT_EQ(result.covered_states, (std::vector<std::int64_t>{0, 1, 3}));
  EXPECT_EQ(result.transitions.covered, 6);
  EXPECT_EQ(result.transitions.total, 9);
  EXPECT_EQ(result.states.covered, 3);
  EXPECT_EQ(result.states.total, 4);
  const std::string text = printed(result);
  EXPECT_NE(text.find("shard 2/4  missing: no summary"), std::string::npos) << text;
  // 6 of 9 is 66.66...%, shown as 66.6 because shares are cut off rather than rounded to nearest.
  EXPECT_NE(text.find("INCOMPLETE after 75 steps in 10 runs of 3 of 4 shards, seed 42; "
                      "transitions 6/9 (66.6%), states 3/4; missing: 2/4"),
            std::string::npos)
      << text;
}

TEST(Merge, TheVerdictLineGivesSharesAsEveryReportDoes) {
  // Rounded down, a tiny share not shown as none, no share of an empty model.
  const struct {
    // Covers the four ways to show a count: a share cut to one decimal; 1 of 3000, about 0.03%,
    // which would otherwise read as 0.0%; a total of zero, where there is nothing to divide by;
    // and an unknown total, where only the covered count is given.
    ItemCount transitions;
    const char* shown;
  } cases[] = {
      {{6, 9}, "transitions 6/9 (66.6%), states 0"},
      {{1, 3000}, "transitions 1/3000 (<0.1%), states 0"},
      {{0, 0}, "transitions 0/0, states 0"},
      {{5, std::nullopt}, "transitions 5, states 0"},
  };
  for (const auto& c : cases) {
    // A result filled in by hand, so the defaults show in the text: seed 0, and states without a
    // total, hence "states 0". The newline in the expected text pins that nothing follows the
    // states.
    MergedResult result;
    result.verdict = "pass";
    result.transitions = c.transitions;
    const std::string text = printed(result);
    EXPECT_NE(text.find(std::string("seed 0; ") + c.shown + "\n"), std::string::npos) << text;
  }
}

TEST(Merge, AFailureInAnyShardFailsTheTestShortestTraceFirst) {
  const MergedResult result =
      merge_summaries(fixtures({"shard-1.json", "shard-2.json", "shard-3.json", "shard-4.json"}));
  EXPECT_EQ(result.verdict, "fail");
  EXPECT_EQ(merge_exit_status(result), 1);
  EXPECT_TRUE(result.missing.empty());
  ASSERT_EQ(result.failures.size(), 2u);
  // `failures` holds positions in `merged`, not shard numbers. Shard 4 sits at position 3 and
  // shard 2 at position 1, and shard 4 comes first for its shorter trace although its K is higher.
  EXPECT_EQ(result.merged[result.failures[0]].shard.index, 4u);  // 2 steps
  EXPECT_EQ(result.merged[result.failures[1]].shard.index, 2u);  // 3 steps
  const Json json = merged_summary_json(result);
  EXPECT_EQ(json["verdict"], "fail");
  // The trace at the top level is that of the shortest failure, here shard 4's. Comparing dumped
  // text rather than values also pins the order of the keys, kind before event.
  EXPECT_EQ(json["trace"].dump(),
            R"([{"kind":"input","event":"SHIL"},{"kind":"output","event":"CHOC"}])");
  // Entry 1 is shard 2, in the same order as `failures`. Its command has the shard as its third
  // word, after the program and --shard.
  EXPECT_EQ(json["failures"][1]["shard"].dump(), "[2,4]");
  EXPECT_EQ(json["failures"][1]["command"][2], "2/4");
  EXPECT_EQ(json["failures"][1]["allowed"].dump(), R"([{"kind":"output","event":"LIQ"}])");
  EXPECT_EQ(json["coverage"].dump(), R"({"states":[4,4],"transitions":[8,9]})");
  EXPECT_EQ(json["steps"], 25 + 13 + 25 + 2);
  const std::string text = printed(result);
  // The seed after the verdict is the test's 42, while the trace is headed by shard 4's own seed,
  // the one its run used.
  EXPECT_NE(text.find("FAIL in shards 4/4, 2/4 after 65 steps in 10 runs of 4 shards, seed 42; "
                      "transitions 8/9 (88.8%), states 4/4\n"
                      "Trace (shard 4/4, seed 812447143):\n"
                      "     1  input       SHIL\n"
                      "     2  output      CHOC  <- not allowed\n"),
            std::string::npos)
      << text;
}

TEST(Merge, AFailureStandsWhileMissingAndUnfinishedShardsAreNamed) {
  const MergedResult result =
      merge_summaries(fixtures({"shard-2.json", "shard-4-interrupted.json"}));
  EXPECT_EQ(result.verdict, "fail");
  // A shard with an unfinished summary is not missing: 4 is listed as unfinished only, and 1 and
  // 3, which have no summary, as missing only.
  EXPECT_EQ(result.missing, (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(result.unfinished, std::vector<std::uint32_t>{4});
  const std::string text = printed(result);
  EXPECT_NE(text.find("shard 4/4  seed 812447143  interrupted (did not finish), 9 steps in 2 runs"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("; missing: 1/4, 3/4; did not finish: 4/4"), std::string::npos) << text;
  // The mark goes on the last step of the trace, and what was allowed at that point follows it.
  // Shard 2 gives both an allowed list and a command, so both lines are expected.
  EXPECT_NE(text.find("     3  output      CHOC  <- not allowed\nAllowed there: LIQ\n"
                      "To repeat this shard: tester --shard 2/4 -s 42"),
            std::string::npos)
      << text;
}

TEST(Merge, AShardThatDidNotFinishMakesItIncomplete) {
  const MergedResult result =
      merge_summaries(fixtures({"shard-1.json", "shard-3.json", "shard-4-interrupted.json"}));
  EXPECT_EQ(result.verdict, "incomplete");
  EXPECT_EQ(result.unfinished, std::vector<std::uint32_t>{4});
  // With no failed shard the status is 2; in the test above, shard 2's failure outranks the same
  // interrupted summary.
  EXPECT_EQ(merge_exit_status(result), 2);
}

TEST(Merge, IsIdempotentAndTakesAFinishedRunOfAShardOverAnUnfinishedOne) {
  const std::vector<std::string> once = {"shard-1.json", "shard-2.json", "shard-3.json",
                                         "shard-4-pass.json"};
  std::vector<SummaryFile> twice = fixtures(once);
  // Taken by value so that the copy can be renamed and then moved into the list. The new name
  // shows that a repeat is recognised by what the summary holds and not by its file name.
  for (SummaryFile file : fixtures(once)) {
    file.name = "copy-of-" + file.name;
    twice.push_back(std::move(file));
  }
  const Json expected = merged_summary_json(merge_summaries(fixtures(once)));
  const MergedResult result = merge_summaries(twice);
  // The notes differ between these merges, four here and one in the reruns below, and yet the JSON
  // must be equal, so the merged summary may not carry them.
  EXPECT_EQ(merged_summary_json(result), expected);
  EXPECT_EQ(result.notes.size(), 4u);
  EXPECT_EQ(result.notes[0], "copy-of-shard-1.json repeats shard-1.json (shard 1/4): counted once");

  // Both orders must give the same result and the same note: the finished summary wins by being
  // finished, not by coming first or last.
  for (const auto& order :
       {std::vector<std::string>{"shard-4-interrupted.json", "shard-4-pass.json"},
        std::vector<std::string>{"shard-4-pass.json", "shard-4-interrupted.json"}}) {
    std::vector<std::string> names = {"shard-1.json", "shard-2.json", "shard-3.json"};
    names.insert(names.end(), order.begin(), order.end());
    const MergedResult rerun = merge_summaries(fixtures(names));
    EXPECT_EQ(merged_summary_json(rerun), expected);
    EXPECT_TRUE(rerun.unfinished.empty());
    ASSERT_EQ(rerun.notes.size(), 1u);
    EXPECT_EQ(rerun.notes[0],
              "shard-4-pass.json replaces shard-4-interrupted.json (shard 4/4), which did not "
              "finish");
  }
}

TEST(Merge, RefusesSummariesThatAreNotOfOneTest) {
  SummaryFile other_count = fixture("shard-1.json");
  other_count.name = "of-two.json";
  // The lengths in these edits are those of the texts searched for, 13 characters for
  // "shard":[1,4] with its quotes. If a fixture no longer holds the text, find gives npos and
  // replace throws std::out_of_range.
  other_count.text->replace(other_count.text->find("\"shard\":[1,4]"), 13, "\"shard\":[1,2]");
  SummaryFile other_seed = fixture("shard-3.json");
  other_seed.name = "seed-43.json";
  other_seed.text->replace(other_seed.text->find("\"test_seed\":42"), 14, "\"test_seed\":43");
  // With the seed a shard of that test would have.
  other_seed.text->replace(other_seed.text->find("\"seed\":366367759"), 16,
                           "\"seed\":" + std::to_string(shard_seed(43, {3, 4})));
  // Each error is a part of the expected message. Two summaries are of one test only when the
  // digest, the number of shards and the test seed all agree, and the cases vary these in turn.
  // The two results for shard 4/4 are both finished, so nothing decides between them and the merge
  // refuses, unlike a finished and an unfinished one.
  const struct {
    std::vector<SummaryFile> files;
    std::string error;
  } cases[] = {
      {fixtures({"shard-1.json", "other-test.json"}),
       "shard-1.json and other-test.json are summaries of different tests (sha256:5f3c8e0a9d2b..., "
       "4 shards, seed 42; sha256:000000000000..., 4 shards, seed 42)"},
      {{fixture("shard-2.json"), other_count},
       "shard-2.json and of-two.json are summaries of "
       "different tests"},
      {{fixture("shard-2.json"), other_seed}, "seed 42; sha256:5f3c8e0a9d2b..., 4 shards, seed 43"},
      {fixtures({"shard-4.json", "shard-4-pass.json"}),
       "shard-4.json and shard-4-pass.json hold different results for shard 4/4"},
      {{}, "give the summaries of the shards to merge"},
      {{SummaryFile{"gone.json", std::nullopt, "No such file or directory"}},
       "no summary could be read\n  gone.json: cannot read it: No such file or directory"},
  };
  for (const auto& c : cases) {
    try {
      merge_summaries(c.files);
      // Reached only when nothing was thrown; the try block is used instead of EXPECT_THROW
      // because the message has to be checked too.
      ADD_FAILURE() << "merged: " << c.error;
    } catch (const MergeError& error) {
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
    }
  }
}

// A shard's summary is a file from elsewhere: its message and its command's
// words reach the terminal with their control bytes escaped.
TEST(Merge, ControlBytesOfASummaryNeverReachTheTerminal) {
  SummaryFile hostile = fixture("shard-2.json");
  std::string& text = hostile.text.value();
  // ASSERT_NE needs a function returning void, and leaves only this lambda when it fails, not the
  // test; it does keep replace from being called with npos.
  const auto replace = [&text](const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  replace("\"FAIL at step 3", "\"\\u001b]0;owned\\u0007\\u001b[2JFAIL at step 3");
  replace("\"drinks-machine-early-choc\"", "\"drinks\\u001b[31m\"");
  const std::string shown = printed(merge_summaries({hostile, fixture("shard-3.json")}));
  // Searches the whole output, not just the message line, so a control byte let through in any
  // printed field fails the test. The checks below make sure the text was shown in escaped form
  // and not simply dropped.
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;
  EXPECT_NE(shown.find("\\x1B]0;owned\\x07\\x1B[2JFAIL at step 3"), std::string::npos) << shown;
  EXPECT_NE(shown.find("drinks\\x1B[31m"), std::string::npos) << shown;
}

TEST(Merge, NamesASummaryItCannotReadAndMergesTheRest) {
  const std::string good = fixture("shard-1.json").text.value();
  // Each call starts again from the good text, so a case differs from a readable summary by one
  // edit and its error can come only from that edit. It returns a string, which rules out the
  // ASSERT macros here.
  const auto with = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  // The edits keep the text well formed unless that is the point. In the "steps" case the old
  // number is left under a key "x", and the trace and allowed cases add a field after "seconds".
  // Several values lie just past a limit: shard 5 of 4, id 9 where 9 transitions are numbered 0 to
  // 8, and 2147483648, one more than a signed 32-bit seed can hold. 1e400 is too large for a
  // double, so the parser itself rejects it.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"{\"verdict\":", "it is no JSON"},
      {"[1,2]", "it is no JSON object"},
      {with("\"seed\":1616377404", "\"seed\":1e400"), "it is no JSON"},
      {with("\"steps\":", "\"steps\":1e400,\"x\":"), "it is no JSON"},
      {R"({"verdict":"pass","seed":42,"runs":1,"steps":9,"inputs":4,"coverage":{"states":[1,4],"transitions":[1,9]}})",
       "it is not the summary of a shard (tester --shard)"},
      {with("\"verdict\":\"pass\"", "\"verdict\":\"ok\""),
       "\"verdict\" is \"ok\", not pass, fail, error or interrupted"},
      {with("\"shard\":[1,4]", "\"shard\":[5,4]"), "\"shard\" is [5,4], not [K, N]"},
      {with("\"shard\":[1,4]", "\"shard\":1"), "\"shard\" is 1, not [K, N]"},
      {with("\"finished\":true", "\"finished\":1"), "\"finished\" is not true or false"},
      {with("\"finished\":true,", ""), "it has no \"finished\""},
      {with("\"runs\":3", "\"runs\":-3"), "\"runs\" is -3, not a whole number"},
      {with("\"seed\":1616377404", "\"seed\":0"), "\"seed\" is 0, not a non-zero 32-bit seed"},
      {with("\"test_seed\":42", "\"test_seed\":2147483648"), "\"test_seed\" is 2147483648"},
      // A shard's seed is mixed from the test's: any other was not this test's.
      {with("\"seed\":1616377404", "\"seed\":7"),
       "\"seed\" is 7, but shard 1/4 of the test with seed 42 runs with seed 1616377404"},
      {with("\"test_seed\":42", "\"test_seed\":43"), "of the test with seed 43 runs with seed"},
      {with("\"transitions\":[0,1,2]", "\"transitions\":[0,1,9]"),
       "the id 9 in \"covered\".\"transitions\" is not below the total 9"},
      {with("\"transitions\":[0,1,2]", "\"transitions\":[0,\"1\"]"),
       "an id in \"covered\".\"transitions\" is \"1\", not a whole number"},
      {with("\"states\":[2,4]", "\"states\":[5,4]"), "\"coverage\".\"states\" covers more"},
      {with("\"seconds\":1.5", "\"seconds\":\"long\""), "\"seconds\" is \"long\""},
      {with("\"seconds\":1.5", "\"seconds\":1.5,\"trace\":[{\"kind\":\"input\"}]"),
       "it has no \"event\""},
      {with("\"seconds\":1.5", "\"seconds\":1.5,\"allowed\":{}"), "\"allowed\" is no list"},
  };
  for (const auto& c : cases) {
    const MergedResult result =
        merge_summaries({{"bad.json", c.text, ""}, fixture("shard-3.json")});
    EXPECT_EQ(result.verdict, "incomplete") << c.error;
    // Fatal, because the next checks index the first entry.
    ASSERT_EQ(result.unreadable.size(), 1u) << c.error;
    EXPECT_EQ(result.unreadable[0].first, "bad.json");
    EXPECT_NE(result.unreadable[0].second.find(c.error), std::string::npos)
        << result.unreadable[0].second;
    // The unreadable summary adds nothing, not even the fields that did parse, while shard 3 is
    // still merged.
    EXPECT_EQ(merged_shards(result), std::vector<std::uint32_t>{3});
  }
}

// A shard that stopped with an error before it could read primer or the model
// names a test without their digests: it did not finish, and the rest merge.
TEST(Merge, AShardThatStoppedBeforeItsTestDidNotFinish) {
  SummaryFile stopped = fixture("shard-2.json");
  std::string& text = stopped.text.value();
  const auto replace = [&text](const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  // Changing the start of the digest makes this a different test by identity. Only together with
  // "finished" false, set below, is that accepted.
  replace("\"test\":\"sha256:5f3c", "\"test\":\"sha256:0000");
  replace("\"verdict\":\"fail\"", "\"verdict\":\"error\"");
  replace("\"finished\":true", "\"finished\":false");
  // Both orders are tried because the identity must come from the summary that finished: taking it
  // from the first file would give 0000 in the second order.
  for (const auto& files : {std::vector<SummaryFile>{fixture("shard-1.json"), stopped},
                            std::vector<SummaryFile>{stopped, fixture("shard-1.json")}}) {
    const MergedResult result = merge_summaries(files);
    EXPECT_EQ(result.verdict, "incomplete");
    // Eleven characters are the "sha256:" prefix and the first four digits of the digest.
    EXPECT_EQ(result.test.substr(0, 11), "sha256:5f3c");
    EXPECT_EQ(result.unfinished, std::vector<std::uint32_t>{2});
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_NE(result.notes[0].find("taken as shard 2/4 not finished"), std::string::npos)
        << result.notes[0];
    EXPECT_NE(verdict_line_of(result).find("did not finish: 2/4"), std::string::npos);
  }
  // A finished shard of another test is still refused.
  EXPECT_THROW(merge_summaries({stopped, fixture("shard-1.json"), fixture("other-test.json")}),
               MergeError);
}

// Summaries that each read well but cannot all be true of one test are
// refused, naming the files, rather than added up into a verdict.
TEST(Merge, RefusesSummariesThatContradictEachOther) {
  // Takes and returns the file by value, so the calls can be nested in the case table. A missing
  // text is reported and the file left as it was, so replace is not reached with npos.
  const auto changed = [](SummaryFile file, const std::string& from, const std::string& to) {
    const std::size_t at = file.text->find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) file.text->replace(at, from.size(), to);
    return file;
  };
  // The largest std::int64_t. A sum beyond it would be signed overflow, which is undefined, so the
  // limit has to be tested before adding. In the first case shard 1 alone reaches the limit
  // exactly and still fits; shard 3 goes beyond it and is therefore the file named.
  const std::string most = "9223372036854775807";
  // With a null total there is no bound to hold the ids against when this file is read alone. The
  // case with id 499 therefore reads well, and the contradiction shows only against the 9
  // transitions of shard 3.
  const SummaryFile unknown_total =
      changed(fixture("shard-1.json"), "\"transitions\":[3,9]", "\"transitions\":[3,null]");
  const struct {
    std::vector<SummaryFile> files;
    std::string error;
  } cases[] = {
      {{changed(fixture("shard-1.json"), "\"steps\":25", "\"steps\":" + most),
        changed(fixture("shard-3.json"), "\"steps\":25", "\"steps\":" + most)},
       "the \"steps\" of the shards add up to more than " + most + " (shard-3.json gives " + most +
           "): a summary's count is wrong"},
      {{fixture("shard-1.json"),
        changed(fixture("shard-3.json"), "\"runs\":4", "\"runs\":" + most)},
       "the \"runs\" of the shards add up to more than"},
      {{fixture("shard-1.json"),
        changed(fixture("shard-3.json"), "\"transitions\":[2,9]", "\"transitions\":[2,10]")},
       "shard-1.json and shard-3.json give the model different numbers of transitions (9 and "
       "10)"},
      {{changed(fixture("shard-1.json"), "\"states\":[2,4]", "\"states\":[2,5]"),
        fixture("shard-3.json")},
       "give the model different numbers of states (5 and 4)"},
      // A shard that did not know the total covered more than another says
      // there is.
      {{changed(unknown_total, "\"transitions\":[0,1,2]", "\"transitions\":[0,1,499]"),
        fixture("shard-3.json")},
       "shard-1.json covers the id 499 of \"transitions\", but shard-3.json gives the model 9 "
       "transitions"},
  };
  for (const auto& c : cases) {
    try {
      const MergedResult result = merge_summaries(c.files);
      // Says what verdict the wrongly accepted summaries led to.
      ADD_FAILURE() << "merged as " << verdict_line_of(result) << ": " << c.error;
    } catch (const MergeError& error) {
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
    }
  }
}

// One summary may claim any N up to kMaxShards: what the merge prints and
// writes grows with the summaries given, a long stretch of missing shards
// named once.
TEST(Merge, NamesAStretchOfMissingShardsOnce) {
  SummaryFile lone = fixture("shard-1.json");
  // Changes `lone` in place. Both edits are needed: a shard's seed depends on K and N as well as
  // on the test's seed, so a new N with the old seed would make the summary unreadable.
  const auto set = [&lone](const std::string& from, const std::string& to) {
    lone.text->replace(lone.text->find(from), from.size(), to);
  };
  set("\"shard\":[1,4]", "\"shard\":[3,1000000]");
  set("\"seed\":1616377404", "\"seed\":" + std::to_string(shard_seed(42, {3, 1000000})));
  const MergedResult result = merge_summaries({lone});
  const std::string text = printed(result);
  // Shards 1 and 2 form a stretch of two and are listed singly; 4 to 1000000, 999997 shards, take
  // one line.
  EXPECT_NE(text.find("  shard 1/1000000  missing: no summary\n"
                      "  shard 2/1000000  missing: no summary\n"
                      "  shard 3/1000000  seed "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n  shards 4/1000000 to 1000000/1000000  missing: no summary\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("; missing: 1/1000000, 2/1000000, 4/1000000 to 1000000/1000000\n"),
            std::string::npos)
      << text;
  // A bound on size is what catches output growing with N, even where the expected lines are all
  // present.
  EXPECT_LT(text.size(), 1000u);
  const report::TestReport page = merged_report(result);
  // Four runs stand for a million shards: 1, 2 and 3 each have one, and the last covers the whole
  // stretch after them.
  ASSERT_EQ(page.runs.size(), 4u);
  EXPECT_EQ(page.runs[3].message, "shards 4/1000000 to 1000000/1000000: no summary");
  std::ostringstream junit;
  report::write_junit(junit, page);
  EXPECT_LT(junit.str().size(), 10000u);

  // A few in a row are still named one by one.
  EXPECT_NE(
      printed(merge_summaries(fixtures({"shard-4-pass.json"}))).find("; missing: 1/4, 2/4, 3/4\n"),
      std::string::npos);
}

TEST(Merge, KeepsAKnownTotalWhereAShardDidNotKnowIt) {
  SummaryFile unknown = fixture("shard-1.json");
  // The 19 characters are the count under "coverage"; the list of ids under "covered" has the same
  // key but different content, so it is not matched.
  unknown.text->replace(unknown.text->find("\"transitions\":[3,9]"), 19,
                        "\"transitions\":[3,null]");
  const MergedResult result = merge_summaries({unknown, fixture("shard-3.json")});
  // One shard that knows the total is enough; an unknown total counts as no information and not as
  // a different number.
  EXPECT_EQ(result.transitions.total, 9);
  const MergedResult alone = merge_summaries({unknown});
  EXPECT_EQ(alone.transitions.total, std::nullopt);
  // An unknown total is written as null, the same form a shard's summary uses, and the printed
  // line drops the slash and the share.
  EXPECT_EQ(merged_summary_json(alone)["coverage"]["transitions"].dump(), "[3,null]");
  EXPECT_NE(printed(alone).find("transitions 3, states 2/4"), std::string::npos) << printed(alone);
}

TEST(Merge, MakesAReportWithARunForEveryShard) {
  const MergedResult result =
      merge_summaries(fixtures({"shard-1.json", "shard-2.json", "shard-4-interrupted.json"}));
  const report::TestReport page = merged_report(result);
  EXPECT_EQ(page.verdict, report::Verdict::Fail);
  EXPECT_EQ(page.seed, 42);
  // One run for each of the four shards. The missing shard 3 gets a run too, as an error, so it
  // cannot go unnoticed in the report.
  ASSERT_EQ(page.runs.size(), 4u);
  EXPECT_EQ(page.runs[0].verdict, report::Verdict::Pass);
  EXPECT_EQ(page.runs[1].verdict, report::Verdict::Fail);
  EXPECT_EQ(page.runs[2].verdict, report::Verdict::Error);
  EXPECT_EQ(page.runs[2].message, "shard 3/4: no summary");
  EXPECT_EQ(page.runs[3].verdict, report::Verdict::Error);
  ASSERT_TRUE(page.failure);
  // `run` counts from 1 while `runs` is indexed from 0, so this is the entry runs[1].
  EXPECT_EQ(page.failure->run, 2);
  ASSERT_EQ(page.failure->steps.size(), 3u);
  EXPECT_EQ(page.failure->steps[0].kind, report::StepKind::Quiescence);
  EXPECT_EQ(page.failure->steps[2].judgement, report::Judgement::Rejected);
  ASSERT_EQ(page.failure->allowed.size(), 1u);
  EXPECT_EQ(page.failure->allowed[0].event, "LIQ");
  EXPECT_NE(page.repeat_command.find("--shard 2/4"), std::string::npos);
  EXPECT_EQ(page.seconds, 1.5);  // the longest shard: they ran at once
  // The union grows as the shards' steps add up: shard 1 covers states 0 1 and
  // transitions 0 1 2 in 25 steps, shard 2 adds state 2 and transitions 3 4
  // in 13, and the unfinished shard 4 transition 8 in 9 (it covered too).
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> samples;
  // Copied into tuples so that the whole series can be compared at once.
  for (const report::CoverageSample& sample : page.coverage.samples)
    samples.emplace_back(sample.step, sample.states, sample.transitions);
  // Starts from a zero sample; the steps then run 25, 25 + 13 = 38 and 38 + 9 = 47. Missing shard
  // 3 adds no sample. The outer parentheses keep the commas in the braces from splitting the
  // macro's arguments.
  EXPECT_EQ(samples, (decltype(samples){{0, 0, 0}, {25, 2, 3}, {38, 3, 5}, {47, 3, 6}}));
  EXPECT_EQ(page.run_noun, "shard");

  std::ostringstream junit;
  // One failure is shard 2; the two errors are missing shard 3 and interrupted shard 4.
  report::write_junit(junit, page);
  EXPECT_NE(junit.str().find("tests=\"4\" failures=\"1\" errors=\"2\""), std::string::npos)
      << junit.str();
  std::ostringstream html;
  report::write_html(html, page);
  EXPECT_NE(html.str().find("FAIL in shard 2/4"), std::string::npos);
  // Shards are called shards, not runs.
  for (const char* text : {"<div class=\"label\">Shards</div><div class=\"value\">4</div>",
                           "12 per shard", "<h2>Shards</h2>", "<p>Shard 2 of 4, 3 steps."}) {
    EXPECT_NE(html.str().find(text), std::string::npos) << text;
  }
  EXPECT_EQ(html.str().find("per run"), std::string::npos);
}

TEST(Merge, NamesTheTestAndEveryShardForACiServer) {
  // Summaries name their test since --name; older ones do not.
  std::vector<SummaryFile> named = fixtures({"shard-1.json", "shard-2.json"});
  // Position 1 is just after the opening brace. Only shard 2's summary gets a name, so the second
  // case also shows that one summary with a name is enough to name the test.
  named[1].text->insert(1, "\"name\":\"drinks.aut vs drinks-machine\",");
  // The cases go from no name at all, where the suite is named after the number of shards, through
  // a name from a summary, to --name, which takes precedence over it.
  const struct {
    std::vector<SummaryFile> files;
    std::vector<std::string> name_option;
    std::string suite;
    std::string summary_name;  // "": none
  } cases[] = {
      {fixtures({"shard-1.json", "shard-2.json"}), {}, "tester merge of 4 shards", ""},
      {named, {}, "drinks.aut vs drinks-machine", "drinks.aut vs drinks-machine"},
      {named, {"--name", "nightly"}, "nightly", "nightly"},
  };
  const std::string out_dir = testing::TempDir() + "merge-names";
  std::filesystem::create_directories(out_dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suite);
    std::vector<std::string> args = {"--junit", out_dir + "/junit.xml", "--summary",
                                     out_dir + "/merged.json"};
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      args.push_back(out_dir + "/" + std::to_string(i) + ".json");
      // The temporary stream closes at the end of the statement, so the file is complete on disk
      // before run_merge reads it.
      std::ofstream(args.back()) << *c.files[i].text;
    }
    args.insert(args.end(), c.name_option.begin(), c.name_option.end());
    std::ostringstream out, err;
    EXPECT_EQ(run_merge("tester", args, out, err), 1) << err.str();  // shard 2 failed
    std::ifstream in(out_dir + "/junit.xml");
    // The extra parentheses keep this from being parsed as the declaration of a function.
    const std::string junit((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(junit.find("<testsuite name=\"" + c.suite + "\""), std::string::npos) << junit;
    // Each shard is the same test case in every build; a missing one too.
    EXPECT_NE(junit.find("<testcase name=\"shard 2/4 (seed 42)\""), std::string::npos) << junit;
    // Shards 3 and 4 have no summary. The label uses the test's seed, 42, which is known even for
    // a shard that gave nothing, so the label does not depend on whether the shard reported.
    EXPECT_NE(junit.find("<testcase name=\"shard 4/4 (seed 42)\""), std::string::npos) << junit;
    // The merged summary keeps the name.
    std::ifstream summary(out_dir + "/merged.json");
    // value() gives the empty string when the key is absent, which is how the table marks a
    // summary without a name.
    EXPECT_EQ(Json::parse(summary).value("name", ""), c.summary_name);
  }
  std::ostringstream out, err;
  // An empty name after the equals sign is an error, not a request for the default name.
  EXPECT_EQ(run_merge("tester", {fixture_path("shard-1.json"), "--name="}, out, err), 2);
  EXPECT_EQ(err.str(), "tester merge: --name needs a name\n");
}

TEST(Merge, CommandWritesTheMergedFilesAndExitsWithTheVerdict) {
  const std::string out_dir = testing::TempDir() + "merge-command";
  std::filesystem::create_directories(out_dir);
  // Mixes both option forms, the value as its own argument and after "=", and puts shard 4 behind
  // "--" to check that arguments there still count as summaries. The options also stand between
  // summaries, so their position does not matter.
  const std::vector<std::string> args = {fixture_path("shard-1.json"),
                                         fixture_path("shard-2.json"),
                                         fixture_path("shard-3.json"),
                                         "--summary",
                                         out_dir + "/merged.json",
                                         "--report=" + out_dir + "/r.html",
                                         "--junit",
                                         out_dir + "/junit.xml",
                                         "--",
                                         fixture_path("shard-4.json")};
  std::ostringstream out, err;
  EXPECT_EQ(run_merge("tester", args, out, err), 1) << err.str();
  EXPECT_EQ(err.str(), "");
  EXPECT_NE(out.str().find("FAIL in shards 4/4, 2/4"), std::string::npos) << out.str();
  std::ifstream summary(out_dir + "/merged.json");
  const Json json = Json::parse(summary);
  EXPECT_EQ(json["verdict"], "fail");
  EXPECT_EQ(json["shards"], 4);
  EXPECT_TRUE(std::filesystem::file_size(out_dir + "/r.html") > 1000);
  EXPECT_TRUE(std::filesystem::file_size(out_dir + "/junit.xml") > 100);

  // A user's own files beside the outputs are left alone; a link is followed.
  std::ofstream(out_dir + "/merged.json.tmp") << "mine";
  // Clears what an earlier run left in the temp directory; create_symlink would throw if the link
  // existed.
  std::filesystem::remove(out_dir + "/link.json");
  std::filesystem::create_symlink("merged.json", out_dir + "/link.json");
  // The link now points at nothing, so the merge has to create the target through it. The link's
  // target is relative and resolves in the link's own directory.
  std::filesystem::remove(out_dir + "/merged.json");
  std::ostringstream ignored;
  EXPECT_EQ(run_merge("tester", {fixture_path("shard-1.json"), "--summary", out_dir + "/link.json"},
                      ignored, ignored),
            2);
  EXPECT_TRUE(std::filesystem::is_symlink(out_dir + "/link.json"));
  EXPECT_TRUE(std::filesystem::is_regular_file(out_dir + "/merged.json"));
  std::ifstream mine(out_dir + "/merged.json.tmp");
  std::string word;
  mine >> word;
  EXPECT_EQ(word, "mine");
  std::ostringstream help, none;
  EXPECT_EQ(run_merge("tester", {"--help"}, help, none), 0);
  EXPECT_NE(help.str().find("usage: tester merge SUMMARY..."), std::string::npos);
}

TEST(Merge, CommandRefusesWhatItCannotReadOrWriteAndNamesTheCause) {
  const std::string out_dir = testing::TempDir() + "merge-command-errors";
  std::filesystem::create_directories(out_dir);
  // /dev/full opens without trouble and fails only when data is written, so that error shows up
  // late. /dev/zero has no end, so its type must be checked before reading. The last case spells
  // one output path in two ways, x and ./x, which a plain comparison of the strings would take for
  // two files.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string error;
  } cases[] = {
      {{fixture_path("shard-1.json"), "--frobnicate"}, 2, "unknown option '--frobnicate'"},
      {{fixture_path("shard-1.json"), "--junit"}, 2, "--junit needs a file name"},
      {{"--summary="}, 2, "--summary needs a file name"},
      {{}, 2, "give the summaries of the shards to merge"},
      {{out_dir + "/absent.json"}, 2, "absent.json: cannot read it: No such file or directory"},
      {{fixture_path("shard-1.json"), "--summary", out_dir + "/no/such/dir/m.json"},
       2,
       "cannot write " + out_dir + "/no/such/dir/m.json: No such file or directory"},
      {{fixture_path("shard-1.json"), "--summary", "/dev/full"},
       2,
       "cannot write /dev/full: No space left on device"},
      // Files that are no summary are refused before they are read.
      {{out_dir}, 2, "merge-command-errors: cannot read it: it is a directory"},
      {{"/dev/zero"}, 2, "/dev/zero: cannot read it: it is not a regular file"},
      {{out_dir + "/big.json"}, 2, "big.json: cannot read it: it is larger than 64 MiB"},
      // The merge never writes over what it reads, nor one output over another.
      {{out_dir + "/copy.json", "--summary", out_dir + "/copy.json"},
       2,
       "will not write the merged summary (--summary) over " + out_dir +
           "/copy.json: it is a summary to merge"},
      {{out_dir + "/copy.json", "--report", out_dir + "/x", "--junit", out_dir + "/./x"},
       2,
       "will not write the JUnit file (--junit) over " + out_dir + "/./x: it is also " + out_dir +
           "/x, the report (--report)"},
  };
  // A copy stands in for the fixture in the case that writes over its own input, so a failing
  // check cannot damage the test data.
  std::filesystem::copy_file(fixture_path("shard-1.json"), out_dir + "/copy.json",
                             std::filesystem::copy_options::overwrite_existing);
  // resize_file needs a file that exists: the left side of the comma creates it, and the right
  // side then gives its path. The size is 67108865 bytes, one more than 64 MiB, so the limit is
  // tested at its edge.
  std::filesystem::resize_file(
      (std::ofstream(out_dir + "/big.json") << "{}", out_dir + "/big.json"), (64 << 20) + 1);
  for (const auto& c : cases) {
    std::ostringstream case_out, case_err;
    SCOPED_TRACE(c.error);
    EXPECT_EQ(run_merge("tester", c.args, case_out, case_err), c.status) << c.error;
    // Status 2 also stands for an incomplete merge, which shard 1 alone would give, so only the
    // message proves that the command stopped for the expected cause.
    EXPECT_NE(case_err.str().find(c.error), std::string::npos) << case_err.str();
  }
}

}  // namespace
}  // namespace tester
