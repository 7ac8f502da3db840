#include "tester/shrink/shrink.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tester {
namespace {

using Inputs = std::vector<std::string>;

Inputs words(const std::string& text) {
  std::istringstream in(text);
  Inputs result;
  for (std::string word; in >> word;) result.push_back(word);
  return result;
}

std::string text(const Inputs& inputs) {
  std::string result;
  for (const std::string& input : inputs) result += (result.empty() ? "" : " ") + input;
  return result;
}

// A system under test without processes: the specification is a table of
// states and inputs (a missing entry is an input it does not allow), and the
// implementation agrees with it but fails where `fault` says so, given the
// state before the input and the input. The superstate is the state number.
class FakeSystem {
 public:
  using Fault = std::function<bool(int state, const std::string& input)>;

  FakeSystem(std::map<std::pair<int, std::string>, int> moves, Fault fault)
      : moves_(std::move(moves)), fault_(std::move(fault)) {}

  Replay replay(const Inputs& inputs) {
    replayed.push_back(inputs);
    Replay result;
    int state = 0;
    result.superstates.push_back(state);
    for (const std::string& input : inputs) {
      auto move = moves_.find({state, input});
      if (move == moves_.end()) {
        result.outcome = ReplayOutcome::not_applicable;
        outcomes.push_back(result.outcome);
        return result;
      }
      const bool fails = fault_(state, input);
      state = move->second;
      result.superstates.push_back(state);
      ++result.inputs_given;
      if (fails) {
        result.outcome = ReplayOutcome::fails;
        result.record = inputs;
        outcomes.push_back(result.outcome);
        return result;
      }
    }
    outcomes.push_back(result.outcome);
    return result;
  }

  // With `tell`, where each input leads too.
  std::vector<AllowedInput> allowed(const Inputs& prefix, bool tell) {
    ++queries;
    int state = 0;
    for (const std::string& input : prefix) {
      auto move = moves_.find({state, input});
      if (move == moves_.end()) return {};
      state = move->second;
    }
    std::vector<AllowedInput> result;
    for (const auto& [from, to] : moves_) {
      if (from.first != state) continue;
      result.push_back({from.second, tell ? std::optional<std::int64_t>(to) : std::nullopt});
    }
    return result;
  }

  // The run as the test saw it: its superstates up to the failure.
  FailingRun failing_run(const Inputs& inputs, bool with_superstates = true) {
    const Replay replay = this->replay(inputs);
    replayed.clear();
    outcomes.clear();
    EXPECT_EQ(replay.outcome, ReplayOutcome::fails) << text(inputs);
    EXPECT_EQ(replay.inputs_given, inputs.size()) << text(inputs);
    return {inputs, with_superstates ? replay.superstates : std::vector<std::int64_t>{}};
  }

  ReplayFunction replay_function() {
    return [this](const Inputs& inputs) { return replay(inputs); };
  }
  AllowedInputsFunction allowed_function(bool tell) {
    return [this, tell](const Inputs& prefix) { return allowed(prefix, tell); };
  }

  const std::map<std::pair<int, std::string>, int>& moves() const { return moves_; }
  const Fault& fault() const { return fault_; }

  std::vector<Inputs> replayed;
  std::vector<ReplayOutcome> outcomes;
  std::size_t queries = 0;

 private:
  std::map<std::pair<int, std::string>, int> moves_;
  Fault fault_;
};

// The result failed in the replay it names (or is the original run), and no
// sequence was replayed twice.
void expect_sound(const FakeSystem& system, const ShrinkResult& result, const Inputs& original,
                  unsigned tries = 1) {
  ASSERT_EQ(result.replays, system.replayed.size());
  if (result.replay_number == 0) {
    EXPECT_EQ(result.inputs, original);
  } else {
    ASSERT_LE(result.replay_number, system.replayed.size());
    EXPECT_EQ(system.outcomes[result.replay_number - 1], ReplayOutcome::fails);
    const Inputs& replayed = system.replayed[result.replay_number - 1];
    EXPECT_EQ(std::any_cast<Inputs>(result.record), replayed);
    EXPECT_EQ(result.inputs,
              Inputs(replayed.begin(),
                     replayed.begin() + static_cast<std::ptrdiff_t>(result.inputs.size())));
  }
  if (tries == 1) {
    const std::set<Inputs> distinct(system.replayed.begin(), system.replayed.end());
    EXPECT_EQ(distinct.size(), system.replayed.size()) << "a sequence was replayed twice";
  }
}

// States 0 to 3 along a chain of a; b stays, r goes back to 0, and c (where
// `with_shortcut`) jumps from 0 to 3. From 3 the k inputs p1 ... pk lead on
// (to 4, 5, ...) and the implementation fails on the last of them; any other
// input there goes back to 3.
FakeSystem pattern_system(int k, bool with_shortcut = false) {
  std::map<std::pair<int, std::string>, int> moves;
  const int last = 3 + k;
  for (int state = 0; state <= last; ++state) {
    const int base = std::min(state, 3);
    moves[{state, "a"}] = state < 3 ? state + 1 : 3;
    moves[{state, "b"}] = base;
    moves[{state, "r"}] = 0;
    for (int p = 1; p <= k; ++p) {
      moves[{state, "p" + std::to_string(p)}] = state == 3 + p - 1 ? state + 1 : base;
    }
  }
  if (with_shortcut) moves[{0, "c"}] = 3;
  return FakeSystem(std::move(moves), [k](int state, const std::string& input) {
    return state == 3 + k - 1 && input == "p" + std::to_string(k);
  });
}

Inputs pattern(int k) {
  Inputs result;
  for (int p = 1; p <= k; ++p) result.push_back("p" + std::to_string(p));
  return result;
}

// A long run with loops (b, r, a at 3, and for k > 1 a false start of the
// pattern) before the k inputs.
Inputs long_run(int k) {
  Inputs run = words("a b a r b a a b p1 a r a b b a a r a b p1 b r a a b");  // ends in 2
  if (k > 1) {
    run.push_back("a");
    const Inputs start = pattern(k - 1);
    run.insert(run.end(), start.begin(), start.end());
    run.push_back("b");
  }
  for (const std::string& word : words("a r a a b a a")) run.push_back(word);
  const Inputs end = pattern(k);
  run.insert(run.end(), end.begin(), end.end());
  return run;
}

TEST(Shrink, AFaultAfterALongPrefixWithLoopsKeepsTheShortestPrefixAndItsInputs) {
  for (int k = 1; k <= 3; ++k) {
    for (bool with_superstates : {true, false}) {
      SCOPED_TRACE("k=" + std::to_string(k) + (with_superstates ? "" : ", no superstates"));
      FakeSystem system = pattern_system(k);
      const Inputs original = long_run(k);
      const ShrinkResult result = shrink_failing_run(system.failing_run(original, with_superstates),
                                                     system.replay_function());
      Inputs expected = words("a a a");
      const Inputs end = pattern(k);
      expected.insert(expected.end(), end.begin(), end.end());
      EXPECT_EQ(text(result.inputs), text(expected));
      EXPECT_EQ(result.original_length, original.size());
      EXPECT_EQ(result.end, ShrinkEnd::finished);
      expect_sound(system, result, original);
    }
  }
}

TEST(Shrink, CuttingLoopsFirstSavesReplays) {
  FakeSystem with = pattern_system(2);
  FakeSystem without = pattern_system(2);
  const Inputs original = long_run(2);
  const std::size_t with_loops =
      shrink_failing_run(with.failing_run(original, true), with.replay_function()).replays;
  const std::size_t ddmin_only =
      shrink_failing_run(without.failing_run(original, false), without.replay_function()).replays;
  EXPECT_LT(with_loops, ddmin_only);
}

TEST(Shrink, AShorterWayThroughTheSpecificationShortensWhatDroppingCannot) {
  // c leads from 0 to 3 at once, where a a a takes three inputs.
  for (bool tell : {true, false}) {
    SCOPED_TRACE(tell ? "superstates told" : "superstates learnt from replays");
    FakeSystem system = pattern_system(2, true);
    const Inputs original = long_run(2);
    const FailingRun run = system.failing_run(original);
    const ShrinkResult dropped = shrink_failing_run(run, system.replay_function());
    EXPECT_EQ(text(dropped.inputs), "a a a p1 p2");
    system.replayed.clear();
    system.outcomes.clear();
    const ShrinkResult result =
        shrink_failing_run(run, system.replay_function(), {}, system.allowed_function(tell));
    EXPECT_EQ(text(result.inputs), "c p1 p2");
    expect_sound(system, result, original);
    // Told superstates cost no probing: the shorter candidate itself and what
    // delta debugging tries on it (c, p1 p2, c p2, c p1) are all.
    if (tell) {
      EXPECT_EQ(result.replays, dropped.replays + 5);
      EXPECT_EQ(result.shortcut_replays, 1u);
    } else {
      EXPECT_GT(result.shortcut_replays, 1u);
    }
    EXPECT_EQ(result.allowed_queries, system.queries);
    EXPECT_LE(system.queries, 10u);

    ShrinkLimits no_shortcuts;
    no_shortcuts.shortcut_replays = 0;
    EXPECT_EQ(text(shrink_failing_run(run, system.replay_function(), no_shortcuts,
                                      system.allowed_function(tell))
                       .inputs),
              "a a a p1 p2");
  }
}

TEST(Shrink, ANondeterministicFaultKeepsAFailingSequence) {
  // The implementation fails only every other time it could, as a seeded
  // generator decides; where it does not fail it goes on as the model says.
  for (unsigned tries : {1u, 8u}) {
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
      SCOPED_TRACE("tries " + std::to_string(tries) + ", seed " + std::to_string(seed));
      const FakeSystem always = pattern_system(2);
      std::mt19937 coin(seed);
      bool by_chance = false;  // the original run failed
      FakeSystem system(always.moves(),
                        [&always, &coin, &by_chance](int state, const std::string& input) {
                          return always.fault()(state, input) && (!by_chance || (coin() & 1) == 1);
                        });
      const Inputs original = long_run(2);
      const FailingRun run = system.failing_run(original);
      by_chance = true;
      ShrinkLimits limits;
      limits.tries = tries;
      const ShrinkResult result = shrink_failing_run(run, system.replay_function(), limits);
      expect_sound(system, result, original, tries);
      const Inputs end = pattern(2);
      ASSERT_GE(result.inputs.size(), 2u);
      EXPECT_EQ(Inputs(result.inputs.end() - 2, result.inputs.end()), end);
      // With enough tries it shrinks as far as a fault that always fires.
      if (tries == 8) {
        EXPECT_EQ(text(result.inputs), "a a a p1 p2");
      }
    }
  }
}

TEST(Shrink, WithConfirmOnlyCandidatesThatFailAsOftenAsAskedAreKept) {
  // A fault that fires on every other replay of every sequence: with two
  // failures asked for out of two replays no candidate is ever kept; with one
  // it shrinks as an intermittent fault does.
  for (unsigned confirm : {1u, 2u}) {
    SCOPED_TRACE("confirm " + std::to_string(confirm));
    const FakeSystem always = pattern_system(2);
    std::size_t calls = 0;
    bool started = false;
    FakeSystem system(always.moves(),
                      [&always, &calls, &started](int state, const std::string& input) {
                        if (!always.fault()(state, input)) return false;
                        return !started || (++calls % 2) == 1;
                      });
    const Inputs original = long_run(2);
    const FailingRun run = system.failing_run(original);
    started = true;
    ShrinkLimits limits;
    limits.confirm = confirm;
    const ShrinkResult result = shrink_failing_run(run, system.replay_function(), limits);
    if (confirm == 2) {
      EXPECT_EQ(result.replay_number, 0u);
      EXPECT_EQ(result.inputs, original);
      // Each candidate got two replays.
      EXPECT_EQ(system.replayed.size() % 2, 0u);
    } else {
      EXPECT_LT(result.inputs.size(), original.size());
    }
  }
}

TEST(Shrink, TheTimeLimitStopsItWithTheBestSoFar) {
  FakeSystem system = pattern_system(2);
  const Inputs original = long_run(2);
  const FailingRun run = system.failing_run(original);
  // Each replay takes a second of the fake clock.
  std::chrono::steady_clock::time_point now{};
  ReplayFunction replay = [&system, &now](const Inputs& inputs) {
    now += std::chrono::seconds(1);
    return system.replay(inputs);
  };
  ShrinkLimits limits;
  limits.now = [&now] { return now; };
  limits.time = std::chrono::seconds(5);
  const ShrinkResult result = shrink_failing_run(run, replay, limits);
  EXPECT_EQ(result.end, ShrinkEnd::time);
  EXPECT_EQ(result.replays, 5u);
  EXPECT_LT(result.inputs.size(), original.size());
  expect_sound(system, result, original);
}

TEST(Shrink, TheTimeLimitHoldsForQuestionsAboutTheInputsToo) {
  // Replays take no time, each question a second: the search asks at most
  // as many as the time allows, and keeps what the replays found.
  FakeSystem system = pattern_system(2, true);
  const Inputs original = long_run(2);
  const FailingRun run = system.failing_run(original);
  std::chrono::steady_clock::time_point now{};
  ShrinkLimits limits;
  limits.now = [&now] { return now; };
  limits.time = std::chrono::seconds(1);
  const ShrinkResult result = shrink_failing_run(run, system.replay_function(), limits,
                                                 [&system, &now](const Inputs& prefix) {
                                                   now += std::chrono::seconds(1);
                                                   return system.allowed(prefix, true);
                                                 });
  EXPECT_EQ(result.end, ShrinkEnd::time);
  EXPECT_EQ(system.queries, 1u);
  EXPECT_EQ(text(result.inputs), "a a a p1 p2");
  expect_sound(system, result, original);
}

TEST(Shrink, AStopEndsItAtOnceWithTheBestSoFar) {
  // The third replay, or the first question about the inputs, cannot be made.
  for (bool in_question : {false, true}) {
    SCOPED_TRACE(in_question ? "stopped in a question" : "stopped in a replay");
    FakeSystem system = pattern_system(2, true);
    const Inputs original = long_run(2);
    const FailingRun run = system.failing_run(original);
    ReplayFunction replay = [&system, in_question](const Inputs& inputs) {
      if (!in_question && system.replayed.size() == 2) throw StopShrinking{"no more processes"};
      return system.replay(inputs);
    };
    AllowedInputsFunction allowed = [&system, in_question](const Inputs& prefix) {
      if (in_question) throw StopShrinking{"primer ended"};
      return system.allowed(prefix, true);
    };
    const ShrinkResult result = shrink_failing_run(run, replay, {}, allowed);
    EXPECT_EQ(result.end, ShrinkEnd::stopped);
    EXPECT_EQ(result.stop_reason, in_question ? "primer ended" : "no more processes");
    if (in_question) {
      // Phases 1 and 2 were over: only the shorter ways were lost.
      EXPECT_EQ(text(result.inputs), "a a a p1 p2");
    } else {
      EXPECT_EQ(result.replays, 2u);  // the one that could not be made is not counted
    }
    EXPECT_LT(result.inputs.size(), original.size());
    expect_sound(system, result, original);
  }
}

TEST(Shrink, TheReplayLimitStopsItWithTheBestSoFar) {
  FakeSystem system = pattern_system(2);
  const Inputs original = long_run(2);
  ShrinkLimits limits;
  limits.max_replays = 3;
  const ShrinkResult result =
      shrink_failing_run(system.failing_run(original), system.replay_function(), limits);
  EXPECT_EQ(result.end, ShrinkEnd::replays);
  EXPECT_EQ(result.replays, 3u);
  expect_sound(system, result, original);
}

// Every input is allowed and loops in state 0, unless the case says otherwise.
FakeSystem flat_system(const std::vector<std::string>& alphabet, FakeSystem::Fault fault,
                       std::map<std::pair<int, std::string>, int> moves = {}) {
  for (const std::string& input : alphabet) moves.try_emplace({0, input}, 0);
  return FakeSystem(std::move(moves), std::move(fault));
}

TEST(Shrink, EachSequenceIsReplayedOnceForEachDecision) {
  const auto on_x = [](int, const std::string& input) { return input == "x"; };
  const struct {
    const char* what;
    FakeSystem system;
    std::string original;
    bool superstates;
    unsigned tries;
    std::string expected;
    std::size_t replays;
    std::size_t not_applicable;
  } cases[] = {
      // [] passes.
      {"one input", flat_system({"x"}, on_x), "x", false, 1, "x", 1, 0},
      // [x] fails, [] passes.
      {"two inputs", flat_system({"a", "x"}, on_x), "a x", false, 1, "x", 2, 0},
      // [b x] fails, [x] fails, [] passes.
      {"three inputs", flat_system({"a", "b", "x"}, on_x), "a b x", false, 1, "x", 3, 0},
      // The loop from 0 back to 0 is cut: [x] fails, then [] passes.
      {"a loop", flat_system({"a", "b", "x"}, on_x, {{{0, "a"}, 1}, {{1, "b"}, 0}, {{0, "x"}, 2}}),
       "a b x", true, 1, "x", 2, 0},
      // [x] fails at once, [] passes three times.
      {"three tries", flat_system({"a", "x"}, on_x), "a x", false, 3, "x", 4, 0},
      // x needs a before it: [x] is refused once (no more tries), [a] passes
      // three times.
      {"not applicable", flat_system({"a"}, on_x, {{{0, "a"}, 1}, {{1, "x"}, 1}}), "a x", false, 3,
       "a x", 4, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSystem system = c.system;
    const Inputs original = words(c.original);
    ShrinkLimits limits;
    limits.tries = c.tries;
    const ShrinkResult result = shrink_failing_run(system.failing_run(original, c.superstates),
                                                   system.replay_function(), limits);
    EXPECT_EQ(text(result.inputs), c.expected);
    EXPECT_EQ(result.replays, c.replays);
    EXPECT_EQ(result.not_applicable, c.not_applicable);
    expect_sound(system, result, original, c.tries);
  }
}

TEST(Shrink, AReplayThatFailsBeforeItsLastInputLosesTheInputsAfterTheFailure) {
  // The implementation fails on any input after b; in the original run it
  // happened not to, until d.
  FakeSystem system =
      flat_system({"a", "b", "c", "d"}, [](int, const std::string&) { return false; });
  const Inputs original = words("a b c d");
  bool after_b = false;
  ReplayFunction replay = [&system, &after_b](const Inputs& inputs) {
    Replay result;
    result.superstates.push_back(0);
    after_b = false;
    for (const std::string& input : inputs) {
      ++result.inputs_given;
      result.superstates.push_back(0);
      if (after_b) {
        result.outcome = ReplayOutcome::fails;
        result.record = inputs;
        break;
      }
      after_b = input == "b";
    }
    system.replayed.push_back(inputs);
    system.outcomes.push_back(result.outcome);
    return result;
  };
  // [c d] and [a b] pass; [b c d] fails after c; [c] and [b] pass.
  const ShrinkResult result = shrink_failing_run({original, {}}, replay);
  EXPECT_EQ(text(result.inputs), "b c");
  EXPECT_EQ(result.replay_number, 3u);
  EXPECT_EQ(text(std::any_cast<Inputs>(result.record)), "b c d");
  EXPECT_EQ(result.superstates.size(), 3u);
  EXPECT_EQ(result.replays, 5u);
  expect_sound(system, result, original);
}

TEST(Shrink, NothingToShrinkInAFailureAtTheStart) {
  FakeSystem system = flat_system({"a"}, [](int, const std::string&) { return true; });
  const ShrinkResult result = shrink_failing_run({{}, {0}}, system.replay_function());
  EXPECT_TRUE(result.inputs.empty());
  EXPECT_EQ(result.replays, 0u);
  EXPECT_EQ(result.replay_number, 0u);
}

TEST(Shrink, RefusesWhatCannotBeRight) {
  FakeSystem system = flat_system({"a"}, [](int, const std::string&) { return true; });
  // Superstates that do not match the inputs.
  EXPECT_THROW(shrink_failing_run({{"a", "a"}, {0, 0}}, system.replay_function()),
               std::invalid_argument);
  ShrinkLimits no_tries;
  no_tries.tries = 0;
  EXPECT_THROW(shrink_failing_run({{"a"}, {}}, system.replay_function(), no_tries),
               std::invalid_argument);
  // A replay that claims more inputs than it had.
  ReplayFunction boasting = [](const Inputs& inputs) {
    Replay replay;
    replay.inputs_given = inputs.size() + 1;
    return replay;
  };
  EXPECT_THROW(shrink_failing_run({{"a"}, {}}, boasting), std::invalid_argument);
}

TEST(Shrink, TheDefaultTimeIsTheTimeToTheFailureAndAtLeastASecond) {
  using std::chrono::milliseconds;
  EXPECT_EQ(default_shrink_time(milliseconds(20)), milliseconds(1000));
  EXPECT_EQ(default_shrink_time(milliseconds(41000)), milliseconds(41000));
}

}  // namespace
}  // namespace tester
