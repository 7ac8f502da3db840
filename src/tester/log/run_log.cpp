// Reading a test's log back: its records checked field by field, every fault
// named with its line.
#include "tester/log/run_log.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "tester/link/line_link.h"

namespace tester {
namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// Reads the fields of one record; every failure names the log line.
class RecordReader {
 public:
  // Keeps references to both arguments, so the record and the text of its place must outlive the
  // reader.
  RecordReader(const Json& record, const std::string& where) : record_(record), where_(where) {}

  // Being [[noreturn]], it lets words() end in a failure without returning a value, and lets
  // callers use an optional straight after the check that it holds something.
  [[noreturn]] void fail(const std::string& message) const {
    throw SetupError(where_ + ": " + message);
  }

  // The reference points into the record and is good only as long as the record is.
  const Json& field(const char* key) const {
    const auto found = record_.find(key);
    if (found == record_.end()) fail(std::string("the field \"") + key + "\" is missing");
    return *found;
  }

  bool has(const char* key) const { return record_.contains(key); }

  // A text, or none when the field is missing or null.
  std::optional<std::string> optional_text(const char* key) const {
    // A null counts as a missing field, but any other value that holds no text still fails in
    // text().
    if (!has(key) || field(key).is_null()) return std::nullopt;
    return text(key);
  }

  std::string text(const char* key) const {
    // Takes a plain string as well as the {"hex":...} form, so fields with bytes that are not
    // UTF-8 come back unchanged.
    const std::optional<std::string> value = text_from_json(field(key));
    if (!value) fail(std::string("the field \"") + key + "\" is not a string");
    return *value;
  }

  // Reads a whole number within low and high, both included. A number with a fraction or an
  // exponent is refused even when its value is whole, because the parser stores it as floating
  // point.
  std::int64_t integer(const char* key, std::int64_t low, std::int64_t high) const {
    const Json& value = field(key);
    bool fits = false;
    std::int64_t number = 0;
    // Asked first because is_number_integer() is true for unsigned numbers too, and the parser
    // stores every integer without a minus sign as unsigned.
    if (value.is_number_unsigned()) {
      // Values above the signed range have to be caught before the conversion: 9223372036854775808
      // would turn negative and could then pass for a number in range.
      fits = value.get<std::uint64_t>() <= static_cast<std::uint64_t>(kInt64Max);
      number = static_cast<std::int64_t>(value.get<std::uint64_t>());
    } else if (value.is_number_integer()) {
      fits = true;
      number = value.get<std::int64_t>();
    }
    if (!fits || number < low || number > high) {
      fail(std::string("the field \"") + key + "\" is not an integer from " + std::to_string(low) +
           " to " + std::to_string(high));
    }
    return number;
  }

  bool flag(const char* key) const {
    const Json& value = field(key);
    if (!value.is_boolean()) fail(std::string("the field \"") + key + "\" is not true or false");
    return value.get<bool>();
  }

  std::vector<std::string> words(const char* key) const {
    const Json& value = field(key);
    std::vector<std::string> out;
    if (value.is_array()) {
      for (const Json& item : value) {
        std::optional<std::string> word = text_from_json(item);
        // Stopping early leaves out shorter than the list, which the comparison of sizes below
        // notices: ["a", 5] gives one word for two items and fails. An empty list gives 0 for 0
        // and is accepted.
        if (!word) break;
        out.push_back(std::move(*word));
      }
      if (out.size() == value.size()) return out;
    }
    fail(std::string("the field \"") + key + "\" is not a list of strings");
  }

 private:
  const Json& record_;
  const std::string& where_;
};

// Fields are checked in the order read here and the first fault ends the reading, so a record with
// several faults is reported by the earliest of these checks. Optional fields that are missing
// leave the defaults of RunSettings in place.
RunSettings read_settings(const RecordReader& in) {
  constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();
  RunSettings settings;
  // The limits given to integer() are those of 32 bits, so the cast cannot change the value. The
  // seed 99999999999 is refused here, being above 2147483647.
  settings.seed = static_cast<std::int32_t>(
      in.integer("seed", std::numeric_limits<std::int32_t>::min(), kIntMax));
  // The range has to let negative seeds through, so 0 in the middle of it needs a check of its
  // own.
  if (settings.seed == 0) in.fail("the seed is 0");
  settings.steps = in.integer("steps", 0, kInt64Max);
  settings.inputs = in.text("inputs");
  settings.outputs = in.text("outputs");
  settings.suspension = in.text("suspension");
  settings.strategy = in.text("strategy");
  // A replay drives primer as the run did: only a strategy that can test will do.
  if (settings.strategy == "sim")
    in.fail("the strategy sim cannot drive a test: a replay needs ioco or traces");
  if (settings.strategy != "ioco" && settings.strategy != "traces") {
    in.fail("unknown strategy " + quote(settings.strategy) + ": a replay needs ioco or traces");
  }
  const std::optional<QuiescenceMode> mode = mode_from_name(in.text("quiescence"));
  if (!mode) in.fail("unknown quiescence mode");
  settings.mode = *mode;
  settings.timeout_ms = static_cast<int>(in.integer("timeout_ms", 1, kIntMax));
  // The lower limit of 1 applies only to a value that is there; without the field the default
  // stands.
  if (in.has("hang_timeout_ms"))
    settings.hang_timeout_ms = static_cast<int>(in.integer("hang_timeout_ms", 1, kIntMax));
  settings.stop_at_eot = in.flag("stop_at_eot");
  // Logs made before tests had runs lack these: one run, plain random selection.
  if (in.has("guidance")) {
    const std::optional<Guidance> guidance = guidance_from_name(in.text("guidance"));
    if (!guidance) in.fail("unknown guidance");
    settings.guidance = *guidance;
  }
  if (in.has("run_length")) settings.run_length = in.integer("run_length", 0, kInt64Max);
  settings.reset_line = in.optional_text("reset_line");
  settings.model = in.optional_text("model");
  settings.hide = in.optional_text("hide");
  settings.quiet_outputs = in.optional_text("quiet_outputs");
  // An empty name means that none was given; test_name then makes one from the model and the
  // implementation.
  settings.name = in.optional_text("name").value_or("");
  if (in.has("output_separators")) settings.output_separators = in.words("output_separators");
  if (in.has("io")) {
    const std::string io = in.text("io");
    // Checked before the comparison below, which would otherwise take any unknown word for
    // "events".
    if (io != "symbols" && io != "events") in.fail("unknown io mode " + quote(io));
    settings.symbols = io == "symbols";
  }
  settings.primer = in.text("primer");
  settings.implementation = in.words("implementation");
  return settings;
}

std::optional<PrimerIdentity> read_primer_identity(const RecordReader& in) {
  // The path and the checksum count only together: a record with just one of them gives no
  // identity.
  if (!in.has("primer_path") || !in.has("primer_sha256")) return std::nullopt;
  return PrimerIdentity{in.text("primer_path"), in.text("primer_sha256")};
}

// The kind is settled early because it decides which further fields are required: "how" for
// quiescence, "judgement" for everything but an input.
StepRecord read_step(const RecordReader& in) {
  StepRecord step;
  step.step = in.integer("step", 1, kInt64Max);
  // A log without runs has no such field, and the step keeps the default run of StepRecord.
  if (in.has("run")) step.run = in.integer("run", 1, kInt64Max);
  const std::optional<StepKind> kind = kind_from_name(in.text("kind"));
  if (!kind) in.fail("unknown step kind");
  step.kind = *kind;
  step.event = in.text("event");
  if (step.kind == StepKind::Quiescence) {
    const std::optional<QuiescenceSource> source = source_from_name(in.text("how"));
    // None is what inputs and outputs carry, so it is no answer for a step that is quiescence.
    if (!source || *source == QuiescenceSource::None) in.fail("unknown way of seeing quiescence");
    step.source = *source;
  }
  // An input's record has no judgement, and asking for one would fail on each input of a log.
  if (step.kind != StepKind::Input) {
    const std::optional<Judgement> judgement = judgement_from_name(in.text("judgement"));
    if (!judgement) in.fail("unknown judgement");
    step.judgement = *judgement;
  }
  step.superstate.id = in.integer("super", -1, kInt64Max);
  step.superstate.init = in.text("init");
  step.superstate.trans = in.text("trans");
  step.time_ms = in.integer("time_ms", 0, kInt64Max);
  return step;
}

// The cause, the number of runs and the allowed outputs may be missing: they then stay empty, 0
// and empty. The verdict, steps and message are required.
RunEnd read_end(const RecordReader& in) {
  RunEnd end;
  end.verdict = in.text("verdict");
  if (in.has("cause")) end.cause = in.text("cause");
  end.steps = in.integer("steps", 0, kInt64Max);
  end.message = in.text("message");
  if (in.has("runs")) end.runs = in.integer("runs", 0, kInt64Max);
  if (in.has("allowed")) {
    const Json& allowed = in.field("allowed");
    if (!allowed.is_array()) in.fail("the field \"allowed\" is not a list");
    // An entry is checked for being an object with the member before it is indexed, because
    // indexing a const JSON object by a missing key is undefined behaviour.
    for (const Json& item : allowed) {
      const std::optional<std::string> event =
          item.is_object() && item.contains("event") ? text_from_json(item["event"]) : std::nullopt;
      // The order of the tests matters: once event holds a text, item is known to be an object,
      // and the flag is looked up only after contains() has found it.
      if (!event || !item.contains("suspension") || !item["suspension"].is_boolean()) {
        in.fail("an entry of \"allowed\" lacks its event or suspension flag");
      }
      end.allowed.push_back({*event, item["suspension"].get<bool>()});
    }
  }
  return end;
}

// A run ends once: nothing that runs a test comes after its end record. (A
// reader's own records, of types it does not know, are passed over.)
void check_after_end(const RecordReader& reader, const std::string& type, int end_line) {
  // Lines are counted from 1, so 0 can stand for no end record yet.
  if (end_line == 0) return;
  if (type == "end") {
    reader.fail("a second \"end\" record (the first is on line " + std::to_string(end_line) + ")");
  }
  if (type == "step" || type == "run" || type == "shrink" || type == "start") {
    reader.fail("a \"" + type + "\" record after the \"end\" record on line " +
                std::to_string(end_line));
  }
}

// The parser's message without its "[json.exception...] " prefix.
std::string parse_error_text(const std::exception& error) {
  const std::string text = error.what();
  const std::size_t end = text.find("] ");
  return end == std::string::npos ? text : text.substr(end + 2);
}

}  // namespace

// Reads the log in one pass, record by record, and checks each against what came before it. The
// first record must be the settings; after that the type picks the branch, and a type without a
// branch changes nothing. A shrunk run is cut out only after the last line, when it is known
// whether steps followed the shrink record.
RunLog read_run_log(std::istream& in, const std::string& name) {
  RunLog log;
  bool have_settings = false;
  // Where the shrunk run begins, after a "shrink" record.
  std::size_t shrunk_steps = 0;
  std::size_t shrunk_runs = 0;
  int end_line = 0;  // where the end record is
  std::string line;
  // The count is raised in the loop's head, so that blank lines, which are skipped with continue,
  // are counted too and the number in a message matches the file.
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = name + ":" + std::to_string(number);
    const std::optional<Json> parsed = parse_log_line(line, where);
    if (!parsed) continue;
    const Json& record = *parsed;
    const RecordReader reader(record, where);
    const std::string type = reader.text("record");
    // Has to come before end_line is set, or the first end record would be reported as a second
    // one.
    check_after_end(reader, type, end_line);
    if (type == "end") end_line = number;
    if (!have_settings) {
      if (type != "start")
        reader.fail("the log does not begin with its settings (a \"start\" record)");
      log.settings = read_settings(reader);
      log.primer = read_primer_identity(reader);
      have_settings = true;
    } else if (type == "step") {
      StepRecord step = read_step(reader);
      // Runs are numbered without gaps, so the size of log.runs is the number of the run under
      // way. Without any run record there is nothing to compare with, and the step's run is taken
      // as it is.
      if (!log.runs.empty() && step.run != static_cast<std::int64_t>(log.runs.size())) {
        reader.fail("a step of run " + std::to_string(step.run) + " in run " +
                    std::to_string(log.runs.size()));
      }
      // The numbers go on across runs: when run 1 has one step, run 2 begins with step 2.
      if (step.step != static_cast<std::int64_t>(log.steps.size()) + 1) {
        reader.fail("step " + std::to_string(step.step) + " where step " +
                    std::to_string(log.steps.size() + 1) + " was due");
      }
      log.steps.push_back(std::move(step));
    } else if (type == "run") {
      RunMark mark;
      mark.run = reader.integer("run", 1, kInt64Max);
      const std::string start = reader.text("start");
      if (start != "fresh" && start != "reset") reader.fail("a run starts \"fresh\" or \"reset\"");
      if (mark.run != static_cast<std::int64_t>(log.runs.size()) + 1) {
        reader.fail("run " + std::to_string(mark.run) + " where run " +
                    std::to_string(log.runs.size() + 1) + " was due");
      }
      mark.fresh = start == "fresh";
      // A replay has to repeat the reset, for which it needs the line.
      if (!mark.fresh && !log.settings.reset_line)
        reader.fail("a run starts with a reset, but the log names no reset line");
      log.runs.push_back(mark);
    } else if (type == "end") {
      log.end = read_end(reader);
    } else if (type == "shrink") {
      if (log.shrunk) reader.fail("a second \"shrink\" record");
      // During the loop the flag means that a shrink record was seen; after the loop it is cleared
      // again if no steps followed.
      log.shrunk = true;
      // What is in the lists now belongs to the run as found. These sizes are where the shrunk
      // run's steps and runs will start.
      shrunk_steps = log.steps.size();
      shrunk_runs = log.runs.size();
    } else if (type == "start") {
      reader.fail("a second \"start\" record");
    }
  }
  // getline ends the loop at the end of the file and at a read error alike; bad() tells them
  // apart, so that a log read in part is not taken for a whole one.
  if (in.bad()) throw SetupError(name + ": read error");
  // A log of nothing but blank lines ends here too.
  if (!have_settings) throw SetupError(name + ": the log is empty");
  // Without steps after it, shrinking found nothing shorter: the run as found
  // is the one reported.
  if (log.shrunk && log.steps.size() == shrunk_steps) log.shrunk = false;
  if (log.shrunk) {
    // The shrunk run stands alone: a replay gives it as the test's only run.
    log.steps.erase(log.steps.begin(),
                    log.steps.begin() + static_cast<std::ptrdiff_t>(shrunk_steps));
    log.runs.erase(log.runs.begin(), log.runs.begin() + static_cast<std::ptrdiff_t>(shrunk_runs));
    // Checked after the runs as found are erased, so it counts the shrunk ones alone. None is
    // accepted as well, for a log without run records.
    if (log.runs.size() > 1) throw SetupError(name + ": more than one run after the shrink record");
    // The log numbers the shrunk run on from the runs before it. With three steps and two runs
    // before the shrink record, steps 4 and 5 of run 3 become steps 1 and 2 of run 1.
    for (std::size_t i = 0; i < log.steps.size(); ++i) {
      log.steps[i].step = static_cast<std::int64_t>(i) + 1;
      if (!log.runs.empty()) log.steps[i].run = 1;
    }
    if (!log.runs.empty()) log.runs.front().run = 1;
  }
  return log;
}

// Judges the log as a whole, which read_run_log does not: a log cut short can be read, for
// instance for a report, but not replayed.
void check_replayable(const RunLog& log, const std::string& name) {
  if (!log.end) {
    throw SetupError(name +
                     ": the log has no \"end\" record: it was cut short before its run "
                     "ended, so it cannot tell what a replay should find");
  }
  for (const StepRecord& step : log.steps) {
    // These two judgements are the ones that end a test. Steps left unchecked are no failure.
    if (step.judgement != Judgement::Rejected && step.judgement != Judgement::Malformed) continue;
    const std::string failed = "step " + std::to_string(step.step) + " (" +
                               std::string(kind_name(step.kind)) + " " + quote(step.event) +
                               ") was not allowed";
    // Compares addresses, not contents: step refers to the element in log.steps, so an equal step
    // earlier in the log is not mistaken for the last.
    if (&step != &log.steps.back()) {
      throw SetupError(name + ": " + failed + ", yet the log goes on to step " +
                       std::to_string(log.steps.back().step) + ": a test ends at a failure");
    }
    // Only "pass" contradicts a failed step; other verdicts are let through. log.end holds a value
    // here, as its absence has thrown above.
    if (log.end->verdict == "pass")
      throw SetupError(name + ": the \"end\" record says pass, but " + failed);
  }
}

std::optional<Json> parse_log_line(const std::string& line, const std::string& where) {
  // "\r" counts as blank, so an empty line of a file with Windows line ends is skipped too, and
  // the empty text passes as find_first_not_of finds nothing in it.
  if (line.find_first_not_of(" \t\r") == std::string::npos) return std::nullopt;
  Json record;
  try {
    record = Json::parse(line);
  } catch (const Json::exception& error) {
    // A syntax error, or a number out of range (1e400).
    throw SetupError(where + ": not a JSON value: " + parse_error_text(error));
  }
  // Valid JSON such as [1,2] parses but has no fields to read, so it is refused before a
  // RecordReader sees it.
  if (!record.is_object()) throw SetupError(where + ": not a JSON object");
  return record;
}

// Does not look at the record's type: the caller picks the function by the "record" field. The
// same holds for the other three below.
RunSettings settings_from_json(const Json& record, const std::string& where) {
  return read_settings(RecordReader(record, where));
}

std::optional<PrimerIdentity> primer_identity_from_json(const Json& record,
                                                        const std::string& where) {
  return read_primer_identity(RecordReader(record, where));
}

// Checks the step by itself. Its number and run are not compared with the steps before it, as
// read_run_log does.
StepRecord step_from_json(const Json& record, const std::string& where) {
  return read_step(RecordReader(record, where));
}

RunEnd end_from_json(const Json& record, const std::string& where) {
  return read_end(RecordReader(record, where));
}

}  // namespace tester
