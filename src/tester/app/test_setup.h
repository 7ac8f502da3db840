// What a test needs before its first step: its settings from the options (or
// from the log it replays), the programs to start, the files it writes kept
// apart from what it reads, and for a shard the identity of the whole test.
// Every refusal is a SetupError naming the cause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tester/app/options.h"
#include "tester/log/fingerprint.h"
#include "tester/log/run_log.h"
#include "tester/log/settings.h"

namespace tester {

/// A seed from the clock and the process id, never 0: primer would take 0 as
/// "choose one yourself" and the run could not be repeated.
std::int32_t seed_from_clock();

/// primer beside the tester `program` (as in a build tree), else primer on PATH.
std::string default_primer(const std::string& program);

/// The settings of the test the options ask for. On a replay the settings are
/// the log's, which is read into `replayed`; with --shard, the shard's seed
/// and share of the steps.
RunSettings settings_from_options(const std::string& program, const TesterOptions& options,
                                  std::optional<RunLog>& replayed);

/// Refuses files to write that would land on the model, the log to replay,
/// the implementation, primer or each other, before anything is written.
void check_own_files(const TesterOptions& options, const std::vector<std::string>& implementation,
                     const std::string& primer);

/// What every shard of the test shares, as a digest (tester merge tells the
/// shards of one test by it). `options` has the shard and the test's seed.
std::string shard_test_identity(const RunSettings& settings, const TesterOptions& options,
                                const PrimerIdentity& primer);

/// An unlinked temporary file, closed on exec, for primer's standard error.
int make_error_file();

/// The last `count` non-empty lines of the file `fd`, read from its start.
std::vector<std::string> last_lines(int fd, std::size_t count);

}  // namespace tester
