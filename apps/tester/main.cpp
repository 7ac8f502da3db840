// tester: runs an on-line test of an implementation against primer and prints
// the verdict. Exit status 0 pass, 1 fail, 2 error of the test set-up, 128 + N
// when signal N (SIGINT, SIGTERM, SIGHUP) ended the test.
#include <signal.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "process/process.h"
#include "tester/app/jobs.h"
#include "tester/app/options.h"
#include "tester/app/session.h"
#include "tester/app/test_setup.h"
#include "tester/link/line_link.h"
#include "tester/reporting/report_command.h"
#include "tester/scale/merge.h"

int main(int argc, char** argv) {
  // A child that stops reading must not end the tester: writes then fail with
  // EPIPE, and the tester reports it.
  signal(SIGPIPE, SIG_IGN);
  // Ctrl-C, a CI's timeout or a closed terminal end the test and everything it
  // started: the implementation runs in a process group of its own, which no
  // terminal signal reaches.
  process::stop_children_on_termination(tester::last_words);
  const std::string program = argc > 0 && argv[0][0] != '\0' ? argv[0] : "tester";
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!args.empty() && args[0] == "merge")
    return tester::run_merge(program, {args.begin() + 1, args.end()}, std::cout, std::cerr);

  // "report" cannot begin a test: a test's options come before its
  // implementation's command.
  if (!args.empty() && args[0] == "report") {
    return tester::report_command(program, {args.begin() + 1, args.end()});
  }
  std::string error;
  const std::optional<tester::TesterOptions> options = tester::parse_options(args, &error);
  if (!options) {
    std::cerr << "tester: " << error << "\nTry '" << program << " --help'.\n";
    return tester::kExitError;
  }
  if (options->help) {
    std::cout << tester::usage_text(program);
    return tester::kExitPass;
  }
  if (options->jobs) {
    if (options->shard) {
      std::cerr << "tester: -j runs the shards itself: leave out --shard\n";
      return tester::kExitError;
    }
    if (options->replay) {
      std::cerr << "tester: -j cannot replay a log: leave out -j\n";
      return tester::kExitError;
    }
    try {
      tester::check_own_files(*options, options->implementation,
                              options->primer ? *options->primer : tester::default_primer(program));
    } catch (const tester::SetupError& error) {
      std::cerr << "tester: error: " << error.what() << "\n";
      return tester::kExitError;
    }
    return tester::run_jobs(program, args, *options,
                            options->seed ? *options->seed : tester::seed_from_clock(), std::cout,
                            std::cerr);
  }
  return tester::run_test(program, *options);
}
