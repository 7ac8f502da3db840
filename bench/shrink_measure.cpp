// shrink_measure: how far shrinking gets, in one process. For every DOT model
// given and K seeded mutants of it that a test can tell apart, a random test
// (restarted runs, random inputs) plays the model as the specification
// against the mutant as the implementation until the first failure; the
// failing run is then shrunk (tester/shrink) with replays of the same
// simulation. It prints, for each mutant, the inputs of the run found, of
// the run shrunk without and with the specification's other inputs, and of a
// shortest distinguishing word (mutants/shortest_word.h), then the median and
// 90th percentile of reported ÷ shortest and the replays it took. Processes
// and timing are the tester's: here a replay costs no time, so the figures
// count replays and the inputs they gave beside the inputs the search gave.
//
//   shrink_measure [-k MUTANTS] [-s SEED] [-r RUN_LENGTH] [-b BUDGET] MODEL.dot...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/io_lts.h"
#include "models/model_file.h"
#include "mutants/mutable_model.h"
#include "mutants/mutation_draws.h"
#include "mutants/shortest_word.h"
#include "tester/shrink/shrink.h"

namespace {

using Inputs = std::vector<std::string>;
using States = IoLts::States;

// The model as the specification and the mutant as a deterministic
// implementation (the first output it allows, as the model player would with
// a fixed seed; an input it does not accept is ignored).
class Simulation {
 public:
  Simulation(const IoLts& model, const IoLts& mutant) : model_(model), mutant_(mutant) {
    for (uint32_t e = 0; e < mutant.event_count(); ++e) {
      mutant_event_[mutant.event_identity(e)] = e;
    }
    for (uint32_t e = 0; e < model.event_count(); ++e) model_event_[model.event_identity(e)] = e;
  }

  tester::Replay replay(const Inputs& inputs) {
    ++replays;
    tester::Replay result;
    States spec = model_.initial();
    States impl = mutant_.initial();
    const bool started = settle(spec, impl);
    result.superstates.push_back(number(spec));
    if (!started) {
      result.outcome = tester::ReplayOutcome::fails;
      return result;
    }
    for (const std::string& text : inputs) {
      const std::optional<uint32_t> input = model_.find_event(text);
      const std::vector<uint32_t> allowed = model_.inputs(spec);
      if (!input || !std::binary_search(allowed.begin(), allowed.end(), *input)) {
        result.outcome = tester::ReplayOutcome::not_applicable;
        return result;
      }
      ++replayed_inputs;
      const bool ok = give(*input, spec, impl);
      ++result.inputs_given;
      result.superstates.push_back(number(spec));
      if (!ok) {
        result.outcome = tester::ReplayOutcome::fails;
        return result;
      }
    }
    return result;
  }

  // The inputs allowed after the prefix and where each leads when the model
  // alone decides its outputs.
  std::vector<tester::AllowedInput> allowed(const Inputs& prefix) {
    States spec = model_.initial();
    if (!settle_alone(spec)) return {};
    for (const std::string& text : prefix) {
      const std::optional<uint32_t> input = model_.find_event(text);
      if (!input) return {};
      spec = model_.after(spec, *input);
      if (spec.empty() || !settle_alone(spec)) return {};
    }
    std::vector<tester::AllowedInput> result;
    for (uint32_t input : model_.inputs(spec)) {
      States next = model_.after(spec, input);
      std::optional<std::int64_t> reached;
      if (settle_alone(next)) reached = number(next);
      result.push_back({model_.event_text(input), reached});
    }
    return result;
  }

  // A random test of restarted runs: the failing run's inputs, or none
  // within the budget of inputs.
  std::optional<Inputs> find_failure(std::mt19937_64& random, std::size_t run_length,
                                     std::size_t budget, std::size_t& given) {
    given = 0;
    while (given < budget) {
      States spec = model_.initial();
      States impl = mutant_.initial();
      if (!settle(spec, impl)) return Inputs{};
      Inputs run;
      for (std::size_t step = 0; step < run_length && given < budget; ++step) {
        const std::vector<uint32_t> allowed = model_.inputs(spec);
        if (allowed.empty()) break;
        const uint32_t input = allowed[random() % allowed.size()];
        run.push_back(model_.event_text(input));
        ++given;
        if (!give(input, spec, impl)) return run;
      }
    }
    return std::nullopt;
  }

  std::size_t replays = 0;
  std::size_t replayed_inputs = 0;

 private:
  bool give(uint32_t input, States& spec, States& impl) {
    spec = model_.after(spec, input);
    auto same = mutant_event_.find(model_.event_identity(input));
    if (same != mutant_event_.end()) {
      States next = mutant_.after(impl, same->second);
      if (!next.empty()) impl = std::move(next);
    }
    return settle(spec, impl);
  }

  // Observes the implementation until it is quiescent; false at the first
  // observation the model does not allow.
  bool settle(States& spec, States& impl) {
    for (int outputs = 0; outputs < 1000; ++outputs) {
      const std::vector<uint32_t> offered = mutant_.outputs(impl);
      if (offered.empty()) {
        if (!model_.may_be_quiescent(spec)) return false;
        spec = model_.after_quiescence(spec);
        impl = mutant_.after_quiescence(impl);
        return true;
      }
      auto same = model_event_.find(mutant_.event_identity(offered.front()));
      if (same == model_event_.end()) return false;
      States next = model_.after(spec, same->second);
      if (next.empty()) return false;
      spec = std::move(next);
      impl = mutant_.after(impl, offered.front());
    }
    return true;
  }

  // Follows the model's outputs while it allows exactly one and no quiescence.
  bool settle_alone(States& spec) const {
    for (int outputs = 0; outputs < 1000; ++outputs) {
      const std::vector<uint32_t> offered = model_.outputs(spec);
      if (offered.empty()) {
        spec = model_.after_quiescence(spec);
        return true;
      }
      if (offered.size() > 1 || model_.may_be_quiescent(spec)) return false;
      spec = model_.after(spec, offered.front());
    }
    return false;
  }

  std::int64_t number(const States& states) {
    return numbers_.try_emplace(states, static_cast<std::int64_t>(numbers_.size())).first->second;
  }

  const IoLts& model_;
  const IoLts& mutant_;
  std::map<States, std::int64_t> numbers_;
  std::unordered_map<const void*, uint32_t> mutant_event_;
  std::unordered_map<const void*, uint32_t> model_event_;
};

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
  return values[at];
}

struct Totals {
  std::vector<double> reported, shrunk, shrunk_spec;
  std::vector<double> replays, replays_spec;
  std::size_t search_inputs = 0, replayed_inputs = 0, replayed_inputs_spec = 0;
  std::size_t mutants = 0, found = 0;
};

void measure(const std::string& path, std::size_t count, uint64_t seed, std::size_t run_length,
             std::size_t budget, Totals& totals) {
  const ModelFileOptions options;
  std::variant<std::string, std::string> text = read_model_file(path);
  if (text.index() == 1) {
    std::cerr << std::get<1>(text) << "\n";
    std::exit(1);
  }
  std::variant<MutableModel, std::string> read =
      MutableModel::read(path, std::get<0>(text), options, {"Out"});
  if (const std::string* error = std::get_if<std::string>(&read)) {
    std::cerr << *error << "\n";
    std::exit(1);
  }
  const MutableModel& mutable_model = std::get<MutableModel>(read);
  const CompiledModel original =
      std::get<LoadedModel>(load_model_text(path, mutable_model.text(), options)).model;
  const IoLts model(original, {"In"}, {"Out"});
  MutationDraws draws(mutable_model, seed, {MutationKind::output, MutationKind::target});
  std::mt19937_64 random(seed);
  std::size_t made = 0;
  std::printf("%s\n  %-8s %8s %8s %8s %8s %9s %9s\n", path.c_str(), "mutant", "found", "shortest",
              "shrunk", "+spec", "replays", "+spec");
  while (made < count) {
    std::optional<Mutation> mutation = draws.next();
    if (!mutation) break;
    std::variant<LoadedModel, std::string> loaded =
        load_model_text(path, mutable_model.mutant_text(*mutation), options);
    if (std::holds_alternative<std::string>(loaded)) continue;
    const IoLts mutant(std::get<LoadedModel>(loaded).model, {"In"}, {"Out"});
    const ShortestWord shortest = shortest_distinguishing_word(model, mutant);
    if (shortest.verdict != Distinction::Verdict::told_apart) continue;
    ++made;
    ++totals.mutants;
    Simulation simulation(model, mutant);
    std::size_t given = 0;
    const std::optional<Inputs> found = simulation.find_failure(random, run_length, budget, given);
    totals.search_inputs += given;
    if (!found) {
      std::printf("  %-8zu %8s %8zu\n", made, "-", shortest.inputs.size());
      continue;
    }
    ++totals.found;
    const tester::Replay first = simulation.replay(*found);
    const tester::FailingRun run{*found, first.superstates};
    simulation.replays = simulation.replayed_inputs = 0;
    tester::ShrinkLimits limits;
    limits.max_replays = 100000;
    const tester::ReplayFunction replay = [&simulation](const Inputs& inputs) {
      return simulation.replay(inputs);
    };
    const tester::ShrinkResult alone = tester::shrink_failing_run(run, replay, limits);
    totals.replayed_inputs += simulation.replayed_inputs;
    simulation.replays = simulation.replayed_inputs = 0;
    const tester::ShrinkResult with_spec = tester::shrink_failing_run(
        run, replay, limits,
        [&simulation](const Inputs& prefix) { return simulation.allowed(prefix); });
    totals.replayed_inputs_spec += simulation.replayed_inputs;
    const double shortest_length = static_cast<double>(shortest.inputs.size());
    totals.reported.push_back(shortest_word_ratio(found->size(), shortest.inputs.size()));
    totals.shrunk.push_back(shortest_word_ratio(alone.inputs.size(), shortest.inputs.size()));
    totals.shrunk_spec.push_back(
        shortest_word_ratio(with_spec.inputs.size(), shortest.inputs.size()));
    totals.replays.push_back(static_cast<double>(alone.replays));
    totals.replays_spec.push_back(static_cast<double>(with_spec.replays));
    (void)shortest_length;
    std::printf("  %-8zu %8zu %8zu %8zu %8zu %9zu %9zu\n", made, found->size(),
                shortest.inputs.size(), alone.inputs.size(), with_spec.inputs.size(), alone.replays,
                with_spec.replays);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = 10;
  uint64_t seed = 1;
  std::size_t run_length = 0;  // 0: one run that never restarts
  std::size_t budget = 20000;
  std::vector<std::string> models;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::size_t {
      if (i + 1 >= argc) {
        std::cerr << "shrink_measure: " << arg << " needs a value\n";
        std::exit(2);
      }
      return std::strtoull(argv[++i], nullptr, 10);
    };
    if (arg == "-k") {
      count = value();
    } else if (arg == "-s") {
      seed = value();
    } else if (arg == "-r") {
      run_length = value();
    } else if (arg == "-b") {
      budget = value();
    } else {
      models.push_back(arg);
    }
  }
  if (models.empty()) {
    std::cerr << "usage: shrink_measure [-k MUTANTS] [-s SEED] [-r RUN_LENGTH] [-b BUDGET] "
                 "MODEL.dot...\n";
    return 2;
  }
  if (run_length == 0) run_length = budget;
  Totals totals;
  for (const std::string& model : models) measure(model, count, seed, run_length, budget, totals);
  std::printf("\n%zu mutants told apart, %zu found\n", totals.mutants, totals.found);
  auto row = [](const char* what, const std::vector<double>& values) {
    std::printf("  %-34s median %6.2f   90th percentile %6.2f   largest %6.2f\n", what,
                percentile(values, 0.5), percentile(values, 0.9), percentile(values, 1.0));
  };
  std::printf("inputs ÷ shortest distinguishing word:\n");
  row("as found", totals.reported);
  row("shrunk", totals.shrunk);
  row("shrunk, with the model's inputs", totals.shrunk_spec);
  std::printf("replays per shrinking:\n");
  row("shrunk", totals.replays);
  row("shrunk, with the model's inputs", totals.replays_spec);
  std::printf("inputs given: search %zu, shrinking %zu, with the model's inputs %zu\n",
              totals.search_inputs, totals.replayed_inputs, totals.replayed_inputs_spec);
  return 0;
}
