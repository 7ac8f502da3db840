// Guided input selection: for every model state, the number of visible steps
// to the nearest uncovered transition, found by a breadth-first search
// backwards from the states that have one; the choice of the next step from
// these distances.
//
// Distances count visible steps only: an internal step is taken as soon as its
// source joins a superstate, so it costs nothing, and an uncovered internal
// step is reached when its source is. A state's own distance is 0 when it has
// an uncovered internal step (or, in a model explored so far only in part,
// when its transitions are still unknown), 1 when it has an uncovered visible
// transition, and otherwise none; its distance is the smaller of that and one
// more than a successor's (as much as the successor's through an internal
// step).
//
// Coverage only grows, so distances only grow, and only where a state loses
// its own distance: when the last uncovered transition of a state is taken.
// Only the states whose distance may have come from such a state are searched
// again: those with a path to it along which every step keeps the distance
// ("tight"). Every other state has a shortest way that avoids it, and keeps
// its distance. The whole search runs once, and again only when the graph
// grows or the share changes.
//
// With a share, two sets of distances are kept: one aiming at the uncovered
// transitions of the share only, which guidance follows while one of them can
// be reached, and one aiming at every uncovered transition. A share split by
// steps hashes each transition's step head instead of the transition itself; a
// share split by a walk looks the step head's part up in the cut of one walk
// over the complete graph (engine/walk_split.h), made when the graph or the
// share changes.
// Guidance with target checks keeps a third set, aiming at the transitions
// whose checks are not all done (engine/checks.h), the same way, and a fourth
// aiming at those of them that no run has looked past yet. Checks in rounds
// keep a fifth, aiming at the transitions with open checks that have had the
// fewest checks done (the round): every transition gets its first check
// before any gets its second, its best inputs first. A round ends when none of
// its transitions is left; the next one is counted afresh.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <queue>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/checks.h"
#include "engine/coverage.h"
#include "engine/coverage_internal.h"
#include "engine/engine_internal.h"
#include "engine/model_graph.h"
#include "engine/walk_split.h"

namespace {

using model_graph::Kind;
using model_graph::kNone;

constexpr uint32_t kFar = UINT32_MAX;  // no uncovered transition can be reached
constexpr uint32_t kZeroWeight = 0x80000000u;

uint32_t add_steps(uint32_t distance, uint32_t steps) {
  return distance == kFar ? kFar : distance + steps;
}

// What a set of targets aims at.
enum class Aim {
  uncovered,        // uncovered transitions (of the share, or all)
  open_checks,      // transitions whose checks are not all done
  unlooked_checks,  // those of them after which no run has given an input yet
  round_checks      // those of them with the fewest checks done
};

// One set of target transitions: the uncovered transitions of the share, or
// all uncovered ones, or transitions with open checks.
struct Targets {
  Aim aim = Aim::uncovered;
  std::vector<uint32_t> internal_left;  // per state: uncovered internal steps it has
  std::vector<uint32_t> visible_left;   // per state: uncovered visible transitions
  std::vector<uint32_t> distance;       // per state
  bool searched = false;                // distance holds a whole search
  std::vector<uint32_t> raised;         // states whose own distance grew since
  std::vector<bool> in_raised;
};

struct WalkCut {
  std::vector<uint32_t> part;
  uint32_t count = 0;
  uint64_t budget = 0;
  uint64_t graph_version = 0;
  bool made = false;
};
Targets aiming_at(Aim aim) {
  Targets targets;
  targets.aim = aim;
  return targets;
}

}  // namespace

// Guidance's part of the engine's state.
struct GuidanceState {
  // The graph backwards, over the transitions a test can take: for each state,
  // the sources of its incoming transitions, an internal step's marked with
  // kZeroWeight.
  uint64_t built_version = 0;
  bool built = false;
  std::vector<uint32_t> incoming_first;
  std::vector<uint32_t> incoming;
  std::vector<uint32_t> source_of;  // by transition number; kNone for none a test can take

  GuideShare share;
  Targets share_targets;  // in use when share.count > 1
  Targets all_targets;
  std::vector<uint32_t> step_head;  // by transition number: see find_step_heads
  // By transition number, for a share split by a walk: its part, or kNone where
  // the step head's hash decides; empty for other splits. The cut is kept with
  // what it was made for, so a driver that asks with another split between
  // costs no new walk.
  std::vector<uint32_t> walk_part;
  WalkCut walk_cut;
  Targets check_targets = aiming_at(Aim::open_checks);  // in use once the checks exist
  Targets unlooked_targets = aiming_at(Aim::unlooked_checks);
  bool checks_counted = false;
  // Checks in rounds: asked for once, kept up from then on.
  Targets round_targets = aiming_at(Aim::round_checks);
  bool rounds_used = false;
  bool rounds_counted = false;
  bool round_over = false;   // no transition of the round is left: count the next
  uint32_t check_round = 0;  // the checks done on each transition of the round
  uint32_t round_open = 0;   // transitions of the round

  // Marks of update, all false between two updates (so an update costs as
  // much as the states it marks).
  std::vector<bool> is_marked;
};

GuidanceState* new_guidance_state() {
  return new GuidanceState;
}

void GuidanceStateDelete::operator()(GuidanceState* state) const {
  delete state;
}

namespace {

inline GuidanceState& guidance() {
  return *engine_state().guidance;
}

bool in_share(uint32_t transition) {
  if (guidance().share.split == GuideShare::Split::walk &&
      transition < guidance().walk_part.size() && guidance().walk_part[transition] != kNone) {
    return guidance().walk_part[transition] == guidance().share.part;
  }
  const uint32_t key = guidance().share.split == GuideShare::Split::transitions
                           ? transition
                           : guidance().step_head[transition];
  return share_of(model_graph::stable_id(key), guidance().share.count) == guidance().share.part;
}

/// Cuts one walk over the graph into the share's parts; only over a complete
/// graph, whose numbering every shard shares.
void find_walk_parts() {
  guidance().walk_part.clear();
  if (guidance().share.split != GuideShare::Split::walk || guidance().share.count <= 1 ||
      !model_graph::complete()) {
    return;
  }
  if (guidance().walk_cut.made && guidance().walk_cut.count == guidance().share.count &&
      guidance().walk_cut.budget == guidance().share.budget &&
      guidance().walk_cut.graph_version == model_graph::version()) {
    guidance().walk_part = guidance().walk_cut.part;
    return;
  }
  walk_split::Graph graph;
  graph.states = model_graph::state_count();
  graph.initial = model_graph::initial();
  graph.source = guidance().source_of;
  graph.step_head = guidance().step_head;
  graph.target.resize(guidance().source_of.size(), kNone);
  graph.internal.resize(guidance().source_of.size(), false);
  graph.input.resize(guidance().source_of.size(), false);
  for (uint32_t t = 0; t < guidance().source_of.size(); ++t) {
    if (guidance().source_of[t] == kNone) continue;
    graph.target[t] = model_graph::target(t);
    graph.internal[t] = model_graph::kind(t) == Kind::internal;
    graph.input[t] = model_graph::kind(t) == Kind::input;
  }
  guidance().walk_part = walk_split::parts(graph, guidance().share.count, guidance().share.budget);
  guidance().walk_cut = WalkCut{guidance().walk_part, guidance().share.count,
                                guidance().share.budget, model_graph::version(), true};
}

/// For each transition a test can take, the first transition of the step it
/// belongs to: itself, or, when its source is not the initial state, is
/// entered by exactly one transition and offers no input, that transition's
/// head. A cycle of such states is cut where the walk meets itself.
void find_step_heads() {
  const uint32_t states = model_graph::state_count();
  const uint32_t transitions = static_cast<uint32_t>(guidance().source_of.size());
  std::vector<uint32_t> entries(states, 0);
  std::vector<uint32_t> entered_by(states, kNone);
  std::vector<bool> offers_input(states, false);
  for (uint32_t t = 0; t < transitions; ++t) {
    if (guidance().source_of[t] == kNone) continue;
    const uint32_t target = model_graph::target(t);
    if (++entries[target] == 1) entered_by[target] = t;
    if (model_graph::kind(t) == Kind::input) offers_input[guidance().source_of[t]] = true;
  }
  constexpr uint32_t kWalking = kNone - 1;
  guidance().step_head.assign(transitions, kNone);
  std::vector<uint32_t> walk;
  for (uint32_t t = 0; t < transitions; ++t) {
    if (guidance().source_of[t] == kNone || guidance().step_head[t] != kNone) continue;
    walk.clear();
    uint32_t head = t;
    for (uint32_t at = t;;) {
      if (guidance().step_head[at] == kWalking) {
        head = at;
        break;
      }
      if (guidance().step_head[at] != kNone) {
        head = guidance().step_head[at];
        break;
      }
      guidance().step_head[at] = kWalking;
      walk.push_back(at);
      const uint32_t source = guidance().source_of[at];
      if (source == model_graph::initial() || entries[source] != 1 || offers_input[source]) {
        head = at;
        break;
      }
      at = entered_by[source];
    }
    for (uint32_t walked : walk) guidance().step_head[walked] = head;
  }
}

bool target_of(const Targets& targets, uint32_t transition) {
  return targets.aim != Aim::uncovered || &targets == &guidance().all_targets ||
         in_share(transition);
}

/// The transition is one the targets aim at and not yet done with.
bool is_open(const Targets& targets, uint32_t transition) {
  switch (targets.aim) {
    case Aim::open_checks:
      return checks::open(transition) > 0;
    case Aim::unlooked_checks:
      return checks::open(transition) > 0 && !checks::looked_past(transition);
    case Aim::round_checks:
      return checks::open(transition) > 0 && checks::done_of(transition) <= guidance().check_round;
    case Aim::uncovered:
      break;
  }
  return coverage_hits(transition) == 0 && target_of(targets, transition);
}

uint32_t own_distance(const Targets& targets, uint32_t state) {
  if (!model_graph::expanded(state) || targets.internal_left[state] > 0) return 0;
  return targets.visible_left[state] > 0 ? 1 : kFar;
}

void count_targets(Targets& targets) {
  const uint32_t states = model_graph::state_count();
  targets.internal_left.assign(states, 0);
  targets.visible_left.assign(states, 0);
  targets.raised.clear();
  targets.in_raised.assign(states, false);
  for (uint32_t t = 0; t < guidance().source_of.size(); ++t) {
    uint32_t source = guidance().source_of[t];
    if (source == kNone || !is_open(targets, t)) continue;
    if (model_graph::kind(t) == Kind::internal) {
      ++targets.internal_left[source];
    } else {
      ++targets.visible_left[source];
    }
  }
  targets.searched = false;
}

/// The round: the fewest checks done on a transition with open checks, and
/// the transitions at that count.
void count_round() {
  guidance().check_round = UINT32_MAX;
  guidance().round_open = 0;
  for (uint32_t t = 0; t < guidance().source_of.size(); ++t) {
    if (guidance().source_of[t] == kNone || checks::open(t) == 0) continue;
    const uint32_t done = checks::done_of(t);
    if (done < guidance().check_round) {
      guidance().check_round = done;
      guidance().round_open = 0;
    }
    if (done == guidance().check_round) ++guidance().round_open;
  }
  count_targets(guidance().round_targets);
  guidance().round_over = false;
  guidance().rounds_counted = true;
}

void build() {
  const uint32_t states = model_graph::state_count();
  guidance().source_of.assign(model_graph::transition_end(), kNone);
  guidance().incoming_first.assign(states + 1, 0);
  for (uint32_t s = 0; s < states; ++s) {
    if (!model_graph::expanded(s)) continue;
    for (uint32_t t = model_graph::first(s); t < model_graph::end(s); ++t) {
      if (model_graph::kind(t) == Kind::unoffered) continue;
      guidance().source_of[t] = s;
      ++guidance().incoming_first[model_graph::target(t) + 1];
    }
  }
  for (uint32_t s = 0; s < states; ++s)
    guidance().incoming_first[s + 1] += guidance().incoming_first[s];
  guidance().incoming.assign(guidance().incoming_first[states], 0);
  std::vector<uint32_t> next(guidance().incoming_first.begin(),
                             guidance().incoming_first.end() - 1);
  for (uint32_t t = 0; t < guidance().source_of.size(); ++t) {
    if (guidance().source_of[t] == kNone) continue;
    uint32_t weight = model_graph::kind(t) == Kind::internal ? kZeroWeight : 0;
    guidance().incoming[next[model_graph::target(t)]++] = guidance().source_of[t] | weight;
  }
  find_step_heads();
  find_walk_parts();
  count_targets(guidance().all_targets);
  if (guidance().share.count > 1) count_targets(guidance().share_targets);
  guidance().checks_counted = checks::ready();
  if (guidance().checks_counted) {
    count_targets(guidance().check_targets);
    count_targets(guidance().unlooked_targets);
  }
  guidance().rounds_counted = false;
  guidance().built = true;
  guidance().built_version = model_graph::version();
}

// A 0-1 breadth-first search: states at distance 0 before those at 1, and a
// state reached through an internal step goes to the front.
void search(Targets& targets) {
  const uint32_t states = model_graph::state_count();
  targets.distance.assign(states, kFar);
  std::deque<uint32_t> queue;
  for (uint32_t s = 0; s < states; ++s) {
    uint32_t own = own_distance(targets, s);
    if (own == 0) queue.push_front(s);
    if (own == 1) queue.push_back(s);
    targets.distance[s] = own;
  }
  while (!queue.empty()) {
    uint32_t state = queue.front();
    queue.pop_front();
    uint32_t distance = targets.distance[state];
    for (uint32_t i = guidance().incoming_first[state]; i < guidance().incoming_first[state + 1];
         ++i) {
      uint32_t source = guidance().incoming[i] & ~kZeroWeight;
      bool internal = (guidance().incoming[i] & kZeroWeight) != 0;
      uint32_t via = distance + (internal ? 0 : 1);
      if (via >= targets.distance[source]) continue;
      targets.distance[source] = via;
      if (internal) {
        queue.push_front(source);
      } else {
        queue.push_back(source);
      }
    }
  }
  targets.searched = true;
}

/// The weight of a transition a test can take: 0 for an internal step.
uint32_t weight(uint32_t transition) {
  return model_graph::kind(transition) == Kind::internal ? 0 : 1;
}

/// Brings the distances up to date after the raised states lost their own
/// distance: marks every state with a tight path to one of them, then
/// searches among the marked states from their unmarked successors.
void update(Targets& targets) {
  std::vector<uint32_t> marked;
  // Cleared again below, so an update costs as much as the states it marks.
  std::vector<bool>& is_marked = guidance().is_marked;
  if (is_marked.size() < model_graph::state_count()) {
    is_marked.resize(model_graph::state_count(), false);
  }
  for (uint32_t state : targets.raised) {
    targets.in_raised[state] = false;
    if (targets.distance[state] == kFar || is_marked[state]) continue;
    is_marked[state] = true;
    marked.push_back(state);
  }
  targets.raised.clear();
  for (size_t next = 0; next < marked.size(); ++next) {
    uint32_t state = marked[next];
    uint32_t distance = targets.distance[state];
    for (uint32_t i = guidance().incoming_first[state]; i < guidance().incoming_first[state + 1];
         ++i) {
      uint32_t source = guidance().incoming[i] & ~kZeroWeight;
      uint32_t via = distance + ((guidance().incoming[i] & kZeroWeight) != 0 ? 0 : 1);
      if (is_marked[source] || targets.distance[source] != via) continue;
      is_marked[source] = true;
      marked.push_back(source);
    }
  }

  using Entry = std::pair<uint32_t, uint32_t>;  // distance, state
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
  for (uint32_t state : marked) {
    uint32_t distance = own_distance(targets, state);
    if (model_graph::expanded(state)) {
      for (uint32_t t = model_graph::first(state); t < model_graph::end(state); ++t) {
        if (guidance().source_of[t] == kNone || is_marked[model_graph::target(t)]) continue;
        distance =
            std::min(distance, add_steps(targets.distance[model_graph::target(t)], weight(t)));
      }
    }
    targets.distance[state] = distance;
    if (distance != kFar) queue.push({distance, state});
  }
  while (!queue.empty()) {
    auto [distance, state] = queue.top();
    queue.pop();
    if (distance != targets.distance[state]) continue;
    for (uint32_t i = guidance().incoming_first[state]; i < guidance().incoming_first[state + 1];
         ++i) {
      uint32_t source = guidance().incoming[i] & ~kZeroWeight;
      uint32_t via = distance + ((guidance().incoming[i] & kZeroWeight) != 0 ? 0 : 1);
      if (!is_marked[source] || via >= targets.distance[source]) continue;
      targets.distance[source] = via;
      queue.push({via, source});
    }
  }
  for (uint32_t state : marked) is_marked[state] = false;
}

void refresh(Targets& targets) {
  if (!targets.searched) {
    targets.raised.clear();
    std::fill(targets.in_raised.begin(), targets.in_raised.end(), false);
    search(targets);
  } else if (!targets.raised.empty()) {
    update(targets);
  }
}

void prepare(GuideShare wanted) {
  const bool cut_changed = wanted.count != guidance().share.count ||
                           wanted.split != guidance().share.split ||
                           wanted.budget != guidance().share.budget;
  const bool share_changed = cut_changed || wanted.part != guidance().share.part;
  guidance().share = wanted;
  if (!guidance().built || guidance().built_version != model_graph::version()) {
    build();
  } else if (share_changed && guidance().share.count > 1) {
    if (cut_changed) find_walk_parts();
    count_targets(guidance().share_targets);
  }
  if (!guidance().checks_counted && checks::ready()) {
    count_targets(guidance().check_targets);
    count_targets(guidance().unlooked_targets);
    guidance().checks_counted = true;
  }
  refresh(guidance().all_targets);
  if (guidance().share.count > 1) refresh(guidance().share_targets);
  if (guidance().checks_counted) {
    refresh(guidance().check_targets);
    refresh(guidance().unlooked_targets);
  }
  if (guidance().checks_counted && guidance().rounds_used &&
      (!guidance().rounds_counted || guidance().round_over))
    count_round();
  if (guidance().rounds_counted) refresh(guidance().round_targets);
}

void note_covered(Targets& targets, uint32_t transition, uint32_t source) {
  if (!target_of(targets, transition)) return;
  uint32_t before = own_distance(targets, source);
  uint32_t& left = model_graph::kind(transition) == Kind::internal ? targets.internal_left[source]
                                                                   : targets.visible_left[source];
  if (left > 0) --left;
  if (own_distance(targets, source) != before && !targets.in_raised[source]) {
    targets.in_raised[source] = true;
    targets.raised.push_back(source);
  }
}

/// The score of each event of the menu: the visible steps to the nearest
/// uncovered transition when the superstate moves on it (1 when it takes one).
std::unordered_map<ut_event, uint32_t> scores(const Targets& targets) {
  std::unordered_map<ut_event, uint32_t> best;
  for (ut_events cell = caesar_menu(); cell->prod_sel == sel_Consut_events;
       cell = cell->ut_events_1) {
    const ut_event event = cell->ut_event_1;
    if (event->dest == nullptr) continue;
    for_each_successor_entry(event->dest, [&targets, &best, event](uint32_t entry) {
      const uint32_t transition = coverage_transition_of(entry);
      if (transition == kNone || transition >= guidance().source_of.size()) return;
      if (guidance().source_of[transition] == kNone) return;
      uint32_t score = is_open(targets, transition)
                           ? 1
                           : add_steps(targets.distance[model_graph::target(transition)], 1);
      auto [found, added] = best.try_emplace(event, score);
      if (!added && score < found->second) found->second = score;
    });
  }
  return best;
}

uint32_t score_of(const std::unordered_map<ut_event, uint32_t>& scores, ut_event event) {
  auto found = scores.find(event);
  return found == scores.end() ? kFar : found->second;
}

ut_channel first_output_channel() {
  if (engine_core().the_output_channels == nullptr ||
      engine_core().the_output_channels->prod_sel != sel_Consut_channels) {
    return nullptr;
  }
  return engine_core().the_output_channels->ut_channel_1;
}

bool quiescence_just_observed() {
  for (ut_channels cell = engine_core().the_output_channels; cell->prod_sel == sel_Consut_channels;
       cell = cell->ut_channels_1) {
    if (!Global_previous_was_delta(cell->ut_channel_1)->was_delta) return false;
  }
  return true;
}

/// The label class behind an event of the menu, or kNone.
uint32_t label_of(ut_event event) {
  uint32_t label = kNone;
  if (event->dest == nullptr) return label;
  for_each_successor_entry(event->dest, [&label](uint32_t entry) {
    const uint32_t transition = coverage_transition_of(entry);
    if (label == kNone && transition != kNone) label = model_graph::label(transition);
  });
  return label;
}

/// The advice from one set of targets, or nothing (input null, channel null)
/// when none of them can be reached. Among equally good inputs, those whose
/// label is preferred are drawn from when there are any.
GuideAdvice advise(const Targets& targets, ut_events inputs, ut_events outputs,
                   const std::vector<uint32_t>& preferred) {
  std::unordered_map<ut_event, uint32_t> score = scores(targets);
  uint32_t best_input = kFar;
  for (ut_events cell = inputs; cell->prod_sel == sel_Consut_events; cell = cell->ut_events_1) {
    best_input = std::min(best_input, score_of(score, cell->ut_event_1));
  }
  uint32_t best_output = kFar;
  ut_event best_output_event = nullptr;
  for (ut_events cell = outputs; cell->prod_sel == sel_Consut_events; cell = cell->ut_events_1) {
    uint32_t s = score_of(score, cell->ut_event_1);
    if (s < best_output) {
      best_output = s;
      best_output_event = cell->ut_event_1;
    }
  }
  if (best_input == kFar && best_output == kFar) return {nullptr, nullptr, false};
  // An input on a way as short as an output's: the test controls the input.
  if (best_output < best_input) {
    ut_channel channel = best_output_event->chan;
    return {nullptr, channel != nullptr ? channel : first_output_channel(), true};
  }
  // The candidates: the best inputs, or the preferred ones among them if any.
  auto is_preferred = [&preferred](ut_event event) {
    return !preferred.empty() &&
           std::find(preferred.begin(), preferred.end(), label_of(event)) != preferred.end();
  };
  int best = 0;
  int best_preferred = 0;
  for (ut_events cell = inputs; cell->prod_sel == sel_Consut_events; cell = cell->ut_events_1) {
    if (score_of(score, cell->ut_event_1) != best_input) continue;
    ++best;
    if (is_preferred(cell->ut_event_1)) ++best_preferred;
  }
  const bool only_preferred = best_preferred > 0;
  int k = get_random(only_preferred ? best_preferred : best);
  for (ut_events cell = inputs; cell->prod_sel == sel_Consut_events; cell = cell->ut_events_1) {
    if (score_of(score, cell->ut_event_1) != best_input) continue;
    if (only_preferred && !is_preferred(cell->ut_event_1)) continue;
    if (--k == 0) return {cell->ut_event_1, cell->ut_event_1->chan, true};
  }
  ut_fatal("guidance: the drawn input is not among the candidates");
}

/// Nothing uncovered can be reached: any enabled input, or observing, at
/// random. Observing again right after quiescence would only see it again.
GuideAdvice advise_at_random(ut_events inputs) {
  int n = length_ut_events(inputs);
  bool may_observe = !quiescence_just_observed();
  if (n == 0) return {nullptr, first_output_channel(), false};
  int k = get_random(n + (may_observe ? 1 : 0));
  if (k > n) return {nullptr, first_output_channel(), false};
  ut_event input = take_event(inputs, k);
  return {input, input->chan, false};
}

/// The next input of the pending transition's checks, when one is enabled.
/// Draws nothing.
GuideAdvice advise_pending(ut_events inputs) {
  if (checks::pending() == kNone) return {nullptr, nullptr, false};
  for (uint32_t wanted : checks::pending_inputs()) {
    for (ut_events cell = inputs; cell->prod_sel == sel_Consut_events; cell = cell->ut_events_1) {
      if (label_of(cell->ut_event_1) == wanted) {
        return {cell->ut_event_1, cell->ut_event_1->chan, true};
      }
    }
  }
  return {nullptr, nullptr, false};
}

// How guidance treats target checks.
struct CheckGuide {
  int level = 0;       // 0: none; 1: the pending one; 2: open ones too; 3: in rounds
  bool defer = false;  // see ut_guide_checked
};

/// Level 0: uncovered transitions, else at random. 1: then the pending
/// transition's checks (deferred: none). 2: then also transitions with open
/// checks (deferred: those no run has looked past first).
GuideAdvice guide(GuideShare wanted, const CheckGuide& how) {
  prepare(wanted);
  if (how.level >= 3) {
    // Checks in rounds: coverage first, taking the pending check on the way
    // where it costs nothing; then the pending check when its transition is
    // of the round; then the round; then, where no transition of the round
    // can be reached, any pending check and any open check within reach.
    ut_events inputs = ut_inputs(UT_NoChannel());
    ut_events outputs = ut_outputs(UT_NoChannel());
    const std::vector<uint32_t> preferred = checks::pending_inputs();
    const uint32_t pending = checks::pending();
    const bool pending_in_round = !guidance().rounds_counted ||
                                  (pending != kNone && is_open(guidance().round_targets, pending));
    GuideAdvice advice{nullptr, nullptr, false};
    if (guidance().share.count > 1)
      advice = advise(guidance().share_targets, inputs, outputs, preferred);
    if (!advice.reachable) advice = advise(guidance().all_targets, inputs, outputs, preferred);
    if (!advice.reachable && pending_in_round) advice = advise_pending(inputs);
    if (!advice.reachable && guidance().rounds_counted) {
      advice = advise(guidance().round_targets, inputs, outputs, preferred);
    }
    if (!advice.reachable && !pending_in_round) advice = advise_pending(inputs);
    if (!advice.reachable && guidance().checks_counted) {
      advice = advise(guidance().check_targets, inputs, outputs, preferred);
    }
    if (!advice.reachable) advice = advise_at_random(inputs);
    freelist_ut_events(inputs);
    freelist_ut_events(outputs);
    return advice;
  }
  ut_events inputs = ut_inputs(UT_NoChannel());
  ut_events outputs = ut_outputs(UT_NoChannel());
  const std::vector<uint32_t> preferred =
      how.defer && guidance().checks_counted ? checks::pending_inputs() : std::vector<uint32_t>{};
  GuideAdvice advice{nullptr, nullptr, false};
  if (guidance().share.count > 1)
    advice = advise(guidance().share_targets, inputs, outputs, preferred);
  if (!advice.reachable) advice = advise(guidance().all_targets, inputs, outputs, preferred);
  if (!advice.reachable && (how.level >= 2 || (how.level == 1 && !how.defer))) {
    advice = advise_pending(inputs);
  }
  if (!advice.reachable && how.level >= 2 && guidance().checks_counted && how.defer) {
    advice = advise(guidance().unlooked_targets, inputs, outputs, preferred);
  }
  if (!advice.reachable && how.level >= 2 && guidance().checks_counted) {
    advice = advise(guidance().check_targets, inputs, outputs, preferred);
  }
  if (!advice.reachable) advice = advise_at_random(inputs);
  freelist_ut_events(inputs);
  freelist_ut_events(outputs);
  return advice;
}

}  // namespace

uint32_t share_of(uint32_t stable_id, uint32_t count) {
  // MurmurHash3's 32-bit finaliser: neighbouring ids, such as the transitions
  // of one state, fall into unrelated parts.
  uint32_t h = stable_id;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return count == 0 ? 0 : h % count;
}

void guidance_covered(uint32_t transition) {
  if (!guidance().built || transition >= guidance().source_of.size()) return;
  uint32_t source = guidance().source_of[transition];
  if (source == kNone) return;
  note_covered(guidance().all_targets, transition, source);
  if (guidance().share.count > 1) note_covered(guidance().share_targets, transition, source);
}

void guidance_close() {
  guidance() = GuidanceState{};
}

void guidance_checked(uint32_t transition) {
  if (!guidance().built || !guidance().checks_counted || transition >= guidance().source_of.size())
    return;
  uint32_t source = guidance().source_of[transition];
  if (source != kNone) note_covered(guidance().check_targets, transition, source);
}

void guidance_check_done(uint32_t transition) {
  if (!guidance().built || !guidance().rounds_counted || transition >= guidance().source_of.size())
    return;
  const uint32_t source = guidance().source_of[transition];
  // It leaves the round when this check took it past the round's count.
  if (source == kNone || checks::done_of(transition) != guidance().check_round + 1) return;
  note_covered(guidance().round_targets, transition, source);
  if (guidance().round_open > 0 && --guidance().round_open == 0) guidance().round_over = true;
}

void guidance_looked_past(uint32_t transition) {
  if (!guidance().built || !guidance().checks_counted || transition >= guidance().source_of.size())
    return;
  uint32_t source = guidance().source_of[transition];
  if (source != kNone) note_covered(guidance().unlooked_targets, transition, source);
}

bool guidance_reachable() {
  prepare(guidance().share);
  std::unordered_map<ut_event, uint32_t> score = scores(guidance().all_targets);
  for (const auto& entry : score) {
    if (entry.second != kFar) return true;
  }
  return false;
}

bool guidance_distances_agree_with_a_new_search() {
  prepare(guidance().share);
  for (Targets* targets :
       {&guidance().all_targets, &guidance().share_targets, &guidance().check_targets,
        &guidance().unlooked_targets, &guidance().round_targets}) {
    if (targets == &guidance().share_targets && guidance().share.count <= 1) continue;
    if (targets != &guidance().all_targets && targets != &guidance().share_targets &&
        !guidance().checks_counted)
      continue;
    if (targets == &guidance().round_targets && !guidance().rounds_counted) continue;
    std::vector<uint32_t> kept = targets->distance;
    search(*targets);
    if (kept != targets->distance) return false;
  }
  return true;
}

GuideAdvice ut_guide(GuideShare wanted) {
  return guide(wanted, CheckGuide{});
}

GuideAdvice ut_guide_in_rounds(GuideShare wanted) {
  checks::prepare(true);
  guidance().rounds_used = true;
  CheckGuide how;
  how.level = 3;
  return guide(wanted, how);
}

GuideAdvice ut_guide_checked(GuideShare wanted, bool aim_at_open_checks, bool defer) {
  checks::prepare();
  CheckGuide how;
  how.level = aim_at_open_checks ? 2 : 1;
  how.defer = defer;
  return guide(wanted, how);
}

bool guidance_check_pending() {
  checks::prepare();
  prepare(guidance().share);
  if (!guidance().checks_counted) return false;
  ut_events inputs = ut_inputs(UT_NoChannel());
  const bool pending = advise_pending(inputs).reachable;
  freelist_ut_events(inputs);
  return pending;
}

bool guidance_check_reachable(bool in_rounds) {
  if (in_rounds && !guidance().rounds_used) {
    guidance().rounds_used = true;
    prepare(guidance().share);
  }
  if (guidance_check_pending()) return true;
  std::unordered_map<ut_event, uint32_t> score = scores(
      in_rounds && guidance().rounds_counted ? guidance().round_targets : guidance().check_targets);
  return std::any_of(score.begin(), score.end(),
                     [](const auto& entry) { return entry.second != kFar; });
}

bool ut_share_reachable(GuideShare wanted) {
  prepare(wanted);
  const Targets& targets =
      guidance().share.count > 1 ? guidance().share_targets : guidance().all_targets;
  for (const auto& entry : scores(targets)) {
    if (entry.second != kFar) return true;
  }
  return false;
}
