// The runs of a test on the page: a bar per run showing its length, coloured
// by its verdict, and a table of the runs. A test may have many thousands of
// runs, so both are bounded: neighbouring runs share a bar, and the table
// lists the runs that did not pass and then the first ones.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "report/report.h"

namespace report {

/// Bars drawn at most.
constexpr std::size_t kRunBars = 300;
/// Table rows at most.
constexpr std::size_t kRunRows = 100;

/// The runs as an <svg> bar chart; empty when there is no run. `noun` is what
/// a run is called ("run", or "shard" for the shards of a merged test).
std::string run_bars(const std::vector<Run>& runs, const std::string& noun = "run");

/// The body of the page's runs section (HTML).
std::string runs_section(const std::vector<Run>& runs, const std::string& noun = "run");

}  // namespace report
