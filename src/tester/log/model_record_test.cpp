// The model record: primer's coverage answers read, the initial
// state found, the model left out above the limit or when totals are unknown,
// and a primer without the coverage commands tolerated.
#include "tester/log/model_record.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tester/link/fake_links.h"

namespace tester {
namespace {

class CoverageRecords : public ::testing::Test {
 protected:
  // Declared before client, whose initialiser uses it: members are constructed in the order of
  // their declaration.
  ScriptedPrimer primer;
  PrimerClient client{primer, [](const std::string&) {}};
  CoverageRecorder recorder;
};

// A model whose start superstate holds 2 and, by an internal step, 0; one
// transition is not taken.
const std::vector<std::string> kDetailAtStart = {
    "A_COVERAGE_START\tstates=2/3\ttransitions=1/3\treachable=1",
    "A_COVERAGE_STATE\tid=0\tcount=1",
    "A_COVERAGE_STATE\tid=2\tcount=1",
    "A_COVERAGE_STATE\tid=5\tcount=0",
    "A_COVERAGE_TRANSITION\tid=0\tsource=2\ttarget=0\tkind=internal\tcount=1\tlabel=i",
    "A_COVERAGE_TRANSITION\tid=1\tsource=0\ttarget=5\tkind=input\tcount=0\tlabel=COIN ! 10",
    "A_COVERAGE_TRANSITION\tid=2\tsource=5\ttarget=2\tkind=output\tcount=0\tlabel=a=b",
    "A_COVERAGE_END"};

TEST_F(CoverageRecords, TheModelWithItsInitialStateAtTheEnd) {
  std::vector<std::string> at_end = kDetailAtStart;
  // Only the line with the totals changes. The counts of the states and transitions stay as at the
  // start, which is why the record expected below still shows transitions with count 0.
  at_end[0] = "A_COVERAGE_START\tstates=3/3\ttransitions=3/3\treachable=0";
  // Each of the two recorder calls asks for the totals and then for the detail, so the script
  // holds two such pairs. The warning ahead of the first answer must not keep the totals from
  // being read.
  primer
      .on("C_COVERAGE", {"A_WARNING <expansion encountered 1 sink states>",
                         "A_COVERAGE\tstates=2/3\ttransitions=1/3\treachable=1"})
      .on("C_COVERAGE\tdetail=1", kDetailAtStart)
      .on("C_COVERAGE", {"A_COVERAGE\tstates=3/3\ttransitions=3/3\treachable=0"})
      .on("C_COVERAGE\tdetail=1", at_end);

  recorder.at_start(client);
  const std::optional<Json> end = recorder.at_end(client);
  ASSERT_TRUE(end);
  // The initial state is 2, not the lower id 0, because the internal transition leads from 2 to 0.
  // The label a=b has to survive whole, though "=" also parts a field's name from its value.
  EXPECT_EQ(end->dump(),
            R"({"record":"model","initial":2,"states":[[0,1],[2,1],[5,0]],"transitions":)"
            R"([[0,2,0,"internal",1,"i"],[1,0,5,"input",0,"COIN ! 10"],)"
            R"([2,5,2,"output",0,"a=b"]]})");
  EXPECT_TRUE(primer.finished());
}

TEST_F(CoverageRecords, NoModelRecordAboveTheLimitOrWithoutTotals) {
  // One transition above the limit is the smallest model to be left out, since a total equal to
  // the limit is still recorded.
  const std::string large = "A_COVERAGE\tstates=9/20000\ttransitions=9/" +
                            std::to_string(kModelRecordLimit + 1) + "\treachable=1";
  // No request for the detail is scripted: at_start has to stop at the large total and at_end at
  // the unknown one.
  primer.on("C_COVERAGE", {large})
      .on("C_COVERAGE", {"A_COVERAGE\tstates=12/?\ttransitions=30/?\treachable=1"});
  recorder.at_start(client);
  EXPECT_FALSE(recorder.at_end(client));
  EXPECT_TRUE(primer.finished());
}

TEST_F(CoverageRecords, PrimerWithoutCoverageGivesNoRecords) {
  // An error answer to the command means that there are no counts, and at_start then returns
  // without learning an initial state or throwing.
  primer.on("C_COVERAGE", {"A_ERROR UnknownCommand: C_COVERAGE"});
  recorder.at_start(client);
  EXPECT_TRUE(primer.finished());
}

TEST_F(CoverageRecords, MalformedAnswersAreSetUpErrors) {
  // In turn: states without a total, a total that is neither a number nor "?", the field reachable
  // missing, and an answer of another type.
  for (const std::vector<std::string>& answer : std::vector<std::vector<std::string>>{
           {"A_COVERAGE\tstates=2\ttransitions=1/3\treachable=1"},
           {"A_COVERAGE\tstates=2/3\ttransitions=1/x\treachable=1"},
           {"A_COVERAGE\tstates=2/3\ttransitions=1/3"},
           {"A_EOT_YES"}}) {
    SCOPED_TRACE(answer[0]);
    ScriptedPrimer odd;
    odd.on("C_COVERAGE", answer);
    PrimerClient odd_client{odd, [](const std::string&) {}};
    EXPECT_THROW(CoverageRecorder().at_start(odd_client), SetupError);
  }
  std::vector<std::string> bad_detail = kDetailAtStart;
  // The first transition loses its target. The totals before it are well formed and small, so the
  // error has to come from reading the detail.
  bad_detail[4] = "A_COVERAGE_TRANSITION\tid=0\tsource=2\tkind=internal\tcount=1\tlabel=i";
  primer.on("C_COVERAGE", {"A_COVERAGE\tstates=2/3\ttransitions=1/3\treachable=1"})
      .on("C_COVERAGE\tdetail=1", bad_detail);
  EXPECT_THROW(recorder.at_start(client), SetupError);
}

}  // namespace
}  // namespace tester
