/*
 * Writes a run as JSON records, one per line, and reads such a log back into settings, steps and
 * an ending. The functions ending in _to_json and the read_ functions mirror each other: a field
 * renamed or made conditional on one side needs the same change on the other. The reader goes line
 * by line, wraps each parsed object in a field checker that knows its place in the log, and picks
 * the converter by the record's type. Settings must come first and steps must be numbered without
 * gaps; bad content ends in a SetupError that names the line.
 */
#include "tester/run_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "tester/line_link.h"

namespace tester {

Json settings_to_json(const RunSettings& settings) {
  Json record = Json::object();
  record.set("record", "start");
  record.set("seed", static_cast<std::int64_t>(settings.seed));
  record.set("steps", settings.steps);
  record.set("inputs", settings.inputs);
  record.set("outputs", settings.outputs);
  record.set("suspension", settings.suspension);
  record.set("strategy", settings.strategy);
  record.set("quiescence", std::string(mode_name(settings.mode)));
  record.set("timeout_ms", settings.timeout_ms);
  record.set("stop_at_eot", settings.stop_at_eot);
  record.set("primer", settings.primer);
  // This is derived from the other settings and kept for people who read the log; read_settings
  // does not take it back.
  record.set("primer_command", Json::strings(settings.primer_command()));
  record.set("implementation", Json::strings(settings.implementation));
  return record;
}

Json step_to_json(const StepRecord& step) {
  Json record = Json::object();
  record.set("record", "step");
  record.set("step", step.step);
  record.set("kind", std::string(kind_name(step.kind)));
  record.set("event", step.event);
  // The next two fields depend on the kind: only quiescence says how it was seen, and an input has
  // no judgement. read_step demands them under the same conditions.
  if (step.kind == StepKind::Quiescence) record.set("how", std::string(source_name(step.source)));
  if (step.kind != StepKind::Input)
    record.set("judgement", std::string(judgement_name(step.judgement)));
  record.set("super", step.superstate.id);
  record.set("init", step.superstate.init);
  record.set("trans", step.superstate.trans);
  record.set("time_ms", step.time_ms);
  return record;
}

Json primer_line_to_json(const std::string& line) {
  Json record = Json::object();
  record.set("record", "primer");
  record.set("line", line);
  return record;
}

Json end_to_json(const RunEnd& end) {
  Json record = Json::object();
  record.set("record", "end");
  record.set("verdict", end.verdict);
  record.set("steps", end.steps);
  record.set("message", end.message);
  // An empty list is left out altogether, and read_end takes a missing field as an empty list, so
  // both forms read back alike.
  if (!end.allowed.empty()) {
    std::vector<Json> allowed;
    for (const AllowedOutput& output : end.allowed) {
      Json item = Json::object();
      item.set("event", output.event);
      item.set("suspension", output.suspension);
      allowed.push_back(std::move(item));
    }
    record.set("allowed", Json(std::move(allowed)));
  }
  return record;
}

namespace {

// Reads the fields of one record; every failure names the log line.
class RecordReader {
 public:
  // Both arguments are kept by reference, so the record and the place name must outlive the
  // reader. In read_run_log they are locals declared before it in the same loop pass.
  RecordReader(const Json& record, const std::string& where) : record_(record), where_(where) {}

  [[noreturn]] void fail(const std::string& message) const {
    throw SetupError(where_ + ": " + message);
  }

  const Json& field(const char* key) const {
    const Json* value = record_.find(key);
    if (!value) fail(std::string("the field \"") + key + "\" is missing");
    return *value;
  }

  bool has(const char* key) const { return record_.find(key) != nullptr; }

  std::string text(const char* key) const {
    const Json& value = field(key);
    if (!value.is_string()) fail(std::string("the field \"") + key + "\" is not a string");
    return value.as_string();
  }

  // Both bounds are inclusive. Checking the range here is what lets callers cast the result to a
  // narrower type without losing digits.
  std::int64_t integer(const char* key, std::int64_t low, std::int64_t high) const {
    const Json& value = field(key);
    if (!value.is_integer() || value.as_integer() < low || value.as_integer() > high) {
      fail(std::string("the field \"") + key + "\" is not an integer from " + std::to_string(low) +
           " to " + std::to_string(high));
    }
    return value.as_integer();
  }

  bool flag(const char* key) const {
    const Json& value = field(key);
    if (!value.is_bool()) fail(std::string("the field \"") + key + "\" is not true or false");
    return value.as_bool();
  }

  std::vector<std::string> words(const char* key) const {
    const Json& value = field(key);
    std::vector<std::string> out;
    if (value.is_array()) {
      for (const Json& item : value.items()) {
        // Stopping at the first non-string leaves the result shorter than the list, which the size
        // comparison below detects: ["a", 1, "b"] yields 1 word against 3 items and fails. An
        // empty list gives 0 against 0 and is accepted.
        if (!item.is_string()) break;
        out.push_back(item.as_string());
      }
      if (out.size() == value.items().size()) return out;
    }
    fail(std::string("the field \"") + key + "\" is not a list of strings");
  }

 private:
  const Json& record_;
  const std::string& where_;
};

RunSettings read_settings(const RecordReader& in) {
  constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();
  RunSettings settings;
  settings.seed = static_cast<std::int32_t>(
      in.integer("seed", std::numeric_limits<std::int32_t>::min(), kIntMax));
  // The range check lets 0 through because it lies between the negative and positive seeds, so it
  // is refused separately.
  if (settings.seed == 0) in.fail("the seed is 0");
  settings.steps = in.integer("steps", 0, std::numeric_limits<std::int64_t>::max());
  settings.inputs = in.text("inputs");
  settings.outputs = in.text("outputs");
  settings.suspension = in.text("suspension");
  settings.strategy = in.text("strategy");
  const std::optional<QuiescenceMode> mode = mode_from_name(in.text("quiescence"));
  if (!mode) in.fail("unknown quiescence mode");
  settings.mode = *mode;
  settings.timeout_ms = static_cast<int>(in.integer("timeout_ms", 1, kIntMax));
  settings.stop_at_eot = in.flag("stop_at_eot");
  settings.primer = in.text("primer");
  settings.implementation = in.words("implementation");
  return settings;
}

StepRecord read_step(const RecordReader& in) {
  StepRecord step;
  step.step = in.integer("step", 1, std::numeric_limits<std::int64_t>::max());
  const std::optional<StepKind> kind = kind_from_name(in.text("kind"));
  if (!kind) in.fail("unknown step kind");
  step.kind = *kind;
  step.event = in.text("event");
  if (step.kind == StepKind::Quiescence) {
    const std::optional<QuiescenceSource> source = source_from_name(in.text("how"));
    // None has to be ruled out by itself: it is a valid value of the enum, but a quiescence step
    // must say how it was seen.
    if (!source || *source == QuiescenceSource::None) in.fail("unknown way of seeing quiescence");
    step.source = *source;
  }
  if (step.kind != StepKind::Input) {
    const std::optional<Judgement> judgement = judgement_from_name(in.text("judgement"));
    if (!judgement) in.fail("unknown judgement");
    step.judgement = *judgement;
  }
  // The lower bound is -1 because that is the id of a Superstate that was never filled in, and
  // such a step must read back too.
  step.superstate.id = in.integer("super", -1, std::numeric_limits<std::int64_t>::max());
  step.superstate.init = in.text("init");
  step.superstate.trans = in.text("trans");
  step.time_ms = in.integer("time_ms", 0, std::numeric_limits<std::int64_t>::max());
  return step;
}

RunEnd read_end(const RecordReader& in) {
  RunEnd end;
  end.verdict = in.text("verdict");
  end.steps = in.integer("steps", 0, std::numeric_limits<std::int64_t>::max());
  end.message = in.text("message");
  if (in.has("allowed")) {
    const Json& allowed = in.field("allowed");
    if (!allowed.is_array()) in.fail("the field \"allowed\" is not a list");
    for (const Json& item : allowed.items()) {
      const Json* event = item.find("event");
      const Json* suspension = item.find("suspension");
      if (!event || !event->is_string() || !suspension || !suspension->is_bool()) {
        in.fail("an entry of \"allowed\" lacks its event or suspension flag");
      }
      end.allowed.push_back({event->as_string(), suspension->as_bool()});
    }
  }
  return end;
}

}  // namespace

// A log without an end record is accepted and leaves the ending empty, so a run that was cut off
// can still be read up to its last whole line.
RunLog read_run_log(std::istream& in, const std::string& name) {
  RunLog log;
  bool have_settings = false;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = name + ":" + std::to_string(number);
    // Blank lines are skipped but still counted, so the numbers in messages match those of a text
    // editor. The carriage return covers files with Windows line ends.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::string error;
    const std::optional<Json> record = parse_json(line, &error);
    if (!record) throw SetupError(where + ": not a JSON value: " + error);
    if (!record->is_object()) throw SetupError(where + ": not a JSON object");
    const RecordReader reader(*record, where);
    // The type is required of every record, even one that is then passed over as unknown.
    const std::string type = reader.text("record");
    if (!have_settings) {
      if (type != "start")
        reader.fail("the log does not begin with its settings (a \"start\" record)");
      log.settings = read_settings(reader);
      have_settings = true;
    } else if (type == "step") {
      StepRecord step = read_step(reader);
      // With two steps read, only number 3 is accepted here; a repeated 2 or a skip to 4 fails. A
      // step's position in the vector therefore always gives its number minus one.
      if (step.step != static_cast<std::int64_t>(log.steps.size()) + 1) {
        reader.fail("step " + std::to_string(step.step) + " where step " +
                    std::to_string(log.steps.size() + 1) + " was due");
      }
      log.steps.push_back(std::move(step));
    } else if (type == "end") {
      log.end = read_end(reader);
    } else if (type == "start") {
      reader.fail("a second \"start\" record");
    }
  }
  // The loop ends alike at the end of the file and on a read error, so the stream has to be asked
  // which it was. This comes before the check for an empty log, or an error on the first line
  // would be reported as an empty log.
  if (in.bad()) throw SetupError(name + ": read error");
  if (!have_settings) throw SetupError(name + ": the log is empty");
  return log;
}

RunLogWriter::RunLogWriter(const std::string& path) : path_(path) {
  // Close-on-exec, so that primer and the implementation do not inherit it.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw SetupError("cannot write the log " + path + ": " + std::strerror(errno));
  file_ = fdopen(fd, "w");
  if (!file_) {
    // The error code is saved first because close may overwrite it. The descriptor must be closed
    // by hand, since the destructor does not run when the constructor throws.
    const int error = errno;
    close(fd);
    throw SetupError("cannot write the log " + path + ": " + std::strerror(error));
  }
}

// The result of closing is ignored: a destructor should not throw, and each successful write has
// already flushed its record.
RunLogWriter::~RunLogWriter() {
  if (file_) std::fclose(file_);
}

void RunLogWriter::write(const Json& record) {
  // The writer escapes line ends inside strings, so the one added here is the only one in the
  // record and the reader can split the log by lines.
  const std::string line = write_json(record) + "\n";
  // A short write skips the flush and fails at once. The flush is checked as well because buffered
  // data may meet a full disk only then.
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
    throw SetupError("cannot write the log " + path_ + ": " + std::strerror(errno));
  }
}

}  // namespace tester
