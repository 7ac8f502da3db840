/*
 * Turns the records of a test's log, one JSON value at a time, into the report value that the HTML
 * and JUnit writers take. ReportBuilder::add() checks each record against the state built so far
 * (settings, closed runs, the open run, an optional shrunk run) and hands it to a method for its
 * type; report() then assembles the result without changing the builder. The start record has to
 * come first, since the settings it sets decide whether a Mealy machine follows the steps. A
 * record that breaks the expected order or shape ends the work with a SetupError naming its place.
 * report_from_log() drives the builder over a stream, and write_report_files() writes the result
 * to disk.
 */
#include "tester/reporting/report_from_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "base/files.h"
#include "base/text.h"
#include "models/model_file.h"
#include "tester/link/line_link.h"
#include "tester/log/run_log.h"
#include "tester/reporting/report.h"

namespace tester {
namespace {

// Being noreturn lets callers use an optional or an iterator straight after the check that calls
// this, with no else branch.
[[noreturn]] void refuse(const std::string& where, const std::string& message) {
  throw SetupError(where + ": " + message);
}

// Gives a whole number from 0 to INT64_MAX, else nothing. nlohmann::json parses non-negative
// integers as unsigned, so the first branch takes the usual case and the second takes values
// stored as signed. A larger unsigned number falls through to nullopt instead of wrapping to a
// negative one, and 2.0 is refused because it is a floating-point value.
std::optional<std::int64_t> as_count(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(number);
  } else if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return value.get<std::int64_t>();
  }
  return std::nullopt;
}

std::int64_t count_field(const Json& record, const char* key, const std::string& where) {
  const auto found = record.find(key);
  if (found == record.end()) refuse(where, std::string("the field \"") + key + "\" is missing");
  const std::optional<std::int64_t> count = as_count(*found);
  if (!count) refuse(where, std::string("the field \"") + key + "\" is not a count");
  return *count;
}

// A total: a count, or null when the model does not know it.
std::optional<std::int64_t> total_field(const Json& value, const char* key,
                                        const std::string& where) {
  if (value.is_null()) return std::nullopt;
  const std::optional<std::int64_t> count = as_count(value);
  if (!count) refuse(where, std::string("the field \"") + key + "\" is neither a count nor null");
  return count;
}

// In this and the next two conversions one enumerator breaks out to the return after the switch,
// so there is a value on every path while the switch still names each case it handles.
report::StepKind report_kind(StepKind kind) {
  switch (kind) {
    case StepKind::Input:
      return report::StepKind::Input;
    case StepKind::Output:
      return report::StepKind::Output;
    case StepKind::Quiescence:
      break;
  }
  return report::StepKind::Quiescence;
}

report::Judgement report_judgement(Judgement judgement) {
  switch (judgement) {
    case Judgement::Accepted:
      return report::Judgement::Accepted;
    case Judgement::Unchecked:
      return report::Judgement::Unchecked;
    case Judgement::Malformed:
      return report::Judgement::Malformed;
    case Judgement::Rejected:
      break;
  }
  return report::Judgement::Rejected;
}

report::QuiescenceSource report_source(QuiescenceSource source) {
  switch (source) {
    case QuiescenceSource::Announced:
      return report::QuiescenceSource::Announced;
    case QuiescenceSource::Timeout:
      return report::QuiescenceSource::Timeout;
    case QuiescenceSource::None:
      break;
  }
  return report::QuiescenceSource::None;
}

// Only appends an "s", so it suits regular words: "1 step", "0 steps", "12 replays".
std::string plural(std::int64_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// Fields of the start record that the report shows in its own words; any
// other is shown as it stands, so that settings added later appear too.
const std::set<std::string> kKnownSettings = {
    "record",         "seed",     "steps",       "inputs",        "outputs",
    "suspension",     "strategy", "quiescence",  "timeout_ms",    "hang_timeout_ms",
    "stop_at_eot",    "primer",   "primer_path", "primer_sha256", "primer_command",
    "implementation", "guidance", "run_length",  "reset_line",    "time_s",
    "coverage_goal",  "model",    "hide",        "shard",         "test_seed",
    "test_steps",     "command"};

// Text appears without JSON quotes; a value that is not text appears as compact JSON, such as
// [1,2] or true.
std::string setting_text(const Json& value) {
  if (const std::optional<std::string> text = text_from_json(value)) return *text;
  return value.dump();
}

// A number of seconds or a percentage as a person writes it: "2.5", "90".
std::string decimal(double value) {
  // %g keeps six significant digits and drops trailing zeros, so 90.0 gives "90"; its longest
  // result fits well within the 32 bytes.
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

ReportBuilder::ReportBuilder(ReportContext context) : context_(std::move(context)) {}

// Dispatches on the "record" field. Once the start record is in, a type that matches no branch is
// passed over without an error, while a known type in the wrong place is refused.
void ReportBuilder::add(const Json& record, const std::string& where) {
  const auto type_field = record.find("record");
  const std::optional<std::string> type =
      type_field == record.end() ? std::nullopt : text_from_json(*type_field);
  if (!type) refuse(where, "the field \"record\" is missing or not a string");
  if (!started_) {
    if (*type != "start")
      refuse(where, "the log does not begin with its settings (a \"start\" record)");
    start(record, where);
  } else if (*type == "start") {
    refuse(where, "a second \"start\" record");
  } else if (*type == "run") {
    const std::int64_t index = count_field(record, "run", where);
    // runs_ holds the closed runs and run_ the open one, which is closed only when the next
    // begins. With two closed and one open, run 4 is due.
    const std::int64_t due = static_cast<std::int64_t>(runs_.size()) + (run_ ? 2 : 1);
    if (index != due)
      refuse(where,
             "run " + std::to_string(index) + " where run " + std::to_string(due) + " was due");
    const auto shrunk = record.find("shrunk");
    if (shrunk != record.end() && shrunk->is_boolean() && shrunk->get<bool>()) {
      // A shrunk run takes the next run number in the log but is a shorter form of the open run,
      // so it keeps that run's index and leaves it open. If run 3 failed, its shrunk form is
      // logged as run 4 and reported as run 3. shrunk_mark_ keeps the 4, because the steps that
      // follow name it.
      if (!shrink_ || !run_ || shrunk_) refuse(where, "a shrunk run without a run it shrinks");
      shrunk_ = RunInProgress{};
      shrunk_->index = run_->index;
      shrunk_mark_ = index;
      return;
    }
    if (shrunk_) refuse(where, "a run after the shrunk run");
    // From here on a step has to belong to an announced run; step() no longer opens one by itself.
    runs_announced_ = true;
    begin_run(where);
  } else if (*type == "step") {
    step(record, where);
  } else if (*type == "coverage") {
    coverage(record, where);
  } else if (*type == "model") {
    model(record, where);
  } else if (*type == "end") {
    end(record, where);
  } else if (*type == "shrink") {
    shrink(record, where);
  } else if (*type == "run_end") {
    run_end(record, where);
  } else if (*type == "confirm") {
    const std::int64_t replays = count_field(record, "replays", where);
    const std::int64_t fails = count_field(record, "fails", where);
    // Gives "stable 5/5" when each replay failed again and "flaky 3/5" otherwise. report() adds it
    // to the message of a failed test.
    confirm_ = std::string(fails == replays ? "stable " : "flaky ") + std::to_string(fails) + "/" +
               std::to_string(replays);
  }
}

void ReportBuilder::run_end(const Json& record, const std::string& where) {
  // The run stays open after this record. Its "how" text is kept until summary() makes it the
  // run's message, which report() replaces in the last run when the test did not pass.
  if (!run_ || count_field(record, "run", where) != run_->index)
    refuse(where, "a \"run_end\" record outside its run");
  const auto how = record.find("how");
  const std::optional<std::string> text = how == record.end() ? std::nullopt : text_from_json(*how);
  if (!text) refuse(where, "the field \"how\" is missing or not a string");
  run_->how = *text;
}

// Has to come before the shrunk run, which add() refuses without it. The open run's length is
// taken now and later becomes the failing trace's original length. The note reads, for example,
// "shrunk from 40 to 3 inputs in 12 replays".
void ReportBuilder::shrink(const Json& record, const std::string& where) {
  if (!run_) refuse(where, "a \"shrink\" record outside a run");
  Shrink note;
  note.run = run_->index;
  note.run_steps = run_->steps;
  note.note = "shrunk from " + std::to_string(count_field(record, "original_inputs", where)) +
              " to " + std::to_string(count_field(record, "inputs", where)) + " inputs in " +
              plural(count_field(record, "replays", where), "replay");
  const auto out_of_time = record.find("out_of_time_s");
  if (out_of_time != record.end()) {
    if (!out_of_time->is_number() || out_of_time->get<double>() < 0)
      refuse(where, "the field \"out_of_time_s\" is not a number of seconds");
    note.note += "; " + shrink_time_note(out_of_time->get<double>());
  }
  shrink_ = std::move(note);
}

// The Mealy machine of a DOT model, to show the test in its terms. A log read
// back names its model, but is no reason to open a file: that takes the
// user's --model.
void ReportBuilder::open_machine() {
  if (!context_.from_log_file) {
    mealy_ = MealyView::open(settings_, mealy_note_);
    return;
  }
  // The user's path goes into a copy, so settings_ keeps the model the log names, and the settings
  // shown and the repeat command stay those of the test.
  if (context_.model) {
    RunSettings given = settings_;
    given.model = *context_.model;
    mealy_ = MealyView::open(given, mealy_note_);
  } else if (settings_.model && !settings_.hide &&
             model_format(*settings_.model, "") == ModelFormat::dot) {
    mealy_note_ =
        "To show a DOT model's Mealy machine as written, give the model again: "
        "tester report LOG --model FILE.";
  }
}

void ReportBuilder::start(const Json& record, const std::string& where) {
  settings_ = settings_from_json(record, where);
  const std::optional<PrimerIdentity> primer = primer_identity_from_json(record, where);
  // The settings have been read by now, which open_machine() depends on, and no step has been
  // added yet, so the machine can follow the test from its first step.
  started_ = true;
  open_machine();
  const RunSettings defaults;
  auto show = [this](std::string name, std::string value) {
    settings_shown_.push_back({std::move(name), std::move(value)});
  };
  show("inputs", settings_.inputs);
  show("outputs", settings_.outputs);
  show("step budget", std::to_string(settings_.steps));
  show("suspension", settings_.suspension);
  show("strategy", settings_.strategy);
  show("quiescence", std::string(mode_name(settings_.mode)));
  show("timeout", std::to_string(settings_.timeout_ms) + " ms");
  show("hang timeout", std::to_string(settings_.hang_timeout_ms) + " ms");
  if (settings_.stop_at_eot) show("stop at end of test", "yes");
  // Shows the recorded identity with the first 16 characters of its hash, or the configured primer
  // when the log has no identity.
  show("primer",
       primer ? primer->path +
                    (primer->sha256.empty() ? "" : " (sha256 " + primer->sha256.substr(0, 16) + ")")
              : settings_.primer);
  show("implementation", shell_command(settings_.implementation));
  // The settings a test may leave unset are shown when set.
  show("guidance", std::string(guidance_name(settings_.guidance)));
  if (settings_.run_length > 0) show("run length", plural(settings_.run_length, "step"));
  if (settings_.reset_line) show("reset line", quote(*settings_.reset_line));
  // From here to the test's step budget, the fields read directly from the record are optional:
  // one with an unexpected type is left off the page rather than making the log unreadable.
  const auto time = record.find("time_s");
  if (time != record.end() && time->is_number())
    show("time limit", decimal(time->get<double>()) + " s");
  const auto goal = record.find("coverage_goal");
  if (goal != record.end() && goal->is_number())
    show("coverage goal", decimal(goal->get<double>()) + "% of the transitions");
  if (settings_.model) show("model", *settings_.model);
  if (settings_.hide) show("hidden gates", *settings_.hide);
  const auto shard = record.find("shard");
  // The size is checked before the elements are read. A shard logged as [2,8] is shown as "2/8".
  if (shard != record.end() && shard->is_array() && shard->size() == 2 && as_count((*shard)[0]) &&
      as_count((*shard)[1])) {
    show("shard",
         std::to_string(*as_count((*shard)[0])) + "/" + std::to_string(*as_count((*shard)[1])));
  }
  const auto test_seed = record.find("test_seed");
  // Printed with dump() instead of going through as_count(), so a seed above INT64_MAX or below
  // zero keeps its digits.
  if (test_seed != record.end() && test_seed->is_number_integer())
    show("the test's seed", test_seed->dump());
  const auto test_steps = record.find("test_steps");
  if (test_steps != record.end() && as_count(*test_steps))
    show("the test's step budget", std::to_string(*as_count(*test_steps)));
  // Settings added later appear as they stand, unless they are unset.
  for (const auto& item : record.items()) {
    // A field that gets its own line above also has to be in kKnownSettings, or it would be shown
    // twice.
    if (kKnownSettings.count(item.key()) == 0 && !item.value().is_null())
      show(item.key(), setting_text(item.value()));
  }
}

// Closes the open run first, so that the closed runs plus one is the new index. That equals the
// number add() has just checked, or 1 for a log that does not announce its runs.
void ReportBuilder::begin_run(const std::string&) {
  close_run();
  run_ = RunInProgress{};
  run_->index = static_cast<std::int64_t>(runs_.size()) + 1;
  if (mealy_) mealy_->begin_run();
}

// The duration is the time of the run's last recorded step, so 2500 ms becomes 2.5 s. The name and
// the verdict are left for report(), which knows how the test ended.
report::Run ReportBuilder::RunInProgress::summary() const {
  report::Run run;
  run.index = index;
  run.steps = steps;
  run.seconds = static_cast<double>(last_time_ms) / 1000.0;
  run.message = how;
  return run;
}

// Keeps the summary and drops the trace, so memory does not grow with the steps of finished runs.
// Only the run still open at the end can supply a failing trace.
void ReportBuilder::close_run() {
  if (!run_) return;
  runs_.push_back(run_->summary());
  run_.reset();
}

void ReportBuilder::step(const Json& record, const std::string& where) {
  const StepRecord step = step_from_json(record, where);
  // Steps are numbered through the whole log, across runs, and the shrunk run's steps continue
  // that count. After 50 steps of the test and 2 of the shrunk run, step 53 is due.
  const std::int64_t due = steps_ + (shrunk_ ? shrunk_->steps : 0) + 1;
  if (step.step != due) {
    refuse(where,
           "step " + std::to_string(step.step) + " where step " + std::to_string(due) + " was due");
  }
  // Steps of the shrunk run go to its own trace. They raise neither steps_ nor the machine's
  // coverage, so the totals remain those of the test itself.
  if (shrunk_) {
    const auto run_field = record.find("run");
    // A "run" field that is not a count gives nullopt, which differs from the expected number and
    // is refused as well.
    if (run_field != record.end() && as_count(*run_field) != shrunk_mark_)
      refuse(where, "the step names another run than the shrunk run");
    ++shrunk_->steps;
    shrunk_->trace.push_back({shrunk_->steps, report_kind(step.kind), step.event,
                              report_source(step.source), report_judgement(step.judgement)});
    return;
  }
  // A log without run records is one run, opened by its first step.
  if (!run_) {
    if (runs_announced_) refuse(where, "a step outside a run");
    begin_run(where);
  }
  const auto run_field = record.find("run");
  if (run_field != record.end() && as_count(*run_field) != run_->index) {
    refuse(where, "the step names another run than run " + std::to_string(run_->index));
  }
  ++steps_;
  ++run_->steps;
  run_->last_time_ms = step.time_ms;
  if (mealy_) mealy_->step(report_kind(step.kind), step.event, report_judgement(step.judgement));
  // The trace numbers steps within the run, not within the test: the first step of run 2 is 1 here
  // even if the log calls it 41.
  run_->trace.push_back({run_->steps, report_kind(step.kind), step.event,
                         report_source(step.source), report_judgement(step.judgement)});
}

void ReportBuilder::coverage(const Json& record, const std::string& where) {
  report::CoverageSample sample;
  sample.step = count_field(record, "step", where);
  sample.states = count_field(record, "states", where);
  sample.transitions = count_field(record, "transitions", where);
  for (const char* key : {"states_total", "transitions_total"}) {
    const auto found = record.find(key);
    if (found == record.end()) continue;
    // Binds to the total the key names. A missing field keeps the total known so far, while null
    // sets it back to unknown.
    std::optional<std::int64_t>& total =
        std::string(key) == "states_total" ? coverage_.total_states : coverage_.total_transitions;
    total = total_field(*found, key, where);
  }
  // A later count for the same step replaces the earlier one.
  std::vector<report::CoverageSample>& samples = coverage_.samples;
  // Replacing comes before the order check, and together they keep the samples strictly ascending
  // by step. With samples at 10 and 20, another at 20 replaces the last and one at 15 is refused.
  if (!samples.empty() && samples.back().step == sample.step) samples.pop_back();
  if (!samples.empty() && samples.back().step > sample.step)
    refuse(where, "coverage at step " + std::to_string(sample.step) + " after coverage at step " +
                      std::to_string(samples.back().step));
  samples.push_back(sample);
  // The machine is sampled as it stands now, so the figure is right for this step because the
  // log's steps up to here have already been followed. The order was checked above and needs no
  // second check.
  if (mealy_) {
    if (!machine_samples_.empty() && machine_samples_.back().step == sample.step)
      machine_samples_.pop_back();
    machine_samples_.push_back(mealy_->sample(sample.step));
  }
}

// States are renumbered 0, 1, ... in the order of primer's ids, which leave
// out the states the test cannot reach.
void ReportBuilder::model(const Json& record, const std::string& where) {
  const auto states = record.find("states");
  const auto transitions = record.find("transitions");
  if (states == record.end() || !states->is_array() || transitions == record.end() ||
      !transitions->is_array()) {
    refuse(where, "a model record without its lists of states and transitions");
  }
  report::Model model;
  RecordedModel recorded;
  // Maps primer's ids to positions in the report's model: the ids 0, 3 and 7, in that order,
  // become 0, 1 and 2.
  std::map<std::int64_t, std::int64_t> index_of;
  for (const Json& state : *states) {
    if (!state.is_array() || state.size() != 2 || !as_count(state[0]) || !as_count(state[1]))
      refuse(where, "a state of the model is not [id, count]");
    const std::int64_t id = as_count(state[0]).value_or(0);
    // emplace() leaves an existing entry alone and reports false, which is how a repeated id is
    // found. The index is the number of states before this one, hence the increment afterwards.
    if (!index_of.emplace(id, model.states).second)
      refuse(where, "the state " + std::to_string(id) + " is listed twice");
    ++model.states;
    model.state_hits.push_back(as_count(state[1]).value_or(0));
    recorded.states.push_back({id, model.state_hits.back()});
  }
  auto state_index = [&](const Json& value) {
    const std::optional<std::int64_t> id = as_count(value);
    const auto found = id ? index_of.find(*id) : index_of.end();
    if (found == index_of.end()) refuse(where, "a transition of the model names an unlisted state");
    return found->second;
  };
  for (const Json& item : *transitions) {
    if (!item.is_array() || item.size() != 6)
      refuse(where, "a transition of the model is not [id, source, target, kind, count, label]");
    const std::optional<std::int64_t> hits = as_count(item[4]);
    const std::optional<std::string> label = text_from_json(item[5]);
    if (!hits || !label) refuse(where, "a transition of the model has a bad count or label");
    model.transitions.push_back({state_index(item[1]), state_index(item[2]), *label, *hits});
    // recorded keeps primer's own ids for mealy_->model(), while the report's model has the new
    // ones. The zero fallbacks for source and target cannot apply, as state_index() has just
    // refused anything but a listed id.
    recorded.transitions.push_back({as_count(item[0]).value_or(-1), as_count(item[1]).value_or(0),
                                    as_count(item[2]).value_or(0), *hits});
  }
  // -1 stands for a model without a known initial state.
  model.initial = -1;
  const auto initial = record.find("initial");
  if (initial != record.end() && !initial->is_null()) model.initial = state_index(*initial);
  if (mealy_) {
    if (std::optional<report::Model> machine = mealy_->model(recorded)) {
      model_ = std::move(machine);
      return;
    }
    model.note = "The model " + settings_.model.value_or("") +
                 " is no longer the Mealy machine the test explored, so this is the "
                 "transition system primer explored.";
    // Dropping the machine makes report() use primer's coverage as well; otherwise the figures
    // would count one model and the drawing show another.
    mealy_.reset();
  }
  model_ = std::move(model);
}

void ReportBuilder::end(const Json& record, const std::string& where) {
  const RunEnd logged = end_from_json(record, where);
  Verdict verdict;
  verdict.verdict = logged.verdict;
  verdict.cause = logged.cause;
  verdict.message = logged.message;
  for (const AllowedOutput& output : logged.allowed)
    verdict.allowed.push_back({output.event, output.suspension});
  // The failure is at the last step when that was rejected, else just after
  // it: in the shrunk run, when there is one.
  const std::optional<RunInProgress>& failing = shrunk_ ? shrunk_ : run_;
  // A run of 5 steps whose last step was rejected failed at step 5. If that last step was
  // accepted, the failure came afterwards and is put at step 6. With no run at all this gives step
  // 1.
  const std::int64_t run_steps = failing ? failing->steps : 0;
  const bool rejected =
      failing && !failing->trace.empty() && report::failed_at(failing->trace.back().judgement);
  verdict.failed_step = rejected ? run_steps : run_steps + 1;
  const auto time = record.find("time_ms");
  if (time != record.end()) {
    const std::optional<std::int64_t> ms = as_count(*time);
    if (!ms) refuse(where, "the field \"time_ms\" is not a count");
    verdict.seconds = static_cast<double>(*ms) / 1000.0;
  }
  const auto counts = record.find("coverage");
  // Used when the log has no coverage records of its own; samples already collected take
  // precedence. States of [4,6] and transitions of [7,null] give 4 of 6 states and 7 transitions
  // of an unknown total.
  if (counts != record.end() && coverage_.samples.empty()) {
    // The final coverage alone: {"states":[C,T|null],"transitions":[C,T|null]}.
    auto pair = [&](const char* key, std::int64_t& covered, std::optional<std::int64_t>& total) {
      // Anything but an object counts as not having the key, so the check below refuses it with
      // the same message.
      const auto found = counts->is_object() ? counts->find(key) : counts->end();
      const std::optional<std::int64_t> count =
          found != counts->end() && found->is_array() && found->size() == 2 ? as_count((*found)[0])
                                                                            : std::nullopt;
      if (!count) refuse(where, std::string("the coverage of ") + key + " is not [count, total]");
      covered = *count;
      total = total_field((*found)[1], key, where);
    };
    report::CoverageSample sample;
    sample.step = steps_;
    pair("states", sample.states, coverage_.total_states);
    pair("transitions", sample.transitions, coverage_.total_transitions);
    coverage_.samples.push_back(sample);
    if (mealy_) machine_samples_.push_back(mealy_->sample(sample.step));
  }
  end_ = std::move(verdict);
}

// The text names runs only when more than one was announced: "PASS after 50 steps, seed 42" for
// one run, "PASS after 120 steps in 3 runs, seed 42" for three. Being without an end record is
// tested first, since the other cases read end_.
std::string ReportBuilder::message(const report::Run* last_run) const {
  const bool several = runs_announced_ && runs_.size() + (run_ ? 1 : 0) > 1;
  if (!end_) {
    return "ERROR: the log ends before the verdict: the tester was stopped, or the log is cut "
           "short";
  }
  if (end_->verdict == "pass") {
    return "PASS after " + plural(steps_, "step") +
           (several ? " in " + plural(last_run ? last_run->index : 0, "run") : "") + ", seed " +
           std::to_string(settings_.seed);
  }
  if (end_->verdict == "fail") {
    return "FAIL at step " + std::to_string(end_->failed_step) +
           (several && last_run ? " of run " + std::to_string(last_run->index) : "") +
           (end_->cause.empty() ? "" : " (" + end_->cause + ")") + ": " + end_->message;
  }
  if (end_->verdict == "interrupted") return "INTERRUPTED: " + end_->message;
  return "ERROR: " + end_->message;
}

// Builds a fresh value from copies, so the builder's open run and its traces stay as they are.
report::TestReport ReportBuilder::report() const {
  report::TestReport out;
  out.name = test_name(settings_);
  out.seed = settings_.seed;
  out.settings = settings_shown_;
  out.repeat_command = shell_command(repeat_command(context_.program, settings_));
  if (context_.log)
    out.replay_command = shell_command(replay_command(context_.program, settings_, *context_.log));
  out.total_steps = steps_;
  out.coverage = coverage_;
  out.model = model_;
  if (mealy_) {
    // A DOT model: the machine as written, its coverage as its steps and states.
    out.coverage.samples = machine_samples_;
    // Without coverage samples the machine still gives one, taken at the last step, so that its
    // figures appear.
    if (out.coverage.samples.empty()) out.coverage.samples.push_back(mealy_->sample(steps_));
    out.coverage.total_states = mealy_->state_count();
    out.coverage.total_transitions = mealy_->step_count();
    out.coverage.machine_steps = true;
    if (!out.model) out.model = mealy_->followed();
  } else if (out.model && !mealy_note_.empty()) {
    out.model->note = mealy_note_;
  }

  // The runs, the one in progress last with its trace.
  out.runs = runs_;
  std::vector<report::Step> trace;
  if (run_) {
    out.runs.push_back(run_->summary());
    trace = shrunk_ ? shrunk_->trace : run_->trace;
  }
  // Anything other than "pass" or "fail" becomes Error in the report, including an interrupted
  // test and a log that ends early.
  const std::string verdict = end_ ? end_->verdict : "error";
  out.verdict = verdict == "pass"   ? report::Verdict::Pass
                : verdict == "fail" ? report::Verdict::Fail
                                    : report::Verdict::Error;
  // A test that passed or failed ran at least once, even without a step.
  if (out.runs.empty() && out.verdict != report::Verdict::Error) {
    report::Run run;
    run.index = 1;
    out.runs.push_back(run);
  }
  // A CI server keeps a test case's history by its name: the same run of the
  // same seed is the same test case from one build to the next, and the seed
  // repeats it.
  for (report::Run& run : out.runs)
    run.name =
        "run " + std::to_string(run.index) + " (seed " + std::to_string(settings_.seed) + ")";
  // Points into out.runs, so it has to be taken after the last push_back, which could move the
  // elements.
  report::Run* last = out.runs.empty() ? nullptr : &out.runs.back();
  out.message = message(last);
  // The test's verdict belongs to the last run alone. A passing run keeps the message from its
  // run_end record; otherwise the last run gets the verdict's message, or the whole text when the
  // log has no verdict.
  if (last) {
    last->verdict = out.verdict;
    if (out.verdict != report::Verdict::Pass) last->message = end_ ? end_->message : out.message;
  }
  // The confirmation goes to both the test's message and the failing run's, before the shrink
  // note, which goes to the test's message alone: "FAIL ...; stable 5/5; shrunk from 40 to 3
  // inputs in 12 replays".
  if (out.verdict == report::Verdict::Fail && confirm_ && last) {
    out.message += "; " + *confirm_;
    last->message += "; " + *confirm_;
  }
  if (out.verdict == report::Verdict::Fail && shrink_) out.message += "; " + shrink_->note;
  // A Fail verdict comes from an end record, so end_ is set here, and add() accepts a shrunk run
  // only after its shrink record, so shrink_ is set whenever shrunk_ is.
  if (out.verdict == report::Verdict::Fail && last) {
    report::FailingTrace failure;
    if (shrunk_) failure.original_length = shrink_->run_steps;
    failure.run = last->index;
    failure.steps = std::move(trace);
    failure.allowed = end_->allowed;
    out.failure = std::move(failure);
  }
  double seconds = 0;
  for (const report::Run& run : out.runs) seconds += run.seconds;
  // The logged duration of the whole test is preferred; the sum of the runs' last step times
  // stands in for it when the log has none.
  out.seconds = end_ && end_->seconds ? *end_->seconds : seconds;
  return out;
}

report::TestReport report_from_log(std::istream& in, const std::string& name,
                                   const ReportContext& context) {
  ReportBuilder builder(context);
  std::string line;
  // Lines are counted from 1, including those that hold no record, so that an error's "name:line"
  // matches what an editor shows.
  for (std::int64_t number = 1; std::getline(in, line); ++number) {
    const std::string where = name + ":" + std::to_string(number);
    if (const std::optional<Json> record = parse_log_line(line, where)) builder.add(*record, where);
  }
  // getline() stops in the same way at the end of the file and on a failed read. Checking bad()
  // first keeps a read error from being reported as an empty log. A log that has its start record
  // but no end still gives a report, with an Error verdict.
  if (in.bad()) throw SetupError(name + ": read error");
  if (!builder.started()) throw SetupError(name + ": the log is empty");
  return builder.report();
}

void write_report_files(const report::TestReport& report, const ReportFiles& files) {
  // One file that cannot be written does not keep the other from being written.
  std::string failed;
  for (const bool html : {true, false}) {
    const std::string& path = html ? files.html : files.junit;
    if (path.empty()) continue;
    // The whole text is made in memory first, so the file is touched only once rendering has
    // finished.
    std::ostringstream out;
    if (html) {
      report::write_html(out, report);
    } else {
      report::write_junit(out, report);
    }
    if (const std::optional<std::string> error = files::write_whole_file(path, out.str())) {
      // Both failures end up in one message: "cannot write the report a.html: CAUSE; nor the
      // report b.xml: CAUSE". It is thrown after the loop, when both files have been tried.
      failed += (failed.empty() ? "cannot write the report " : "; nor the report ") + path + ": " +
                *error;
    }
  }
  if (!failed.empty()) throw SetupError(failed);
}

}  // namespace tester
