/*
 * Answers which inputs the specification allows after a prefix by replaying remembered
 * observations to primer. learn() files what a run showed after each input in a tree of prefixes;
 * allowed() finds the prefix there, walks primer to it, lists the enabled inputs and tries them
 * one by one. Trying an input moves primer on, so a new walk comes before each input but the
 * first. What settle_alone() finds out goes back into the tree, so later questions can reach one
 * input deeper.
 */
#include "tester/run/prefix_inputs.h"

namespace tester {
namespace {

// The specification decides at most this many outputs in a row alone; past
// that the superstate is not told (a model that outputs for ever).
constexpr int kMaxOutputsAlone = 1000;

}  // namespace

PrefixInputs::PrefixInputs(PrimerClient& primer, bool quiescence_checked)
    : primer_(primer), quiescence_checked_(quiescence_checked) {}

std::size_t PrefixInputs::child(std::size_t node, const std::string& input) {
  // The index a new node would get. try_emplace leaves an existing entry alone, so next equals
  // fresh only when the input was new, and then the node must be appended to make the index valid.
  // Indexes are used because growing the vector may move the nodes.
  const std::size_t fresh = prefixes_.size();
  const std::size_t next = prefixes_[node].next.try_emplace(input, fresh).first->second;
  if (next == fresh) prefixes_.emplace_back();
  return next;
}

void PrefixInputs::learn(const std::vector<StepRecord>& trace) {
  std::size_t node = 0;
  std::vector<Observation> observed;
  // The observations since the last input, kept where they end in quiescence
  // that primer accepted (or, under traces, did not judge).
  const auto settled = [&observed, &trace](std::size_t end) {
    if (end == 0) return false;
    const StepRecord& last = trace[end - 1];
    return last.kind == StepKind::Quiescence &&
           (last.judgement == Judgement::Accepted || last.judgement == Judgement::Unchecked) &&
           !observed.empty();
  };
  // Runs one past the end, so that the observations after the last input are filed too. For Delta,
  // a, x, Delta, b, y (rejected), the root gets {Delta} and "a" gets {x, Delta}; "a b" becomes a
  // node without observations, which path() treats as unknown.
  for (std::size_t i = 0; i <= trace.size(); ++i) {
    if (i == trace.size() || trace[i].kind == StepKind::Input) {
      if (settled(i)) prefixes_[node].observed = observed;
      if (i == trace.size()) break;
      node = child(node, trace[i].event);
      observed.clear();
      continue;
    }
    observed.push_back({trace[i].kind, trace[i].event});
  }
}

std::optional<std::vector<std::size_t>> PrefixInputs::path(
    const std::vector<std::string>& prefix) const {
  // Holds one node more than the prefix has inputs: the root first, then nodes[i + 1] for the
  // state after prefix[i].
  std::vector<std::size_t> nodes{0};
  if (!prefixes_[0].observed) return std::nullopt;
  for (const std::string& input : prefix) {
    const auto next = prefixes_[nodes.back()].next.find(input);
    if (next == prefixes_[nodes.back()].next.end() || !prefixes_[next->second].observed)
      return std::nullopt;
    nodes.push_back(next->second);
  }
  return nodes;
}

bool PrefixInputs::give(const std::vector<Observation>& observed) {
  for (const Observation& observation : observed) {
    ++steps_;
    if (observation.kind == StepKind::Output) {
      if (primer_.check_output(observation.event) != OutputJudgement::Allowed) return false;
    } else if (quiescence_checked_ && !primer_.check_quiescence()) {
      return false;
    }
  }
  return true;
}

bool PrefixInputs::walk(const std::vector<std::string>& prefix,
                        const std::vector<std::size_t>& nodes) {
  // A walk may stop halfway when primer refuses a step. Since every walk begins with this reset,
  // nothing needs to be undone. The nodes must come from path(), which guarantees their
  // observations are set.
  primer_.reset();
  ++walks_;
  if (!give(*prefixes_[nodes[0]].observed)) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    ++steps_;
    if (!primer_.apply_input(prefix[i]) || !give(*prefixes_[nodes[i + 1]].observed)) return false;
  }
  return true;
}

std::optional<std::vector<PrefixInputs::Observation>> PrefixInputs::settle_alone() {
  std::vector<Observation> observed;
  for (int i = 0; i < kMaxOutputsAlone; ++i) {
    const std::vector<AllowedOutput> allowed = primer_.allowed_outputs();
    const AllowedOutput* output = nullptr;
    std::size_t outputs = 0;
    const AllowedOutput* quiescence = nullptr;
    for (const AllowedOutput& candidate : allowed) {
      if (candidate.suspension) {
        quiescence = &candidate;
      } else {
        output = &candidate;
        ++outputs;
      }
    }
    if (outputs == 0) {
      // Under traces quiescence is always allowed and no step of the model.
      if (!quiescence_checked_) {
        observed.push_back({StepKind::Quiescence, ""});
        return observed;
      }
      if (!quiescence) return std::nullopt;
      observed.push_back({StepKind::Quiescence, quiescence->event});
      ++steps_;
      // Given to primer as well as recorded, so that the superstate asked for afterwards is the
      // one after quiescence.
      if (!primer_.check_quiescence()) return std::nullopt;
      return observed;
    }
    // An output is followed only when nothing else could happen. If z alone is allowed and then
    // quiescence alone, the result is {z, quiescence}; with x and y both allowed the choice is the
    // implementation's. Without quiescence checks silence is possible too, so a single output
    // already leaves it open.
    if (outputs > 1 || quiescence || !quiescence_checked_) return std::nullopt;
    observed.push_back({StepKind::Output, output->event});
    ++steps_;
    if (primer_.check_output(output->event) != OutputJudgement::Allowed) return std::nullopt;
  }
  return std::nullopt;
}

std::vector<AllowedInput> PrefixInputs::allowed(const std::vector<std::string>& prefix) {
  const std::optional<std::vector<std::size_t>> nodes = path(prefix);
  if (!nodes || !walk(prefix, *nodes)) return {};
  const std::vector<std::string> inputs = primer_.enabled_inputs();
  std::vector<AllowedInput> result;
  // The walk that listed the inputs serves the first of them.
  bool at_prefix = true;
  for (const std::string& input : inputs) {
    // If primer refuses the repeated walk, the inputs gathered so far are returned.
    if (!at_prefix && !walk(prefix, *nodes)) break;
    at_prefix = false;
    AllowedInput next{input, std::nullopt};
    ++steps_;
    if (primer_.apply_input(input)) {
      if (std::optional<std::vector<Observation>> observed = settle_alone()) {
        next.superstate = primer_.superstate().id;
        // child() may grow prefixes_, so the reference is taken only after it has returned; nodes
        // holds indexes and stays valid.
        Prefix& after = prefixes_[child(nodes->back(), input)];
        // What a run observed is kept over what the model decided, whereas learn() replaces
        // either.
        if (!after.observed) after.observed = std::move(*observed);
      }
    }
    result.push_back(std::move(next));
  }
  return result;
}

}  // namespace tester
