/*
 * Shows a DOT model's test in terms of its Mealy machine, by two separate routes. After open() has
 * read the model file, begin_run() and step() follow a test through the machine and count hits for
 * sample() and followed(); model() instead maps recorded transition-system counts back onto the
 * machine through layout_. Both routes number a step by its index in machine_.steps, and graph()
 * lists its transitions in that order, so a hit count goes to the transition at the same index. A
 * run needs begin_run() before its first step(), or the initial state is not counted.
 */
#include "tester/reporting/mealy_view.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "models/mealy_events.h"
#include "models/model_file.h"

namespace tester {
namespace {

// An event as a key that ignores how it was spaced and the letter case of
// its names: "In ! scan_req" (as a log holds it) and "In !scan_req" (as the
// model names it) are one event.
std::string event_key(std::string_view event) {
  std::string key;
  for (const char c : event) {
    if (c == ' ' || c == '\t') continue;
    // Folds ASCII letters only, so the key does not depend on the locale and other bytes stay as
    // they are: "OUT !BEEP" becomes "out!beep".
    key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

std::string step_label(const MealyStep& step) {
  return step.input + " / " + step.output_text;
}

}  // namespace

std::optional<MealyView> MealyView::open(const RunSettings& settings, std::string& note) {
  // A hidden gate makes inputs or outputs internal steps the test never
  // sees: such a test is shown as the transition system primer explored.
  if (!settings.model || settings.hide) return std::nullopt;
  const std::string& path = *settings.model;
  ModelFileOptions options;
  if (settings.quiet_outputs)
    apply_model_file_option(options, "quiet-outputs", *settings.quiet_outputs);
  for (const std::string& separator : settings.output_separators)
    apply_model_file_option(options, "output-separator", separator);
  std::variant<std::string, std::string> text = read_model_file(path);
  // Both alternatives are std::string, so only the index tells them apart. When the file could not
  // be read the code goes on, and load_mealy_file() then supplies the error for the note.
  if (text.index() == 0 && model_format(path, std::get<0>(text)) != ModelFormat::dot)
    return std::nullopt;
  std::variant<MealyMachine, std::string> machine = load_mealy_file(path, options);
  if (const std::string* error = std::get_if<std::string>(&machine)) {
    note = "The model " + path + " cannot be read as the Mealy machine it was (" + *error +
           "), so this is the transition system primer explored.";
    return std::nullopt;
  }
  return MealyView(std::move(std::get<MealyMachine>(machine)));
}

// machine_ is declared before layout_ in the class and so is filled first; the layout and the
// sizes must be taken from machine_, as the parameter has been moved from by then.
MealyView::MealyView(MealyMachine machine)
    : machine_(std::move(machine)),
      layout_(mealy_lts_layout(machine_)),
      step_for_input_(machine_.states.size()),
      step_hits_(machine_.steps.size()),
      state_hits_(machine_.states.size()) {
  for (std::size_t i = 0; i < machine_.steps.size(); ++i) {
    const MealyStep& step = machine_.steps[i];
    // emplace() keeps the first entry, so of two steps from one state whose inputs give the same
    // key only the earlier one is followed.
    step_for_input_[step.source].emplace(event_key(mealy_event(kMealyInputGate, step.input)), i);
    std::vector<std::string> outputs;
    for (const std::string& output : step.outputs)
      outputs.push_back(event_key(mealy_event(kMealyOutputGate, output)));
    // One entry for each step, even when it has no outputs, so outputs_ keeps the same indices as
    // machine_.steps.
    outputs_.push_back(std::move(outputs));
  }
}

// Resets the position in the machine but not the hits, so coverage adds up over the runs.
void MealyView::begin_run() {
  state_ = machine_.initial;
  pending_.reset();
  lost_ = false;
  if (state_hits_[state_]++ == 0) ++states_covered_;
}

// Completes a step. The index comes by value, so clearing pending_ first does no harm when the
// caller passed *pending_. A step back into its own state counts as entering that state again.
void MealyView::take(std::size_t step) {
  pending_.reset();
  if (step_hits_[step]++ == 0) ++steps_covered_;
  state_ = machine_.steps[step].target;
  if (state_hits_[state_]++ == 0) ++states_covered_;
}

void MealyView::step(report::StepKind kind, const std::string& event, report::Judgement judgement) {
  // Once lost, a run stays lost until begin_run(); guessing a state again could credit steps that
  // were not taken.
  if (lost_) return;
  if (report::failed_at(judgement)) {
    lost_ = true;
    return;
  }
  switch (kind) {
    case report::StepKind::Input: {
      // An input that comes while outputs are still due is not looked up at all: end() sends it
      // down the same path as an input the state does not have.
      const auto found =
          pending_ ? step_for_input_[state_].end() : step_for_input_[state_].find(event_key(event));
      if (found == step_for_input_[state_].end()) {
        lost_ = true;
      } else if (outputs_[found->second].empty()) {
        take(found->second);
      } else {
        // The step is counted only when its last output arrives. For "coin / unlock & beep"
        // outputs_seen_ goes from 0 to 1 at unlock and to 2 at beep, which equals the size and
        // leads to take().
        pending_ = found->second;
        outputs_seen_ = 0;
      }
      break;
    }
    case report::StepKind::Output:
      // The index is in range: pending_ is set only for a step with at least one output and is
      // cleared as the last one arrives.
      if (!pending_ || outputs_[*pending_][outputs_seen_] != event_key(event)) {
        lost_ = true;
      } else if (++outputs_seen_ == outputs_[*pending_].size()) {
        take(*pending_);
      }
      break;
    case report::StepKind::Quiescence:
      // Silence fits between steps but not while an output is due. lost_ is false here, so the
      // assignment cannot revive a lost run.
      lost_ = pending_.has_value();
      break;
  }
}

report::CoverageSample MealyView::sample(std::int64_t step) const {
  return {step, states_covered_, steps_covered_};
}

report::Model MealyView::graph() const {
  report::Model model;
  model.states = state_count();
  model.initial = machine_.initial;
  model.state_names = machine_.states;
  model.machine_steps = true;
  for (const MealyStep& step : machine_.steps)
    model.transitions.push_back({step.source, step.target, step_label(step), 0});
  return model;
}

std::optional<report::Model> MealyView::model(const RecordedModel& record) const {
  report::Model model = graph();
  model.state_hits.assign(machine_.states.size(), 0);
  for (const RecordedModel::State& state : record.states) {
    if (state.id < 0 || state.id >= layout_.first_between.back()) return std::nullopt;
    // Ids from the machine's state count up to first_between.back() are the states inside steps.
    // They are valid in a record but have no place in the machine, so their counts are dropped.
    if (state.id < model.states) model.state_hits[state.id] = state.count;
  }
  for (const RecordedModel::Transition& t : record.transitions) {
    if (t.id < 0 || t.id >= layout_.first_transition.back()) return std::nullopt;
    const std::size_t index = layout_.step_of(static_cast<uint32_t>(t.id));
    // For a step 0 -> 1 with two outputs, transitions 0 to 2 and first inner state 3: id 1 has
    // place 1 and must go from 3 to 4, id 2 is the last and must go from 4 to 1. A step without
    // output has place and last both 0 and joins the two machine states directly.
    const MealyStep& step = machine_.steps[index];
    // Where the transition must lie when the file is the one primer read.
    const std::int64_t place = t.id - layout_.first_transition[index];
    const std::int64_t last =
        layout_.first_transition[index + 1] - layout_.first_transition[index] - 1;
    const std::int64_t between = layout_.first_between[index];
    const std::int64_t source = place == 0 ? step.source : between + place - 1;
    const std::int64_t target = place == last ? step.target : between + place;
    if (t.source != source || t.target != target) return std::nullopt;
    if (place == last) model.transitions[index].hits = t.count;
  }
  return model;
}

report::Model MealyView::followed() const {
  report::Model model = graph();
  model.state_hits = state_hits_;
  // Relies on graph() adding one transition for each step, in order.
  for (std::size_t i = 0; i < step_hits_.size(); ++i) model.transitions[i].hits = step_hits_[i];
  return model;
}

// Looks at the file's format alone, so it can be true where open() gives nothing, as with hidden
// gates.
bool dot_model(const RunSettings& settings) {
  if (!settings.model) return false;
  const std::variant<std::string, std::string> text = read_model_file(*settings.model);
  return text.index() == 0 && model_format(*settings.model, std::get<0>(text)) == ModelFormat::dot;
}

std::optional<Json> machine_coverage_json(const RunSettings& settings,
                                          const CoverageDetail& detail) {
  // open() needs a place for its note, but the summary has no use for the reason and leaves the
  // coverage out.
  std::string note;
  const std::optional<MealyView> view = MealyView::open(settings, note);
  if (!view) return std::nullopt;
  RecordedModel record;
  for (const CoveredState& state : detail.states) record.states.push_back({state.id, state.count});
  for (const CoveredTransition& t : detail.transitions)
    record.transitions.push_back({t.id, t.source, t.target, t.count});
  const std::optional<report::Model> machine = view->model(record);
  if (!machine) return std::nullopt;
  std::int64_t states = 0, steps = 0;
  // The initial state counts as covered even with no recorded hits, since a test starts there.
  // This agrees with begin_run(), which counts it before any step.
  for (std::size_t state = 0; state < machine->state_hits.size(); ++state)
    states +=
        machine->state_hits[state] > 0 || static_cast<std::int64_t>(state) == machine->initial;
  for (const report::ModelTransition& step : machine->transitions) steps += step.hits > 0;
  Json coverage = Json::object();
  coverage["states"] = Json::array({states, view->state_count()});
  coverage["steps"] = Json::array({steps, view->step_count()});
  return coverage;
}

}  // namespace tester
