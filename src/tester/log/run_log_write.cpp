// Writing a test's log: its records as JSON, and the file they go to, one
// whole line at a time.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "tester/link/line_link.h"
#include "tester/log/run_log.h"

namespace tester {

// The three ways a field is written matter to a reader of the log. Plain fields are present in
// each start record, unset optionals among them become null, and those added later are left out
// when not given. The primer's path and hash come from the identity passed in, not from the
// settings.
Json settings_to_json(const RunSettings& settings, const PrimerIdentity& primer) {
  Json record = Json::object();
  record["record"] = "start";
  record["seed"] = settings.seed;
  record["steps"] = settings.steps;
  record["inputs"] = text_to_json(settings.inputs);
  record["outputs"] = text_to_json(settings.outputs);
  record["suspension"] = text_to_json(settings.suspension);
  record["strategy"] = text_to_json(settings.strategy);
  record["quiescence"] = std::string(mode_name(settings.mode));
  record["timeout_ms"] = settings.timeout_ms;
  record["hang_timeout_ms"] = settings.hang_timeout_ms;
  record["stop_at_eot"] = settings.stop_at_eot;
  record["guidance"] = std::string(guidance_name(settings.guidance));
  record["run_length"] = settings.run_length;
  // The test is whether a value is held, not what it is: a time_s of 0 is written as 0, and only
  // an unset one as null.
  record["reset_line"] = settings.reset_line ? text_to_json(*settings.reset_line) : Json();
  record["time_s"] = settings.time_s ? Json(*settings.time_s) : Json();
  record["coverage_goal"] = settings.coverage_goal ? Json(*settings.coverage_goal) : Json();
  record["model"] = settings.model ? text_to_json(*settings.model) : Json();
  record["hide"] = settings.hide ? text_to_json(*settings.hide) : Json();
  // Written only when given, so that the logs of tests without them stay as they were.
  if (settings.quiet_outputs) record["quiet_outputs"] = text_to_json(*settings.quiet_outputs);
  if (!settings.output_separators.empty()) {
    Json separators = Json::array();
    for (const std::string& separator : settings.output_separators)
      separators.push_back(text_to_json(separator));
    record["output_separators"] = separators;
  }
  if (settings.symbols) record["io"] = "symbols";
  if (!settings.name.empty()) record["name"] = text_to_json(settings.name);
  record["primer"] = text_to_json(settings.primer);
  record["primer_path"] = text_to_json(primer.path);
  record["primer_sha256"] = primer.sha256;
  Json command = Json::array();
  // Built from the same settings by primer_command(), and kept as one array element per argument,
  // so a word holding spaces or commas keeps its boundaries.
  for (const std::string& word : settings.primer_command()) command.push_back(text_to_json(word));
  record["primer_command"] = command;
  Json implementation = Json::array();
  for (const std::string& word : settings.implementation)
    implementation.push_back(text_to_json(word));
  record["implementation"] = implementation;
  return record;
}

Json step_to_json(const StepRecord& step) {
  Json record = Json::object();
  record["record"] = "step";
  record["step"] = step.step;
  // Run numbers start at 1, so 0 means the log has no runs and the key is left out.
  if (step.run > 0) record["run"] = step.run;
  record["kind"] = std::string(kind_name(step.kind));
  record["event"] = text_to_json(step.event);
  if (step.kind == StepKind::Quiescence) record["how"] = std::string(source_name(step.source));
  // An input is given, not judged, so its record carries no judgement, whatever the field holds.
  if (step.kind != StepKind::Input)
    record["judgement"] = std::string(judgement_name(step.judgement));
  record["super"] = step.superstate.id;
  record["init"] = text_to_json(step.superstate.init);
  record["trans"] = text_to_json(step.superstate.trans);
  record["time_ms"] = step.time_ms;
  return record;
}

Json primer_line_to_json(const std::string& line) {
  Json record = Json::object();
  record["record"] = "primer";
  record["line"] = text_to_json(line);
  return record;
}

// Empty cause, empty allowed list, zero runs and unset coverage leave their keys out, so a reader
// must take a missing key as "none".
Json end_to_json(const RunEnd& end) {
  Json record = Json::object();
  record["record"] = "end";
  record["verdict"] = end.verdict;
  if (!end.cause.empty()) record["cause"] = text_to_json(end.cause);
  record["steps"] = end.steps;
  record["message"] = text_to_json(end.message);
  if (!end.allowed.empty()) {
    Json allowed = Json::array();
    for (const AllowedOutput& output : end.allowed) {
      Json item = Json::object();
      item["event"] = text_to_json(output.event);
      item["suspension"] = output.suspension;
      allowed.push_back(item);
    }
    record["allowed"] = allowed;
  }
  if (end.runs > 0) record["runs"] = end.runs;
  if (end.coverage) {
    Json coverage = Json::object();
    coverage["states"] = coverage_pair(end.coverage->states, end.coverage->states_total);
    coverage["transitions"] =
        coverage_pair(end.coverage->transitions, end.coverage->transitions_total);
    record["coverage"] = coverage;
  }
  return record;
}

// Gives a two-element array, with null for a total that is not known: 12 covered of 40 is [12,40],
// and 12 of an unknown number is [12,null].
Json coverage_pair(std::int64_t covered, const std::optional<std::int64_t>& total) {
  return Json::array({covered, total ? Json(*total) : Json()});
}

Json run_to_json(const RunMark& mark) {
  Json record = Json::object();
  record["record"] = "run";
  record["run"] = mark.run;
  record["start"] = mark.fresh ? "fresh" : "reset";
  return record;
}

Json run_end_to_json(std::int64_t run, const std::string& how) {
  Json record = Json::object();
  record["record"] = "run_end";
  record["run"] = run;
  record["how"] = how;
  return record;
}

// Unlike the end record, which pairs each count with its total, this one keeps the totals under
// keys of their own, null when unknown.
Json coverage_to_json(std::int64_t step, const CoverageCount& coverage) {
  const auto total = [](const std::optional<std::int64_t>& value) {
    return value ? Json(*value) : Json();
  };
  Json record = Json::object();
  record["record"] = "coverage";
  record["step"] = step;
  record["states"] = coverage.states;
  record["transitions"] = coverage.transitions;
  record["states_total"] = total(coverage.states_total);
  record["transitions_total"] = total(coverage.transitions_total);
  return record;
}

RunLogWriter::RunLogWriter(const std::string& path, std::string what)
    : path_(path), what_(std::move(what)) {
  // Close-on-exec, so that primer and the implementation do not inherit it.
  // Not truncated before it is locked: the log of another tester that writes
  // it now stays whole. Opened without waiting for a pipe's reader.
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  // With O_NONBLOCK, opening a pipe for writing fails with ENXIO when no process has it open for
  // reading, instead of hanging here.
  if (fd_ < 0) {
    if (errno == ENXIO)
      throw SetupError("cannot write " + what_ + " " + path + ": a pipe nothing reads");
    throw SetupError("cannot write " + what_ + " " + path + ": " + std::strerror(errno));
  }
  // Non-blocking mode was wanted for the open alone. Left on, a full pipe would make write() fail
  // with EAGAIN, which it reports as an error, instead of waiting for the reader.
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  struct stat status;
  const bool regular = fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
  // Only a lock held elsewhere stops the test; if locking fails for another reason, such as a file
  // system without locks, the log is written unlocked. Pipes and devices skip both the lock and
  // the truncation.
  if (regular && flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    // A constructor that throws gets no destructor call, so the descriptor has to be closed here.
    close(fd_);
    fd_ = -1;
    throw SetupError(what_ + " " + path +
                     " is being written by another tester: give each test a log of its own");
  }
  if (regular && ftruncate(fd_, 0) != 0) {
    // Saved first, because close() may change errno before the message is made.
    const int error = errno;
    close(fd_);
    fd_ = -1;
    throw SetupError("cannot write " + what_ + " " + path + ": " + std::strerror(error));
  }
}

RunLogWriter::~RunLogWriter() {
  // Closing also gives up the lock taken in the constructor.
  if (fd_ >= 0) close(fd_);
}

// Puts one record on one line: dump() without an indent escapes line breaks inside strings, so the
// only raw newline is the one added. It runs before the signals are blocked, so if it throws, the
// signal mask is unchanged.
void RunLogWriter::write(const Json& record) {
  const std::string line = record.dump() + "\n";
  sigset_t termination, saved;
  sigemptyset(&termination);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&termination, signal_number);
  // Held back until the whole line is out, so that ending the test by one of these signals does
  // not leave half a record.
  sigprocmask(SIG_BLOCK, &termination, &saved);
  std::size_t done = 0;
  int error = 0;
  while (done < line.size()) {
    // One call may take only part of the line: if 60 of 100 bytes go out, the next call starts at
    // byte 60 with 40 left.
    const ssize_t wrote = ::write(fd_, line.data() + done, line.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // A return of 0 sets no errno, so EIO stands in for it; looping on instead might never end.
      error = wrote < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
  // A signal that arrived meanwhile is delivered from here on. The mask is restored before the
  // throw below, so a failed write does not leave signals blocked.
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  if (error != 0)
    throw SetupError("cannot write " + what_ + " " + path_ + ": " + std::strerror(error));
}

}  // namespace tester
