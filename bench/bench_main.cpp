// Main of primer_bench: runs the registered benchmarks as usual and then
// prints, for every "floor/<case>" benchmark, the time of each benchmark named
// "<something>/<case>" as a multiple of the floor's time: by processor time,
// which other processes on the machine disturb less, and by wall-clock time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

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
      double iterations = static_cast<double>(run.iterations);
      Times times{run.cpu_accumulated_time / iterations, run.real_accumulated_time / iterations};
      auto [found, added] = best_.emplace(run.run_name.str(), times);
      if (!added) {
        found->second.cpu = std::min(found->second.cpu, times.cpu);
        found->second.real = std::min(found->second.real, times.real);
      }
    }
  }

  void print_ratios() const {
    bool header = false;
    for (const auto& [floor_name, floor] : best_) {
      if (floor_name.rfind("floor/", 0) != 0) continue;
      std::string this_case = floor_name.substr(5);  // "/chain/1000"
      for (const auto& [name, times] : best_) {
        if (name == floor_name || name.size() <= this_case.size() ||
            name.compare(name.size() - this_case.size(), this_case.size(), this_case) != 0 ||
            name.find('/') != name.size() - this_case.size()) {
          continue;
        }
        if (!header) {
          std::printf("\n%-32s %12s %12s %10s %10s\n", "time / floor time", "cpu", "floor cpu",
                      "cpu ratio", "real ratio");
          header = true;
        }
        std::printf("%-32s %10.3fms %10.3fms %10.2f %10.2f\n", name.c_str(), times.cpu * 1e3,
                    floor.cpu * 1e3, times.cpu / floor.cpu, times.real / floor.real);
      }
    }
  }

 private:
  std::map<std::string, Times> best_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
