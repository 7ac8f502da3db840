// A test as the tester runs it: primer and the implementation started, the
// runs of the campaign, shrinking a failure, the log, summary and reports
// written, the verdict as the exit status.
#pragma once

#include <string>

#include "tester/app/options.h"

namespace tester {

constexpr int kExitPass = 0;
constexpr int kExitFail = 1;
constexpr int kExitError = 2;

/// Runs the test the options ask for, `program` being the tester as started.
/// Returns the exit status: kExitPass, kExitFail, or kExitError for an error
/// of the test's set-up.
int run_test(const std::string& program, const TesterOptions& options);

/// For the handler of a termination signal, once primer and the
/// implementation have been stopped: ends the log of the running test and
/// says on standard error what happened. Async-signal-safe.
void last_words(int signal_number);

}  // namespace tester
