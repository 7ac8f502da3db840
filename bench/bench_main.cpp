// Main of primer_bench: runs the registered benchmarks as usual and then
// prints, for every "floor/<case>" benchmark, the time of each benchmark named
// "<something>/<case>" as a multiple of the floor's time: by processor time,
// which other processes on the machine disturb less, and by wall-clock time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/steady_heap.h"

namespace {

// Seconds per iteration.
struct Times {
  double cpu;
  double real;
};

// The console report, plus the fastest times per iteration of every benchmark
// (the minimum over repetitions resists noise from other processes).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
      // A benchmark that times a batch of runs per iteration says so in its
      // counter "batch": the times here are per run.
      double iterations = static_cast<double>(run.iterations);
      auto batch = run.counters.find("batch");
      if (batch != run.counters.end() && batch->second.value > 1) iterations *= batch->second.value;
      Times times{run.cpu_accumulated_time / iterations, run.real_accumulated_time / iterations};
      auto [found, added] = best_.emplace(run.run_name.str(), times);
      if (!added) {
        found->second.cpu = std::min(found->second.cpu, times.cpu);
        found->second.real = std::min(found->second.real, times.real);
      }
    }
  }

  // Benchmarks are named "<what>/<case>", e.g. "expand_first/chain/1000"; every
  // "<what>" that begins with "floor" is a floor for the other benchmarks of
  // its case.
  void print_ratios() const {
    std::map<std::string, std::vector<std::string>> floors_by_case;
    std::map<std::string, std::vector<std::string>> others_by_case;
    for (const auto& [name, times] : best_) {
      size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      std::string what = name.substr(0, slash);
      std::string this_case = name.substr(slash + 1);
      (what.rfind("floor", 0) == 0 ? floors_by_case : others_by_case)[this_case].push_back(what);
    }
    bool header = false;
    for (const auto& [this_case, floors] : floors_by_case) {
      auto others = others_by_case.find(this_case);
      if (others == others_by_case.end()) continue;
      for (const std::string& what : others->second) {
        const Times& times = best_.at(what + "/" + this_case);
        if (!header) {
          std::printf("\ntime / floor time, by processor time (wall-clock time in parentheses)\n");
          header = true;
        }
        std::printf("%-24s %-14s %9.3f ms", this_case.c_str(), what.c_str(), times.cpu * 1e3);
        for (const std::string& floor_what : floors) {
          const Times& floor = best_.at(floor_what + "/" + this_case);
          std::printf("   %s %6.2f (%6.2f)", floor_what.c_str(), times.cpu / floor.cpu,
                      times.real / floor.real);
        }
        std::printf("\n");
      }
    }
  }

 private:
  std::map<std::string, Times> best_;
};

}  // namespace

int main(int argc, char** argv) {
  // Every benchmark, floor or not, runs on the same warm heap (see
  // steady_heap.h): larger than all that the benchmarks hold at once.
  // PRIMER_BENCH_COLD_HEAP set leaves the heap to grow as the benchmarks ask,
  // for comparison.
  keep_freed_memory();
  if (std::getenv("PRIMER_BENCH_COLD_HEAP") == nullptr) warm_heap(std::size_t{512} << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
