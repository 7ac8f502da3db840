// Inside coverage: the points at which the exploration engine tells it what it
// does, and what guidance reads of it. The expansion calls the hooks for every
// superstate, state and transition, so each is inline and a few loads and
// stores; stepping calls coverage_take once per step.
#pragma once

#include <cstdint>
#include <vector>

#include "caesar/caesar_graph.h"
#include "engine/model_graph.h"
#include "engine/successors.h"
#include "terms/terms.h"

// ---- Hooks ----

// What the hooks below touch. They are inline and reach the counts directly:
// an out-of-line call per expanded transition would cost more than the
// counting itself.
namespace coverage_detail {
/// The engine's coverage counts (their layout, CoverageState, is in
/// engine/engine_state.h).
inline CoverageState& counts() {
  return engine_state().coverage;
}
/// Sizes the counts for a graph that has grown.
void fit_to_graph();
/// Counts the first taking of a transition.
void first_hit(uint32_t transition);

// Counts saturate rather than wrap: a count that wrapped to 0 would make a
// covered transition look uncovered.
inline void hit_transition(uint32_t transition) {
  uint32_t& hits = counts().transition_hits[transition];
  if (hits == 0) {
    first_hit(transition);
  } else if (hits != UINT32_MAX) {
    ++hits;
  }
}
}  // namespace coverage_detail

/// At start, once the gate lists are known and before the first superstate.
void coverage_open(ut_gates inputs, ut_gates outputs);
/// Forgets all coverage and the model's graph (tests start afresh).
void coverage_close();

/// A new superstate is being expanded.
inline void coverage_begin_superstate() {
  CoverageState& counts = coverage_detail::counts();
  counts.entry_transitions.clear();
  counts.first_entry = successor_store().used;
}

/// The state joins the superstate; its transitions follow.
inline void coverage_enter_state(CAESAR_TYPE_STATE state) {
  CoverageState& counts = coverage_detail::counts();
  uint32_t id = model_graph::id_of(state);
  if (counts.graph_version != model_graph::version()) coverage_detail::fit_to_graph();
  uint32_t& hits = counts.state_hits[id];
  if (hits == 0) ++counts.states_covered;
  if (hits != UINT32_MAX) ++hits;
  counts.current_first = model_graph::first(id);
}

/// For a state of the superstate that is expanded a few states from now:
/// asks the memory for what coverage_enter_state and the hooks of its
/// transitions will read, and for what the model's enumeration reads, in two
/// stages, the second a few states after the first (see model_graph.h). In a
/// large superstate whose states lie far apart these reads would otherwise
/// wait for memory one after another.
[[gnu::always_inline]] inline void coverage_prefetch_far(CAESAR_TYPE_STATE state) {
  if (!model_graph::detail::view().table) return;
  const uint32_t id = model_graph::id_of(state);
  if (!model_graph::prefetchable(id)) return;
  model_graph::prefetch_first(id);
  const std::vector<uint32_t>& state_hits = coverage_detail::counts().state_hits;
  if (id < state_hits.size()) __builtin_prefetch(&state_hits[id]);
}
[[gnu::always_inline]] inline void coverage_prefetch_near(CAESAR_TYPE_STATE state) {
  if (!model_graph::detail::view().table) return;
  const uint32_t id = model_graph::id_of(state);
  if (!model_graph::prefetchable(id)) return;
  model_graph::prefetch_transitions(id);
  const uint32_t first = model_graph::first(id);
  const std::vector<uint32_t>& transition_hits = coverage_detail::counts().transition_hits;
  if (first < transition_hits.size()) __builtin_prefetch(&transition_hits[first]);
}

/// The position-th transition (from 0) of the state being expanded is an internal step.
inline void coverage_internal_step(int position) {
  coverage_detail::hit_transition(coverage_detail::counts().current_first +
                                  static_cast<uint32_t>(position));
}

/// ... is visible: its successor has just been added to the store (the newest
/// entry). Every entry the expansion adds is reported, by this hook or the next.
inline void coverage_visible_step(int position) {
  CoverageState& counts = coverage_detail::counts();
  counts.entry_transitions.push_back(counts.current_first + static_cast<uint32_t>(position));
}

/// A successor of a suspension event has just been added (no model transition).
inline void coverage_suspension_step() {
  coverage_detail::counts().entry_transitions.push_back(model_graph::kNone);
}

/// The superstate moves on an event with these successors: every transition
/// behind them is taken (chosen 0), or only the one behind the chosen-th
/// (from 1) entry of the list.
void coverage_take(const ut_successors* successors, int chosen);

// ---- What guidance reads ----

/// How often the transition has been taken.
uint32_t coverage_hits(uint32_t transition);

/// The transition behind an entry of a successor list of the current menu
/// (model_graph::kNone for a suspension event's successor).
inline uint32_t coverage_transition_of(uint32_t entry) {
  const CoverageState& counts = coverage_detail::counts();
  return counts.entry_transitions[entry - counts.first_entry];
}

// ---- Guidance (engine/guidance.cpp) ----

/// The transition has just been taken for the first time.
void guidance_covered(uint32_t transition);
/// Forgets what guidance has computed.
void guidance_close();
/// An uncovered transition can be taken from the current superstate.
bool guidance_reachable();
/// For tests: brings the distances up to date as guidance does and checks them
/// against a whole new search.
bool guidance_distances_agree_with_a_new_search();
