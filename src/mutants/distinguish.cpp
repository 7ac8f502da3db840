/*
 * Searches pairs of superstates for the cheapest trace that ends in something only the mutant
 * allows. Superstates turns each set of states into a small number, so that a pair fits one 64-bit
 * key, and Search keeps the fewest inputs known for each key. Steps that cost no input go to the
 * front of the queue and inputs go to the back, so the first difference found has the fewest
 * inputs. The nodes are only ever appended, and their parent indexes give the trace at the end.
 */
#include "mutants/distinguish.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <unordered_map>

namespace {

// Superstates numbered in order of first meeting.
class Superstates {
 public:
  uint32_t number(const IoLts::States& states) {
    auto [entry, added] = numbers_.try_emplace(states, static_cast<uint32_t>(all_.size()));
    // The pointer to the map's key stays valid as more sets are added, because a std::map does not
    // move its elements.
    if (added) all_.push_back(&entry->first);
    return entry->second;
  }
  const IoLts::States& states(uint32_t number) const { return *all_[number]; }

 private:
  std::map<IoLts::States, uint32_t> numbers_;
  std::vector<const IoLts::States*> all_;
};

struct Node {
  uint32_t model;
  uint32_t mutant;
  std::size_t inputs;
  std::size_t parent;  // index into the node list; itself for the first
  std::string event;   // what led here
};

class Search {
 public:
  Search(const IoLts& model, const IoLts& mutant) : model_(model), mutant_(mutant) {
    // The same event can have different numbers in the two models, so events are matched by
    // identity. Each table leads from an identity to that model's own number.
    for (uint32_t e = 0; e < mutant.event_count(); ++e) {
      mutant_event_[mutant.event_identity(e)] = e;
    }
    for (uint32_t e = 0; e < model.event_count(); ++e) model_event_[model.event_identity(e)] = e;
  }

  Distinction run(std::size_t max_nodes) {
    std::deque<std::size_t> queue;
    queue.push_back(add(model_.initial(), mutant_.initial(), 0, 0, ""));
    while (!queue.empty()) {
      const std::size_t index = queue.front();
      queue.pop_front();
      // A copy, because step appends to nodes_ and may move its elements. The two sets below can
      // be references, since the map keys stay in place.
      const Node node = nodes_[index];
      if (node.inputs > best_[key(node)]) continue;  // met again with fewer inputs
      const IoLts::States& a = model_states_.states(node.model);
      const IoLts::States& b = mutant_states_.states(node.mutant);
      if (std::optional<std::string> extra = unexpected(a, b)) return told_apart(index, *extra);
      // The limit counts nodes added, including a pair added again with fewer inputs. The default
      // result has the verdict unknown.
      if (nodes_.size() > max_nodes) return {};
      // Observations cost no input and go first: the queue stays ordered by inputs.
      for (uint32_t output : mutant_.outputs(b)) {
        std::optional<uint32_t> same = model_event(output);
        // same holds a value here: unexpected has just found that the model allows each output of
        // b.
        step(queue, node, index, model_.after(a, *same), mutant_.after(b, output), 0,
             model_.event_text(*same));
      }
      if (model_.may_be_quiescent(a) && mutant_.may_be_quiescent(b)) {
        step(queue, node, index, model_.after_quiescence(a), mutant_.after_quiescence(b), 0,
             "quiescence");
      }
      for (uint32_t input : model_.inputs(a)) {
        IoLts::States next_b;
        auto found = mutant_event_.find(model_.event_identity(input));
        if (found != mutant_event_.end()) next_b = mutant_.after(b, found->second);
        if (next_b.empty()) next_b = b;  // ignored by the mutant
        step(queue, node, index, model_.after(a, input), std::move(next_b), 1,
             model_.event_text(input));
      }
    }
    Distinction equivalent;
    equivalent.verdict = Distinction::Verdict::equivalent;
    return equivalent;
  }

 private:
  // The model's number takes the upper 32 bits: model 1 and mutant 2 give 4294967298, and no two
  // pairs share a key.
  uint64_t key(const Node& node) const { return uint64_t{node.model} << 32 | node.mutant; }

  std::size_t add(const IoLts::States& a, const IoLts::States& b, std::size_t inputs,
                  std::size_t parent, std::string event) {
    nodes_.push_back(
        {model_states_.number(a), mutant_states_.number(b), inputs, parent, std::move(event)});
    best_[key(nodes_.back())] = inputs;
    return nodes_.size() - 1;
  }

  void step(std::deque<std::size_t>& queue, const Node& from, std::size_t from_index,
            const IoLts::States& a, const IoLts::States& b, std::size_t cost,
            const std::string& event) {
    const Node probe{model_states_.number(a), mutant_states_.number(b), 0, 0, {}};
    auto known = best_.find(key(probe));
    // Equal cost is refused as well. Without that, quiescence that leads back to the same pair
    // would be queued for ever.
    if (known != best_.end() && known->second <= from.inputs + cost) return;
    const std::size_t index = add(a, b, from.inputs + cost, from_index, event);
    if (cost == 0) {
      queue.push_front(index);
    } else {
      queue.push_back(index);
    }
  }

  // An output or quiescence the mutant allows and the model does not.
  std::optional<std::string> unexpected(const IoLts::States& a, const IoLts::States& b) const {
    for (uint32_t output : mutant_.outputs(b)) {
      std::optional<uint32_t> same = model_event(output);
      // The model may lack the event altogether, or know it but not allow it from these states.
      if (!same || model_.after(a, *same).empty()) return mutant_.event_text(output);
    }
    if (mutant_.may_be_quiescent(b) && !model_.may_be_quiescent(a)) return "quiescence";
    return std::nullopt;
  }

  std::optional<uint32_t> model_event(uint32_t mutant_event) const {
    auto found = model_event_.find(mutant_.event_identity(mutant_event));
    if (found == model_event_.end()) return std::nullopt;
    return found->second;
  }

  Distinction told_apart(std::size_t index, const std::string& extra) const {
    Distinction result;
    result.verdict = Distinction::Verdict::told_apart;
    result.inputs = nodes_[index].inputs;
    result.trace.push_back(extra);
    // The trace is gathered from its end, with the extra event first, and then reversed. The loop
    // stops at node 0, whose event is empty because nothing led there.
    for (std::size_t i = index; i != 0; i = nodes_[i].parent)
      result.trace.push_back(nodes_[i].event);
    std::reverse(result.trace.begin(), result.trace.end());
    return result;
  }

  const IoLts& model_;
  const IoLts& mutant_;
  Superstates model_states_;
  Superstates mutant_states_;
  std::vector<Node> nodes_;
  std::unordered_map<uint64_t, std::size_t> best_;
  std::unordered_map<const void*, uint32_t> mutant_event_;
  std::unordered_map<const void*, uint32_t> model_event_;
};

}  // namespace

Distinction distinguish(const IoLts& model, const IoLts& mutant, std::size_t max_nodes) {
  return Search(model, mutant).run(max_nodes);
}
