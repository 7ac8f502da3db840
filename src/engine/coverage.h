// Model coverage, guided input selection and restarted runs: what a driver
// needs to test with many short runs and to aim at the parts of the
// specification that no run has taken yet.
//
// Coverage counts, since start, how often each specification state has been in
// a superstate and how often each transition has been taken: a visible
// transition when the superstate moves on its event from its source (under
// "sim" only the one drawn), an internal step whenever its source is in a
// superstate. Totals count the states reachable from the initial state through
// internal steps and events on declared gates, and their transitions of those
// kinds; they are unknown while a computed model is not fully explored.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "terms/terms.h"

struct CoverageSummary {
  uint32_t states_covered;
  uint32_t states_total;  ///< valid when totals_known
  uint32_t transitions_covered;
  uint32_t transitions_total;  ///< valid when totals_known
  bool totals_known;
  /// An uncovered transition can still be taken from the current superstate.
  bool reachable;
};

/// The coverage counts and totals. Draws nothing.
CoverageSummary ut_coverage();
/// "states=C/T\ttransitions=C/T\treachable=0|1" (T is "?" when unknown), no line end.
void ut_print_coverage(FILE* stream);
/// Coverage state by state and transition by transition.
struct CoverageDetail {
  struct State {
    uint32_t id;
    uint32_t count;  ///< times in a superstate
  };
  struct Transition {
    uint32_t id;  ///< the stable id
    uint32_t source;
    uint32_t target;
    const char* kind;  ///< "input", "output" or "internal"
    uint32_t count;    ///< times taken
    /// The label's text, each line end or tab in it made a blank, so that
    /// it fits on one line and in one tab-separated field.
    std::string label;
  };
  std::vector<State> states;            ///< every reachable state, by id
  std::vector<Transition> transitions;  ///< those of them a test can take, by id
};
/// The reachable states and the transitions of theirs that a test can take,
/// with their counts. Draws nothing.
CoverageDetail ut_coverage_detail();

/// Starts a new run: the superstate becomes the initial one again, as at start,
/// and quiescence counts as not yet observed. Coverage, the random generator,
/// the state history and the superstate numbers carry on.
void ut_restart();

/// Share count and part: guidance aims first at the uncovered transitions of
/// the part, then at the others. How the transitions are cut into parts:
/// - transitions: by a hash of each transition's stable id (see share_of);
/// - steps: by a hash of the stable id of the first transition of its step. A
///   transition out of a state other than the initial one that one transition
///   alone enters and that offers no input (an output that answers an input,
///   an internal step after it) goes with the transition that enters it, so
///   the shares of a Mealy machine's steps do not cut a step in two;
/// - walk: as steps, but by one walk over the complete graph (see
///   engine/walk_split.h) cut into consecutive pieces of at most budget / count
///   steps (budget 0: pieces that cut the whole walk into count), so each part
///   is a connected stretch of what one test would do; transitions the walk
///   cannot reach, and any of a graph not yet complete, as steps.
struct GuideShare {
  enum class Split : uint8_t { transitions, steps, walk };
  uint32_t part = 0;
  uint32_t count = 1;
  Split split = Split::transitions;
  uint64_t budget = 0;  ///< the whole test's steps, for Split::walk; 0 unknown
};
/// The part (below count) in which a transition with this stable id falls.
uint32_t share_of(uint32_t stable_id, uint32_t count);

/// An uncovered transition of the share can still be taken from the current
/// superstate (of count 1: any uncovered transition, as
/// CoverageSummary::reachable). A shard's run that can reach none of its own
/// share any more ends, rather than spend its steps on the other shards'.
/// Draws nothing.
bool ut_share_reachable(GuideShare share);

/// The next step a coverage-guided test should take.
struct GuideAdvice {
  ut_event input;      ///< the input to give, or null: observe an output
  ut_channel channel;  ///< the input's channel, or the output channel to observe
  bool reachable;      ///< as in CoverageSummary
};
/// Chooses the next step: an enabled input whose transition is uncovered if
/// there is one, else the first step of a shortest way to an uncovered
/// transition (an input, or "observe" when the way starts with an output);
/// with nothing left to reach, an enabled input or "observe" at random. Draws
/// one number when several inputs are equally good, none otherwise. Nothing
/// moves.
GuideAdvice ut_guide(GuideShare share);

/// Target checks (see engine/checks.h): inputs given right after a transition
/// that tell the state it reaches from the others.
struct CheckSummary {
  uint32_t done;
  uint32_t total;
  bool known;      ///< the checks exist: the model's graph is complete
  bool reachable;  ///< a check can still be done from the current superstate
  bool pending;    ///< the transition just taken has an open check enabled here
};
/// The check counts; computes the checks on first use. Draws nothing. In
/// rounds (see ut_guide_in_rounds), reachable speaks of the current round, and
/// the checks, when this computes them, are chosen by states.
CheckSummary ut_checks(bool in_rounds = false);
/// "checks=C/T\tchecks_reachable=0|1\tcheck_pending=0|1" (T is "?" while the
/// checks do not exist).
void ut_print_checks(FILE* stream, bool in_rounds = false);
/// As ut_guide, with target checks as well: uncovered transitions as
/// ut_guide; when none can be reached, the pending transition's next check
/// input (drawing nothing); then, when aiming at open checks, the nearest
/// transition with open checks; at random only when nothing is left.
///
/// Deferred, the checks cost no step that coverage needs: among equally good
/// inputs one that checks the pending transition is drawn from (a check done
/// on the way); without aiming at open checks the pending check is left for
/// later; when aiming at them, the transitions after which no run has given
/// an input yet (the steps into sinks, which coverage takes and leaves) come
/// before the others.
GuideAdvice ut_guide_checked(GuideShare share, bool aim_at_open_checks, bool defer = false);
/// Checks in rounds: uncovered transitions as ut_guide, among equally good
/// inputs one that checks the pending transition; when none can be reached,
/// the pending transition's next check; then the nearest transition of the
/// round, those with the fewest checks done (so every transition has its
/// first check before any has its second); then the nearest with open checks;
/// at random only when nothing is left. The checking inputs are chosen to
/// tell a state from the most other states (when this computes them), each
/// state's best first.
GuideAdvice ut_guide_in_rounds(GuideShare share);
