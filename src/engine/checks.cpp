// Target checks: which inputs tell each state apart from the others, the
// checks of every transition built from them, and the transition whose checks
// the run is following.
//
// A state's response to an input is what one step on it shows: "refused" when
// the state has no transition on it, else the set of output labels enabled
// right after it ("quiet" when there are none). States with the same response
// to every input form a class; within a class no single input tells states
// apart. For each class the inputs are chosen greedily: the enabled input
// whose response differs from that of the most other classes still told from
// it by none chosen so far, until no input tells any more. On a model with
// very many classes (where the greedy choice would cost their number squared)
// each class takes the one input whose response it shares with the fewest
// other classes. Asked to weigh by states, an input's worth is the number of
// states of the classes it tells, not the number of classes: a test that
// meets a wrong target state finds it with the first checks more often.
#include "engine/checks.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

#include "engine/engine_state.h"
#include "engine/model_graph.h"

namespace checks {

// The checks' part of the engine's state.
struct State {
  bool computed = false;
  bool weigh_by_states = false;
  std::vector<uint32_t> check_first;                // by transition: its first check
  std::vector<uint32_t> check_count;                // by transition: its checks
  std::vector<uint32_t> check_label;                // by check: the input's label class
  std::vector<bool> check_done;                     // by check
  std::vector<bool> looked;                         // by transition: an input followed it
  std::vector<uint32_t> open_left;                  // by transition
  std::vector<std::vector<uint32_t>> state_inputs;  // by state: the inputs that check it
  uint32_t checks_done = 0;
  uint32_t checks_total = 0;
  uint32_t pending_transition = model_graph::kNone;
};

State* new_state() {
  return new State;
}

void StateDelete::operator()(State* state) const {
  delete state;
}

namespace {

using model_graph::Kind;
using model_graph::kNone;

// Beyond this many classes each class takes a single input (see above).
constexpr size_t kGreedyClasses = 2048;
constexpr uint32_t kRefused = 0;

inline State& checks_state() {
  return *engine_state().checks;
}

bool visible(uint32_t transition) {
  Kind kind = model_graph::kind(transition);
  return kind == Kind::input || kind == Kind::output;
}

/// States reachable from the initial one over the transitions a test can take.
std::vector<bool> reachable_states() {
  std::vector<bool> reached(model_graph::state_count(), false);
  std::vector<uint32_t> queue{model_graph::initial()};
  reached[model_graph::initial()] = true;
  for (size_t next = 0; next < queue.size(); ++next) {
    uint32_t state = queue[next];
    if (!model_graph::expanded(state)) continue;
    for (uint32_t t = model_graph::first(state); t < model_graph::end(state); ++t) {
      if (model_graph::kind(t) == Kind::unoffered) continue;
      uint32_t target = model_graph::target(t);
      if (!reached[target]) {
        reached[target] = true;
        queue.push_back(target);
      }
    }
  }
  return reached;
}

/// Input label classes in order of first appearance, and each one's column.
std::unordered_map<uint32_t, uint32_t> input_columns(const std::vector<bool>& reached,
                                                     std::vector<uint32_t>& labels) {
  std::unordered_map<uint32_t, uint32_t> column;
  for (uint32_t s = 0; s < reached.size(); ++s) {
    if (!reached[s] || !model_graph::expanded(s)) continue;
    for (uint32_t t = model_graph::first(s); t < model_graph::end(s); ++t) {
      if (model_graph::kind(t) != Kind::input) continue;
      if (column.try_emplace(model_graph::label(t), static_cast<uint32_t>(labels.size())).second) {
        labels.push_back(model_graph::label(t));
      }
    }
  }
  return column;
}

/// Each reachable state's response to each input (kRefused, or an id of the
/// set of outputs enabled after it).
std::vector<std::vector<uint32_t>> responses(const std::vector<bool>& reached,
                                             const std::unordered_map<uint32_t, uint32_t>& column,
                                             size_t inputs) {
  std::map<std::vector<uint32_t>, uint32_t> response_ids;
  std::vector<std::vector<uint32_t>> table(reached.size());
  std::vector<std::vector<uint32_t>> outputs(inputs);
  for (uint32_t s = 0; s < reached.size(); ++s) {
    if (!reached[s] || !model_graph::expanded(s)) continue;
    for (auto& list : outputs) list.clear();
    std::vector<bool> enabled(inputs, false);
    for (uint32_t t = model_graph::first(s); t < model_graph::end(s); ++t) {
      if (model_graph::kind(t) != Kind::input) continue;
      uint32_t c = column.at(model_graph::label(t));
      enabled[c] = true;
      uint32_t after = model_graph::target(t);
      if (!model_graph::expanded(after)) continue;
      for (uint32_t u = model_graph::first(after); u < model_graph::end(after); ++u) {
        if (model_graph::kind(u) == Kind::output) outputs[c].push_back(model_graph::label(u));
      }
    }
    table[s].assign(inputs, kRefused);
    for (size_t c = 0; c < inputs; ++c) {
      if (!enabled[c]) continue;
      std::sort(outputs[c].begin(), outputs[c].end());
      outputs[c].erase(std::unique(outputs[c].begin(), outputs[c].end()), outputs[c].end());
      auto id = static_cast<uint32_t>(response_ids.size() + 1);
      table[s][c] = response_ids.try_emplace(outputs[c], id).first->second;
    }
  }
  return table;
}

/// The columns chosen for one class against the others (see the header comment).
std::vector<uint32_t> greedy_inputs(const std::vector<std::vector<uint32_t>>& classes,
                                    const std::vector<size_t>& weights, size_t own) {
  const std::vector<uint32_t>& mine = classes[own];
  std::vector<size_t> left;
  for (size_t d = 0; d < classes.size(); ++d) {
    if (d != own) left.push_back(d);
  }
  std::vector<uint32_t> chosen;
  while (!left.empty()) {
    size_t best_told = 0;
    uint32_t best = 0;
    for (uint32_t c = 0; c < mine.size(); ++c) {
      if (mine[c] == kRefused) continue;
      size_t told = 0;
      for (size_t d : left) told += classes[d][c] != mine[c] ? weights[d] : 0;
      if (told > best_told) {
        best_told = told;
        best = c;
      }
    }
    if (best_told == 0) break;
    chosen.push_back(best);
    std::erase_if(left,
                  [&classes, &mine, best](size_t d) { return classes[d][best] != mine[best]; });
  }
  return chosen;
}

/// The rarest enabled response of each class.
std::vector<std::vector<uint32_t>> rarest_inputs(const std::vector<std::vector<uint32_t>>& classes,
                                                 size_t inputs) {
  std::vector<std::unordered_map<uint32_t, uint32_t>> seen(inputs);
  for (const auto& signature : classes) {
    for (size_t c = 0; c < inputs; ++c) ++seen[c][signature[c]];
  }
  std::vector<std::vector<uint32_t>> chosen(classes.size());
  for (size_t k = 0; k < classes.size(); ++k) {
    uint32_t fewest = UINT32_MAX;
    for (uint32_t c = 0; c < inputs; ++c) {
      if (classes[k][c] == kRefused) continue;
      uint32_t sharing = seen[c][classes[k][c]];
      if (sharing < fewest && sharing < classes.size()) {
        fewest = sharing;
        chosen[k] = {c};
      }
    }
  }
  return chosen;
}

void compute() {
  const std::vector<bool> reached = reachable_states();
  std::vector<uint32_t> labels;
  const std::unordered_map<uint32_t, uint32_t> column = input_columns(reached, labels);
  const std::vector<std::vector<uint32_t>> table = responses(reached, column, labels.size());

  std::map<std::vector<uint32_t>, size_t> class_of;
  std::vector<std::vector<uint32_t>> classes;
  std::vector<size_t> state_class(reached.size(), SIZE_MAX);
  std::vector<size_t> weights;  // by class: 1, or its states
  for (uint32_t s = 0; s < reached.size(); ++s) {
    if (table[s].empty()) continue;
    auto [entry, added] = class_of.try_emplace(table[s], classes.size());
    if (added) {
      classes.push_back(table[s]);
      weights.push_back(0);
    }
    state_class[s] = entry->second;
    weights[entry->second] = checks_state().weigh_by_states ? weights[entry->second] + 1 : 1;
  }
  std::vector<std::vector<uint32_t>> class_inputs;
  if (classes.size() <= kGreedyClasses) {
    for (size_t k = 0; k < classes.size(); ++k) {
      class_inputs.push_back(greedy_inputs(classes, weights, k));
    }
  } else {
    class_inputs = rarest_inputs(classes, labels.size());
  }
  checks_state().state_inputs.assign(reached.size(), {});
  for (uint32_t s = 0; s < reached.size(); ++s) {
    if (state_class[s] == SIZE_MAX) continue;
    for (uint32_t c : class_inputs[state_class[s]])
      checks_state().state_inputs[s].push_back(labels[c]);
  }

  const uint32_t transitions = model_graph::transition_end();
  checks_state().check_first.assign(transitions, 0);
  checks_state().check_count.assign(transitions, 0);
  checks_state().check_label.clear();
  for (uint32_t s = 0; s < reached.size(); ++s) {
    if (!reached[s] || !model_graph::expanded(s)) continue;
    for (uint32_t t = model_graph::first(s); t < model_graph::end(s); ++t) {
      if (!visible(t)) continue;
      const std::vector<uint32_t>& inputs = checks_state().state_inputs[model_graph::target(t)];
      checks_state().check_first[t] = static_cast<uint32_t>(checks_state().check_label.size());
      checks_state().check_count[t] = static_cast<uint32_t>(inputs.size());
      checks_state().check_label.insert(checks_state().check_label.end(), inputs.begin(),
                                        inputs.end());
    }
  }
  checks_state().open_left = checks_state().check_count;
  checks_state().check_done.assign(checks_state().check_label.size(), false);
  checks_state().looked.assign(transitions, false);
  checks_state().checks_total = static_cast<uint32_t>(checks_state().check_label.size());
  checks_state().checks_done = 0;
  checks_state().pending_transition = kNone;
  checks_state().computed = true;
}

/// Completes the open check of the transition on this input label, if any.
void complete(uint32_t transition, uint32_t label) {
  const uint32_t first = checks_state().check_first[transition];
  for (uint32_t i = first; i < first + checks_state().check_count[transition]; ++i) {
    if (checks_state().check_done[i] || checks_state().check_label[i] != label) continue;
    checks_state().check_done[i] = true;
    ++checks_state().checks_done;
    if (--checks_state().open_left[transition] == 0) guidance_checked(transition);
    guidance_check_done(transition);
    return;
  }
}

}  // namespace

bool ready() {
  return checks_state().computed;
}

void prepare(bool by_states) {
  if (checks_state().computed || !model_graph::complete()) return;
  checks_state().weigh_by_states = by_states;
  compute();
}

uint32_t open(uint32_t transition) {
  return checks_state().computed && transition < checks_state().open_left.size()
             ? checks_state().open_left[transition]
             : 0;
}

uint32_t done_of(uint32_t transition) {
  return checks_state().computed && transition < checks_state().open_left.size()
             ? checks_state().check_count[transition] - checks_state().open_left[transition]
             : 0;
}

bool looked_past(uint32_t transition) {
  return checks_state().computed && transition < checks_state().looked.size() &&
         checks_state().looked[transition];
}

uint32_t pending() {
  return checks_state().pending_transition;
}

std::vector<uint32_t> pending_inputs() {
  std::vector<uint32_t> labels;
  if (checks_state().pending_transition == kNone) return labels;
  const uint32_t first = checks_state().check_first[checks_state().pending_transition];
  for (uint32_t i = first;
       i < first + checks_state().check_count[checks_state().pending_transition]; ++i) {
    if (!checks_state().check_done[i]) labels.push_back(checks_state().check_label[i]);
  }
  return labels;
}

uint32_t done() {
  return checks_state().checks_done;
}

uint32_t total() {
  return checks_state().checks_total;
}

void step_taken(const std::vector<uint32_t>& transitions) {
  if (!checks_state().computed || transitions.empty()) return;
  if (checks_state().pending_transition != kNone) {
    bool input = false;
    for (uint32_t t : transitions) {
      if (model_graph::kind(t) != Kind::input) continue;
      if (!input) {
        if (!checks_state().looked[checks_state().pending_transition]) {
          checks_state().looked[checks_state().pending_transition] = true;
          guidance_looked_past(checks_state().pending_transition);
        }
        complete(checks_state().pending_transition, model_graph::label(t));
      }
      input = true;
    }
    if (input) checks_state().pending_transition = kNone;
  }
  if (checks_state().pending_transition != kNone) return;
  for (uint32_t t : transitions) {
    if (t < checks_state().open_left.size() && checks_state().open_left[t] > 0) {
      checks_state().pending_transition = t;
      return;
    }
  }
}

void restart() {
  checks_state().pending_transition = kNone;
}

void close() {
  checks_state() = State{};
}

std::vector<uint32_t> inputs_for(uint32_t state) {
  prepare();
  return checks_state().computed && state < checks_state().state_inputs.size()
             ? checks_state().state_inputs[state]
             : std::vector<uint32_t>{};
}

}  // namespace checks
