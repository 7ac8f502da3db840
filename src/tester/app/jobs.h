// `tester -j J`: one test run as J shards at once on this machine. The tester
// starts itself J times, each child with `--shard K/J`, the test's seed, and
// summary and log files of its own named by shard_path, each child with an
// implementation process of its own. Once all have ended, each child's output
// is shown under its shard's name and their summaries are merged as
// `tester merge` does: one verdict, one coverage, the report and JUnit file.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tester/app/options.h"

namespace tester {

/// Runs the test given by `args` (the tester's arguments, `options` as read
/// from them) as options.jobs shards with the test's seed `seed`. Returns the
/// merge's exit status: 0 pass, 1 fail, 2 incomplete or an error.
int run_jobs(const std::string& program, const std::vector<std::string>& args,
             const TesterOptions& options, std::int32_t seed, std::ostream& out, std::ostream& err);

}  // namespace tester
