// Coverage counts: the hooks through which the expansion and stepping report
// states and transitions, the totals of the reachable model, and the coverage
// report.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/checks.h"
#include "engine/coverage.h"
#include "engine/coverage_internal.h"
#include "engine/engine_internal.h"
#include "engine/model_graph.h"

namespace coverage_detail {

// Keeps per-state and per-transition hit counts beside the model graph and turns them into totals
// and reports. A run opens the model, then each step passes through coverage_take, which maps
// successor entries to transitions, counts them and hands them to the target checks. The queries
// first bring the reachable part of the graph up to date and then read the shared CoverageState.
// The count arrays only grow here, new places starting at 0, and the graph version noted with them
// lets coverage_enter_state skip this call until the graph changes.
void fit_to_graph() {
  counts().graph_version = model_graph::version();
  if (counts().state_hits.size() < model_graph::state_count()) {
    counts().state_hits.resize(model_graph::state_count(), 0);
  }
  if (counts().transition_hits.size() < model_graph::transition_end()) {
    counts().transition_hits.resize(model_graph::transition_end(), 0);
  }
}

}  // namespace coverage_detail

namespace {

using model_graph::kNone;
using namespace coverage_detail;

// The one test used both for the totals and for the detail listing, so the two cover the same
// transitions.
bool takeable(uint32_t transition) {
  return model_graph::kind(transition) != model_graph::Kind::unoffered;
}

// Breadth-first search from the initial state over takeable transitions. With edges 0 a 1, 0 i 2,
// 2 x 0, 1 b 1, 1 u 3, 3 a 0, 1 x 0 and u undeclared, it finds states 0, 1, 2 and five
// transitions; state 3 stays out.
void compute_reach() {
  // Reachability depends on the graph alone, not on the hit counts, so one result serves until the
  // version changes.
  if (counts().reach_version == model_graph::version()) return;
  counts().reach_version = model_graph::version();
  const uint32_t count = model_graph::state_count();
  counts().reachable_state.assign(count, false);
  counts().reachable_states = 0;
  counts().reachable_transitions = 0;
  std::vector<uint32_t> queue{model_graph::initial()};
  counts().reachable_state[model_graph::initial()] = true;
  // Indexed because push_back may reallocate the queue during the loop.
  for (size_t next = 0; next < queue.size(); ++next) {
    uint32_t state = queue[next];
    ++counts().reachable_states;
    // A state not yet expanded counts as reachable but adds no transitions.
    if (!model_graph::expanded(state)) continue;
    for (uint32_t t = model_graph::first(state); t < model_graph::end(state); ++t) {
      if (!takeable(t)) continue;
      ++counts().reachable_transitions;
      uint32_t target = model_graph::target(t);
      if (!counts().reachable_state[target]) {
        // Marked when queued, not when visited, so a state with several incoming transitions is
        // queued and counted once.
        counts().reachable_state[target] = true;
        queue.push_back(target);
      }
    }
  }
}

// Returns string literals, so the pointer kept in CoverageDetail outlives the call.
const char* kind_name(model_graph::Kind kind) {
  switch (kind) {
    case model_graph::Kind::internal:
      return "internal";
    case model_graph::Kind::input:
      return "input";
    case model_graph::Kind::output:
      return "output";
    case model_graph::Kind::unoffered:
      break;
  }
  return "unoffered";
}

}  // namespace

// The count is set before guidance is told, so coverage_hits already reports the transition as
// covered.
void coverage_detail::first_hit(uint32_t transition) {
  counts().transition_hits[transition] = 1;
  ++counts().transitions_covered;
  guidance_covered(transition);
}

// ---- Hooks ----

void coverage_open(ut_gates inputs, ut_gates outputs) {
  // Clears an earlier model's counts first; the arrays can be sized only once the new graph is
  // open.
  coverage_close();
  model_graph::open(inputs, outputs);
  fit_to_graph();
}

void coverage_close() {
  guidance_close();
  checks::close();
  model_graph::close();
  counts() = CoverageState{};
}

// Must run before the next coverage_begin_superstate, which clears the entry table that
// coverage_transition_of reads.
void coverage_take(const ut_successors* successors, int chosen) {
  int place = 0;
  // The transitions of this step, for the target checks (once they exist).
  std::vector<uint32_t>& taken = counts().taken;
  taken.clear();
  const bool checking = checks::ready();
  for_each_successor_entry(successors, [chosen, &place, checking, &taken](uint32_t entry) {
    // With chosen 0 the place is never advanced and every entry passes. With chosen 2, the first
    // entry makes place 1 and is skipped, the second makes it 2 and is counted, the third makes it
    // 3 and is skipped.
    if (chosen != 0 && ++place != chosen) return;
    const uint32_t transition = coverage_transition_of(entry);
    // A suspension successor has no transition to count, but it has already used up a place above.
    if (transition == kNone) return;
    hit_transition(transition);
    if (checking) taken.push_back(transition);
  });
  if (checking) checks::step_taken(taken);
}

uint32_t coverage_hits(uint32_t transition) {
  // A transition added since the counts were last sized has no place yet and reads as 0.
  return transition < counts().transition_hits.size() ? counts().transition_hits[transition] : 0;
}

// ---- Queries ----

CoverageSummary ut_coverage() {
  compute_reach();
  CoverageSummary summary{};
  summary.states_covered = counts().states_covered;
  summary.transitions_covered = counts().transitions_covered;
  summary.totals_known = model_graph::complete();
  // Filled in even while the graph is incomplete, when it covers only the part explored so far.
  summary.states_total = counts().reachable_states;
  summary.transitions_total = counts().reachable_transitions;
  summary.reachable = guidance_reachable();
  return summary;
}

void ut_print_coverage(FILE* stream) {
  CoverageSummary summary = ut_coverage();
  if (summary.totals_known) {
    fprintf(stream, "states=%u/%u\ttransitions=%u/%u", summary.states_covered, summary.states_total,
            summary.transitions_covered, summary.transitions_total);
  } else {
    fprintf(stream, "states=%u/?\ttransitions=%u/?", summary.states_covered,
            summary.transitions_covered);
  }
  fprintf(stream, "\treachable=%d", summary.reachable ? 1 : 0);
}

CoverageDetail ut_coverage_detail() {
  CoverageDetail detail;
  compute_reach();
  // Makes sure each state and transition indexed below has a count, even if the graph grew after
  // the last superstate was counted.
  fit_to_graph();
  const uint32_t count = model_graph::state_count();
  std::vector<uint32_t> listed;
  for (uint32_t state = 0; state < count; ++state) {
    if (!counts().reachable_state[state]) continue;
    detail.states.push_back({state, counts().state_hits[state]});
    if (!model_graph::expanded(state)) continue;
    for (uint32_t t = model_graph::first(state); t < model_graph::end(state); ++t) {
      if (takeable(t)) listed.push_back(t);
    }
  }
  // Table positions can differ from stable ids, so the order by state gathered above is not the
  // order by id.
  std::sort(listed.begin(), listed.end(), [](uint32_t a, uint32_t b) {
    return model_graph::stable_id(a) < model_graph::stable_id(b);
  });
  // Sources are not stored per transition: a table of them for the listed ones.
  std::vector<uint32_t> source(model_graph::transition_end(), kNone);
  // Visits the same states as the listing loop, so every listed transition gets its source.
  for (uint32_t state = 0; state < count; ++state) {
    if (!counts().reachable_state[state] || !model_graph::expanded(state)) continue;
    for (uint32_t t = model_graph::first(state); t < model_graph::end(state); ++t)
      source[t] = state;
  }
  for (uint32_t t : listed) {
    // The label ends the line: a line end or tab in it would end the line or
    // the field early, so each becomes a blank.
    std::string label = model_graph::label_text(t);
    for (char& c : label) {
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    detail.transitions.push_back({model_graph::stable_id(t), source[t], model_graph::target(t),
                                  kind_name(model_graph::kind(t)), counts().transition_hits[t],
                                  std::move(label)});
  }
  return detail;
}

CheckSummary ut_checks(bool in_rounds) {
  // Comes before the reads below, since it may compute the checks they report on.
  checks::prepare(in_rounds);
  CheckSummary summary{};
  summary.known = checks::ready();
  summary.done = checks::done();
  summary.total = checks::total();
  // Guidance is asked only once the checks exist; until then both flags are false.
  summary.reachable = summary.known && guidance_check_reachable(in_rounds);
  summary.pending = summary.known && guidance_check_pending();
  return summary;
}

void ut_print_checks(FILE* stream, bool in_rounds) {
  CheckSummary summary = ut_checks(in_rounds);
  if (summary.known) {
    fprintf(stream, "checks=%u/%u", summary.done, summary.total);
  } else {
    fprintf(stream, "checks=%u/?", summary.done);
  }
  fprintf(stream, "\tchecks_reachable=%d\tcheck_pending=%d", summary.reachable ? 1 : 0,
          summary.pending ? 1 : 0);
}
