// The start of a test: its settings and files checked, the summary that says
// it has not ended, the log begun, primer started and the client aimed.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <variant>

#include "base/text.h"
#include "models/model_file.h"
#include "tester/app/test_session.h"
#include "tester/app/test_setup.h"
#include "tester/scale/shard.h"

namespace tester {
namespace {

std::string short_digest(const std::string& sha256) {
  return sha256.empty() ? "unreadable" : "sha256 " + sha256.substr(0, 16);
}

// How primer reads the model, for reading its symbols as primer does.
ModelFileOptions symbol_options(const RunSettings& settings) {
  ModelFileOptions options;
  std::optional<std::string> bad;
  if (settings.hide) bad = apply_model_file_option(options, "hide", *settings.hide);
  if (!bad && settings.quiet_outputs)
    bad = apply_model_file_option(options, "quiet-outputs", *settings.quiet_outputs);
  for (const std::string& separator : settings.output_separators) {
    if (!bad) bad = apply_model_file_option(options, "output-separator", separator);
  }
  if (bad) throw SetupError("--io symbols cannot read the model: " + *bad);
  return options;
}

}  // namespace

// The settings, the files and programs checked, and the summary that tells
// the test has not ended yet: all before primer starts.
void TestSession::set_up(std::optional<RunLog>& replayed) {
  settings_ = settings_from_options(program_, options_, replayed);
  check_own_files(options_, settings_.implementation, settings_.primer);
  own_files_apart_ = true;
  primer_identity_ = identify_primer(settings_.primer);
  check_summary_path();
  std::cout << "tester: seed " << settings_.seed << std::endl;
  if (options_.shard) {
    test_id_ = shard_test_identity(settings_, options_, primer_identity_);
    std::cout << "tester: shard " << shard_name(*options_.shard) << " of the test with seed "
              << *options_.seed << " and " << options_.steps.value_or(RunSettings().steps)
              << " steps: " << settings_.steps << " steps of them" << std::endl;
  }
  write_unfinished_summary();
}

// Creates the summary's file before the test, so that a path it cannot be
// written to is refused before any step, as the log's and the reports' are.
void TestSession::check_summary_path() {
  if (!options_.summary) return;
  const int fd = open(options_.summary->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    summary_unwritable_ = true;
    throw SetupError("cannot write the summary " + *options_.summary + ": " + std::strerror(errno));
  }
  close(fd);
}

void TestSession::write_unfinished_summary() {
  if (!options_.summary) return;
  if (options_.shard) {
    // Until the shard ends, its summary says it did not finish: a shard
    // killed on the way is then named by the merge, not taken for a pass.
    Json summary = empty_shard_summary("interrupted");
    summary["message"] = "the shard did not end";
    write_first_summary(summary);
  } else {
    // Likewise a test's: an earlier test's summary is not left to be read
    // as this one's.
    Json summary = Json::object();
    summary["verdict"] = "interrupted";
    summary["seed"] = settings_.seed;
    summary["steps"] = 0;
    summary["message"] = "the test did not end";
    write_first_summary(summary);
  }
}

void TestSession::announce(const std::optional<RunLog>& replayed) {
  if (replayed) {
    std::cout << "tester: replaying " << replayed->steps.size() << " steps of " << *options_.replay
              << std::endl;
    other_primer_ = other_primer_note(replayed);
    if (!other_primer_.empty()) std::cout << "tester: note: " << other_primer_ << std::endl;
  }
  if (options_.verbose) {
    std::cout << "tester: primer: " << shell_command(settings_.primer_command()) << "\n"
              << "tester: implementation: " << shell_command(settings_.implementation) << std::endl;
  }
}

// On a replay: whether this run's primer is not the one that made the log,
// and if so a sentence saying so.
std::string TestSession::other_primer_note(const std::optional<RunLog>& replayed) const {
  if (!replayed || !replayed->primer || replayed->primer->sha256 == primer_identity_.sha256)
    return "";
  return "the log was made with another primer or model: " + replayed->primer->path + " (" +
         short_digest(replayed->primer->sha256) + "), this replay runs " + primer_identity_.path +
         " (" + short_digest(primer_identity_.sha256) + ")";
}

// The log, the reports and the progress line, the log begun with the settings.
void TestSession::open_records() {
  records_ = std::make_unique<TestRecords>(
      program_,
      RecordOutputs{options_.log,
                    {options_.report.value_or(""), options_.junit.value_or("")},
                    !options_.no_progress},
      settings_.steps);
  if (records_->wanted()) {
    Json start = settings_to_json(settings_, primer_identity_);
    if (options_.shard) {
      start["shard"] = Json::array({options_.shard->index, options_.shard->count});
      start["test_seed"] = *options_.seed;
      start["test_steps"] = options_.steps.value_or(RunSettings().steps);
      Json command = Json::array();
      for (const std::string& word : shard_repeat_command()) command.push_back(text_to_json(word));
      start["command"] = command;
    }
    records_->write(start);
  }
  g_log_fd = records_->log_fd();
  g_progress_drawn = records_->draws_progress();
}

// Starts primer; returns the link the client talks over.
LineLink& TestSession::start_primer() {
  error_fd_ = make_error_file();
  primer_ = std::make_unique<ProcessLink>(settings_.primer_command(), "primer", false, error_fd_);
  if (!settings_.symbols) return *primer_;
  // With --io symbols the client talks to primer through the model's symbols.
  std::variant<ModelSymbols, std::string> symbols =
      load_model_symbols(*settings_.model, symbol_options(settings_));
  if (const std::string* error = std::get_if<std::string>(&symbols))
    throw SetupError("--io symbols cannot read the model: " + *error);
  symbol_link_ = std::make_unique<SymbolLink>(*primer_, std::get<ModelSymbols>(std::move(symbols)),
                                              settings_.inputs, settings_.outputs);
  return *symbol_link_;
}

int TestSession::answer_timeout_ms() const {
  if (!options_.primer_timeout_s) return PrimerClient::kDefaultAnswerTimeoutMs;
  return *options_.primer_timeout_s == 0 ? -1 : *options_.primer_timeout_s * 1000;
}

// What the client asks along with guidance and coverage.
void TestSession::aim(PrimerClient& client) const {
  // A test of one shard asks as a test without shards does.
  if (options_.shard && options_.shard->count > 1)
    client.set_guide_share(guide_share(*options_.shard),
                           options_.steps.value_or(RunSettings().steps));
  client.set_coverage_checks(settings_.guidance == Guidance::Identify ? 3
                             : settings_.guidance == Guidance::Check  ? 1
                                                                      : 0);
}

}  // namespace tester
