// Inside the engine: target checks. Covering a transition shows that it exists
// and gives the right event, but not that it leads to the right state: an
// implementation whose step ends in another state passes every transition
// test that does not look further. A check of a transition t is one input
// given right after t; for each state q the model holds a few inputs that
// tell q apart from the other states by what follows them (the outputs they
// produce, quiescence, or their refusal), chosen greedily to tell q from as
// many other states as possible, and every visible transition into q has a
// check on each of them.
//
// The checks of a transition are followed when it is taken: the transition is
// then "pending" until the run gives its next input, which completes that
// check when it is one of the transition's inputs. Outputs and quiescence
// between them keep it pending; a reset forgets it. Checks are computed once,
// when first asked for, on a model whose graph is complete; before that, and
// for a model still being explored, there are none. A transition after which
// a run gave an input while it was pending is "looked past": whatever that
// input was, the run looked beyond the transition, which a run that ended
// right after it (in a sink) never did.
#pragma once

#include <cstdint>
#include <vector>

namespace checks {

/// The checks exist: computed on first use, on a complete graph.
bool ready();
/// Computes the checks if the graph is complete and they are not yet known.
/// By states: the checking inputs are chosen to tell a state from the most
/// other states rather than from the most classes (a class of many states
/// weighs as much as its states). The first call that computes them decides.
void prepare(bool by_states = false);
/// Checks of the transition still to be done; 0 for one without checks.
uint32_t open(uint32_t transition);
/// Checks of the transition done.
uint32_t done_of(uint32_t transition);
/// A run has given an input right after the transition while it had open
/// checks (whether or not the input was one of them).
bool looked_past(uint32_t transition);
/// The transition taken last whose checks are still open, or kNone.
uint32_t pending();
/// Input label classes of the pending transition's open checks, in order.
std::vector<uint32_t> pending_inputs();
/// Checks done and in all (over the transitions a test can take).
uint32_t done();
uint32_t total();

/// A step takes these transitions (visible and internal, kNone left out).
void step_taken(const std::vector<uint32_t>& transitions);
/// A new run: nothing is pending.
void restart();
/// Forgets everything (the model closes).
void close();

/// For tests: the inputs (label classes) that check a transition into the state.
std::vector<uint32_t> inputs_for(uint32_t state);

}  // namespace checks

// ---- Guidance (engine/guidance.cpp) ----

/// The last open check of the transition has just been done.
void guidance_checked(uint32_t transition);
/// One check of the transition has just been done (after guidance_checked
/// when it was the last).
void guidance_check_done(uint32_t transition);
/// A run has given an input right after the transition, whose checks are open.
void guidance_looked_past(uint32_t transition);
/// Some check can still be done from the current superstate: a pending one
/// whose input is enabled, or a transition with open checks within reach
/// (in rounds: one of the current round).
bool guidance_check_reachable(bool in_rounds = false);
/// The pending transition has an open check whose input is enabled here.
bool guidance_check_pending();
