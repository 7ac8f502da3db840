#include "tester/run/campaign.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <unordered_map>

namespace tester {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kUnlimited = std::numeric_limits<std::int64_t>::max();

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::int64_t count_inputs(const std::vector<StepRecord>& trace) {
  return std::count_if(trace.begin(), trace.end(),
                       [](const StepRecord& step) { return step.kind == StepKind::Input; });
}

// Why a run that passed ended: `how` when a step's follow-up or primer's end
// of test ended it, else what the run itself ran into.
std::string run_ending(const RunOutcome& outcome, const RunPlan& plan, const std::string& how) {
  if (!how.empty()) return how;
  if (outcome.ended_at_dead_end) return "only quiescence can follow";
  const auto steps = static_cast<std::int64_t>(outcome.trace.size());
  if (steps >= plan.budget) return "step budget spent";
  return "run length of " + std::to_string(plan.max_steps) + " steps";
}

}  // namespace

std::int64_t model_depth(const CoverageDetail& detail) {
  std::unordered_map<std::int64_t, std::size_t> index;
  for (std::size_t i = 0; i < detail.states.size(); ++i) index.emplace(detail.states[i].id, i);
  std::vector<std::vector<std::pair<std::size_t, int>>> next(detail.states.size());
  for (const CoveredTransition& transition : detail.transitions) {
    const auto source = index.find(transition.source);
    const auto target = index.find(transition.target);
    if (source == index.end() || target == index.end()) continue;
    next[source->second].emplace_back(target->second, transition.kind == "internal" ? 0 : 1);
  }
  // Breadth first with internal steps at no cost: those go to the front.
  std::vector<std::int64_t> distance(detail.states.size(), kUnlimited);
  std::deque<std::size_t> queue;
  for (std::size_t i = 0; i < detail.states.size(); ++i) {
    if (detail.states[i].count > 0) {
      distance[i] = 0;
      queue.push_back(i);
    }
  }
  while (!queue.empty()) {
    const std::size_t state = queue.front();
    queue.pop_front();
    for (const auto& [target, cost] : next[state]) {
      if (distance[state] + cost >= distance[target]) continue;
      distance[target] = distance[state] + cost;
      if (cost == 0) {
        queue.push_front(target);
      } else {
        queue.push_back(target);
      }
    }
  }
  std::int64_t depth = 0;
  for (const std::int64_t d : distance) {
    if (d != kUnlimited) depth = std::max(depth, d);
  }
  return depth;
}

bool Campaign::more_to_do(const CoverageCount& coverage) const {
  // While something uncovered can be reached from the initial state, a run
  // ends where nothing uncovered is left, but for the check that
  // check_at_once gives there.
  // With checks in rounds, a run goes on while a check of the round, or the
  // pending one, can be done from where it is.
  if (settings_.guidance == Guidance::Identify) {
    return coverage.reachable || coverage.checks_reachable;
  }
  if (settings_.guidance != Guidance::Check || !checking_) return coverage.reachable;
  return coverage.reachable || coverage.checks_reachable;
}

bool Campaign::check_at_once(const CoverageCount& coverage, std::int64_t run_inputs) const {
  return settings_.guidance == Guidance::Check && !checking_ && coverage.check_pending &&
         run_inputs >= kInputsBeforeCheckAtOnce;
}

Campaign::Campaign(const RunSettings& settings, PrimerClient& primer, StartImplementation start,
                   Hooks hooks)
    : settings_(settings), primer_(primer), start_(std::move(start)), hooks_(std::move(hooks)) {}

void Campaign::note_coverage(std::int64_t step, const CoverageCount& coverage) {
  const bool changed = !last_coverage_ || !last_coverage_->same_numbers(coverage);
  last_coverage_ = coverage;
  if (!changed && step == last_coverage_step_) return;
  last_coverage_step_ = step;
  if (hooks_.on_coverage) hooks_.on_coverage(step, coverage);
}

void Campaign::choose_run_lengths(CampaignOutcome& out) {
  if (settings_.run_length > 0) {
    out.run_length = out.saturated_run_length = settings_.run_length;
  } else if (!primer_.coverage().states_total) {
    out.run_length = out.saturated_run_length = kRunLengthWithoutDepth;
  } else {
    const std::int64_t depth = model_depth(primer_.coverage_detail());
    out.run_length = std::max(kMinRunLength, kRunLengthPerDepth * depth);
    out.saturated_run_length =
        std::max(kMinSaturatedRunLength, kSaturatedRunLengthPerDepth * depth);
  }
}

LineLink& Campaign::begin_run(std::int64_t run, bool fresh, RunPlan& plan) {
  if (!primer_fresh_) primer_.reset();
  primer_fresh_ = false;
  if (hooks_.on_run) hooks_.on_run({run, fresh});
  if (fresh || !implementation_) {
    const Clock::time_point started = Clock::now();
    implementation_ = &start_();
    start_seconds_ += seconds_since(started);
  } else {
    plan.opening_line = settings_.reset_line;
  }
  return *implementation_;
}

// What the steps of one run have shown so far, for deciding after each step
// whether the run, or the test, goes on.
struct Campaign::RunWatch {
  std::int64_t first_step = 1;
  // Nothing uncovered is reachable from the initial state: no run can cover
  // more, and runs are of the run length, whatever they find.
  bool saturated = false;
  // A shard whose own share can still be reached ends the run once it cannot
  // reach any more of it: the next run aims at the share afresh, rather than
  // this one covering what other shards cover. Once its share is out of
  // reach from the initial state, its runs aim at the rest as a test of one
  // shard does.
  bool own_share = false;
  bool automatic_length = false;
  std::int64_t taken = 0;
  std::int64_t last_new = 0;  // the step of the run that last covered or checked something
  std::int64_t last_checks = 0;
  std::int64_t inputs = 0;
  std::int64_t inputs_before_sink_check = -1;
  std::string how;  // why the run ended early, when after_step ended it
};

CampaignOutcome Campaign::run() {
  const Clock::time_point started = Clock::now();
  const Clock::time_point deadline =
      settings_.time_s ? started + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(*settings_.time_s))
                       : Clock::time_point::max();
  CampaignOutcome out;
  choose_run_lengths(out);
  note_coverage(0, primer_.coverage());

  for (std::int64_t run = 1; out.steps < settings_.steps; ++run) {
    if (Clock::now() >= deadline) {
      out.stop_reason = "time is up";
      break;
    }
    if (!run_once(run, deadline, out)) break;
  }
  out.coverage = *last_coverage_;
  out.seconds = seconds_since(started);
  out.start_seconds = start_seconds_;
  return out;
}

bool Campaign::run_once(std::int64_t run, Clock::time_point deadline, CampaignOutcome& out) {
  RunPlan plan;
  plan.run = run;
  plan.first_step = out.steps + 1;
  plan.budget = settings_.steps - out.steps;
  plan.guided = settings_.guidance != Guidance::Random;
  plan.settle_at_end = true;
  plan.end_at_dead_end = true;
  LineLink& implementation = begin_run(run, run == 1 || !settings_.reset_line, plan);
  RunWatch watch = watch_run(plan, out);
  plan.after_step = [&](const StepRecord& step) { return after_step(watch, step, deadline, out); };

  OnlineTest online(settings_, primer_, implementation, hooks_.on_step);
  RunOutcome outcome = online.run(plan);
  out.runs = run;
  out.steps += static_cast<std::int64_t>(outcome.trace.size());
  out.inputs += count_inputs(outcome.trace);
  note_coverage(out.steps, primer_.coverage());
  const bool passed = outcome.passed;
  if (outcome.stopped_at_eot) out.stop_reason = watch.how = "primer says the test may end here";
  if (passed && hooks_.on_run_end) hooks_.on_run_end(run, run_ending(outcome, plan, watch.how));
  out.last = std::move(outcome);
  if (!passed) {
    out.failed_run = run;
    return false;
  }
  return out.stop_reason.empty();
}

Campaign::RunWatch Campaign::watch_run(RunPlan& plan, const CampaignOutcome& out) {
  const CoverageCount at_start = primer_.coverage();
  // Target checks once every transition is covered that a run can reach.
  if (settings_.guidance == Guidance::Identify) primer_.set_guide_checks(3);
  if (settings_.guidance == Guidance::Check) {
    if (!at_start.reachable) checking_ = true;
    primer_.set_guide_checks(checking_ ? 2 : 1, true);
  }
  RunWatch watch;
  watch.first_step = plan.first_step;
  watch.saturated = !more_to_do(at_start);
  watch.own_share = at_start.share_reachable.value_or(false);
  watch.automatic_length = settings_.run_length == 0;
  watch.last_checks = at_start.checks;
  plan.max_steps = watch.saturated          ? out.saturated_run_length
                   : watch.automatic_length ? kUnlimited
                                            : out.run_length;
  return watch;
}

Continuation Campaign::after_step(RunWatch& watch, const StepRecord& step,
                                  Clock::time_point deadline, CampaignOutcome& out) {
  ++watch.taken;
  if (step.kind == StepKind::Input) ++watch.inputs;
  const CoverageCount coverage = primer_.coverage();
  if (!last_coverage_ || !last_coverage_->same_numbers(coverage)) {
    note_coverage(watch.first_step + watch.taken - 1, coverage);
    watch.last_new = watch.taken;
  }
  if (coverage.checks != watch.last_checks) {
    watch.last_checks = coverage.checks;
    watch.last_new = watch.taken;
  }
  if (settings_.coverage_goal && coverage.transitions_total &&
      static_cast<double>(coverage.transitions) * 100.0 >=
          *settings_.coverage_goal * static_cast<double>(*coverage.transitions_total)) {
    out.stop_reason = watch.how = "coverage goal reached";
    return Continuation::EndTest;
  }
  if (Clock::now() >= deadline) {
    out.stop_reason = watch.how = "time is up";
    return Continuation::EndTest;
  }
  if (watch.saturated) return Continuation::Continue;
  if (!more_to_do(coverage)) return at_sink(watch, coverage);
  if (watch.own_share && !coverage.share_reachable.value_or(true)) {
    watch.how = "nothing of its share within reach";
    return Continuation::EndRun;
  }
  if (watch.automatic_length && watch.taken - watch.last_new >= out.run_length) {
    watch.how = "nothing new for " + std::to_string(out.run_length) + " steps";
    return Continuation::EndRun;
  }
  return Continuation::Continue;
}

Continuation Campaign::at_sink(RunWatch& watch, const CoverageCount& coverage) {
  if (watch.inputs_before_sink_check < 0 && check_at_once(coverage, watch.inputs)) {
    watch.inputs_before_sink_check = watch.inputs;
    primer_.set_guide_checks(1, false);
  }
  // Given at once, the check of the step into the sink is the run's
  // last input: the run ends once it is given (and its answer seen).
  if (watch.inputs == watch.inputs_before_sink_check) return Continuation::Continue;
  watch.how = checks_targets(settings_.guidance) ? "nothing uncovered or unchecked within reach"
                                                 : "nothing uncovered within reach";
  return Continuation::EndRun;
}

CampaignOutcome Campaign::replay(const RunLog& log) {
  const Clock::time_point started = Clock::now();
  CampaignOutcome out;
  note_coverage(0, primer_.coverage());
  // A log made before tests had runs is one run from a fresh implementation.
  std::vector<RunMark> marks = log.runs;
  if (marks.empty()) marks.push_back({1, true});
  for (const RunMark& mark : marks) {
    std::vector<StepRecord> logged;
    for (const StepRecord& step : log.steps) {
      if (log.runs.empty() || step.run == mark.run) logged.push_back(step);
    }
    RunPlan plan;
    plan.run = mark.run;
    plan.first_step = out.steps + 1;
    LineLink& implementation = begin_run(mark.run, mark.fresh, plan);
    OnlineTest online(settings_, primer_, implementation, hooks_.on_step);
    RunOutcome outcome = online.replay(logged, plan);
    out.runs = mark.run;
    out.steps += static_cast<std::int64_t>(outcome.trace.size());
    out.inputs += count_inputs(outcome.trace);
    note_coverage(out.steps, primer_.coverage());
    out.divergences.insert(out.divergences.end(), outcome.divergences.begin(),
                           outcome.divergences.end());
    const bool passed = outcome.passed;
    out.last = std::move(outcome);
    if (!passed) {
      out.failed_run = mark.run;
      break;
    }
  }
  out.coverage = *last_coverage_;
  out.seconds = seconds_since(started);
  out.start_seconds = start_seconds_;
  return out;
}

InputsOutcome Campaign::run_inputs(const std::vector<std::string>& inputs) {
  RunPlan plan;
  if (!primer_fresh_) primer_.reset();
  primer_fresh_ = false;
  // Always a fresh implementation, even with a reset line: a run that failed
  // may have left lines unread, which a reset implementation would hand to this
  // run as if written after the reset.
  implementation_ = &start_();
  OnlineTest online(settings_, primer_, *implementation_, nullptr);
  return online.run_inputs(inputs, plan);
}

}  // namespace tester
