// Inside coverage: the points at which the exploration engine tells it what it
// does, and what guidance reads of it. The expansion calls the hooks for every
// superstate, state and transition, so each is a few stores at most; stepping
// calls coverage_take once per step.
#pragma once

#include <cstdint>
#include <vector>

#include "model/caesar_graph.h"
#include "terms/terms.h"

// ---- Hooks ----

/// At start, once the gate lists are known and before the first superstate.
void coverage_open(ut_gates inputs, ut_gates outputs);
/// Forgets all coverage and the model's graph (tests start afresh).
void coverage_close();
/// A new superstate is being expanded.
void coverage_begin_superstate();
/// The state joins the superstate; its transitions follow.
void coverage_enter_state(CAESAR_TYPE_STATE state);
/// The position-th transition (from 0) of the state being expanded is an internal step.
void coverage_internal_step(int position);
/// ... is visible: a successor for the event was added.
void coverage_visible_step(ut_event event, int position);
/// A successor of the suspension event was added (no model transition).
void coverage_suspension_step(ut_event delta);
/// The superstate moves on the event: every transition behind it is taken
/// (chosen 0), or only the one behind the chosen-th (from 1) entry of its
/// successor list.
void coverage_take(ut_event event, int chosen);

// ---- What guidance reads ----

/// How often the transition has been taken.
uint32_t coverage_hits(uint32_t transition);

/// A successor of the current menu: the event and the transition behind it
/// (model_graph::kNone for a suspension event's successor).
struct PendingStep {
  ut_event event;
  uint32_t transition;
};
/// Every successor of the current menu, in the order the expansion added them.
const std::vector<PendingStep>& coverage_pending();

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
