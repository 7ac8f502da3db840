// Start-up of primer --model on a large model, against reading the file once.
//
// Writes a generated LTS of a million transitions (and a DOT Mealy machine of
// half a million steps, a million transitions once its outputs have states of
// their own), then measures, best of several runs:
//   - reading the file once: lts/model_file.h read and compiled it in this
//     process, as the model compiler does before it writes anything;
//   - start-up: primer --model FILE until its answer to the first command
//     (C_INPUTS) has arrived.
// Both in processes of their own (this program run again with --read FILE
// reads the file once and ends), so that neither finds its memory warm. Each
// as elapsed time and as processor time (user and system, child processes
// included): on a machine that others share, elapsed times say more about the
// neighbours than about the program. The report gives both and their ratios;
// the goal is at most 2.
//
// Then, when the build made them beside PRIMER, the start-up of a compiled
// model of a million states whose initial superstate is all of them (a binary
// tree of internal steps, states numbered at random: primer-closure_tree),
// less that of a one-state model (primer-closure_one), against the floor: the
// same less-one of closure_start-tree and closure_start-one, built from the
// same compiled models, whose whole run is a plain breadth-first closure
// (bench/closure_start.cpp); and against that closure timed again in a warm
// heap. Goal: at most 2.
//
// usage: model_start_bench PRIMER [DIRECTORY]   (files are written there, default /tmp)
//        model_start_bench --closure BIN        (the compiled models' start-up alone)
//        model_start_bench --tree STATES FILE   (writes the tree's LTS)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "models/draws.h"
#include "models/model_file.h"
#include "process/process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;

std::string large_aut(uint32_t states, uint32_t per_state) {
  Draws draws(42);
  std::string text =
      "des (0, " + std::to_string(states * per_state) + ", " + std::to_string(states) + ")\n";
  for (uint32_t s = 0; s < states; ++s) {
    for (uint32_t k = 0; k < per_state; ++k) {
      const std::size_t pick = draws.below(8);
      const std::string label = pick == 0  ? "i"
                                : pick < 4 ? "\"IN !" + std::to_string(draws.below(50)) + "\""
                                           : "\"OUT !f(" + std::to_string(draws.below(50)) + ")\"";
      text += "(" + std::to_string(s) + ", " + label + ", " + std::to_string(draws.below(states)) +
              ")\n";
    }
  }
  return text;
}

std::string large_dot(uint32_t states, uint32_t inputs) {
  Draws draws(43);
  std::string text = "digraph g {\n  __start0 [label=\"\" shape=\"none\"];\n";
  for (uint32_t s = 0; s < states; ++s) {
    for (uint32_t i = 0; i < inputs; ++i) {
      text += "  s" + std::to_string(s) + " -> s" + std::to_string(draws.below(states)) +
              " [label=\"in" + std::to_string(i) + "/out" + std::to_string(draws.below(40)) +
              "\"];\n";
    }
  }
  return text + "  __start0 -> s0;\n}\n";
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time used so far by this process, or by its children waited for.
double processor_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Times {
  double elapsed = 1e9;
  double processor = 1e9;
  void keep_best(double e, double p) {
    if (e < elapsed) elapsed = e;
    if (p < processor) processor = p;
  }
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "model_start_bench: %s\n", what.c_str());
  std::exit(1);
}

// Runs the program to its end, n times: the best times.
Times run_program(const std::vector<std::string>& argv) {
  Times best;
  process::SpawnOptions options;
  options.in = process::Redirect::null();
  options.out = process::Redirect::null();
  for (int run = 0; run < kRuns; ++run) {
    const double cpu = processor_seconds(RUSAGE_CHILDREN);
    const Clock::time_point start = Clock::now();
    process::Child child(argv, options);
    const int status = child.stop(-1);
    if (status != 0) fail(argv[0] + " " + process::describe_wait_status(status));
    best.keep_best(seconds_since(start), processor_seconds(RUSAGE_CHILDREN) - cpu);
  }
  return best;
}

// Runs primer on the commands C_INPUTS and C_QUIT, n times: the best times
// until the answer to C_INPUTS has come, and of the whole run (C_QUIT
// included) in processor time.
Times run_primer(const std::vector<std::string>& argv) {
  Times best;
  process::SpawnOptions options;
  options.in = process::Redirect::pipe();
  options.out = process::Redirect::pipe();
  options.err = process::Redirect::null();
  for (int run = 0; run < kRuns; ++run) {
    const double cpu = processor_seconds(RUSAGE_CHILDREN);
    const Clock::time_point start = Clock::now();
    process::Child child(argv, options);
    if (process::write_all(child.input(), "C_INPUTS\nC_QUIT\n", -1) != process::WriteResult::Done) {
      fail(argv[0] + " did not read its commands");
    }
    process::LineReader reader(child.output());
    std::string_view line;
    double took = -1;
    while (reader.read_line(line, -1) == process::ReadResult::Line) {
      if (took < 0 && line.starts_with("A_INPUTS_END")) took = seconds_since(start);
    }
    const int status = child.stop(-1);
    if (status != 0 || took < 0) fail(argv[0] + " did not answer");
    best.keep_best(took, processor_seconds(RUSAGE_CHILDREN) - cpu);
  }
  return best;
}

int read_file(const std::string& path) {
  auto loaded = load_model_file(path, {});
  if (!std::holds_alternative<LoadedModel>(loaded)) {
    std::fprintf(stderr, "model_start_bench: %s\n", std::get<std::string>(loaded).c_str());
    return 1;
  }
  return 0;
}

// The processor time covers primer's whole run, C_QUIT included: one command
// more than the elapsed time.
Times start_up(const std::string& primer, const std::string& path, const std::string& inputs,
               const std::string& outputs) {
  return run_primer({primer, "-s", "1", "--model", path, "-i", inputs, "-o", outputs});
}

void measure(const std::string& self, const std::string& primer, const std::string& what,
             const std::string& path, const std::string& inputs, const std::string& outputs) {
  const Times read = run_program({self, "--read", path});
  const Times start = start_up(primer, path, inputs, outputs);
  std::printf(
      "%s\n  read once            %7.3f s elapsed  %7.3f s processor\n"
      "  primer --model       %7.3f s elapsed  %7.3f s processor\n"
      "  ratio                %7.2f            %7.2f\n",
      what.c_str(), read.elapsed, read.processor, start.elapsed, start.processor,
      start.elapsed / read.elapsed, start.processor / read.processor);
}

// A binary tree of internal steps of the given states, its root 0 and the
// others numbered at random, in the Aldebaran format.
std::string tree_aut(uint32_t states) {
  Draws draws(44);
  std::vector<uint32_t> number(states);
  for (uint32_t s = 0; s < states; ++s) number[s] = s;
  for (uint32_t s = states > 0 ? states - 1 : 0; s > 1; --s) {
    std::swap(number[s], number[1 + draws.below(s)]);
  }
  std::string text = "des (0, " + std::to_string(states > 0 ? states - 1 : 0) + ", " +
                     std::to_string(states) + ")\n";
  for (uint64_t child = 1; child < states; ++child) {
    text += "(" + std::to_string(number[(child - 1) / 2]) + ", i, " +
            std::to_string(number[child]) + ")\n";
  }
  return text;
}

bool executable(const std::string& path) {
  return access(path.c_str(), X_OK) == 0;
}

// The start-up of a compiled model whose initial superstate is a million
// states, against a plain closure over the same table.
void measure_closure(const std::string& bin) {
  const std::string names[] = {"primer-closure_tree", "primer-closure_one", "closure_start-tree",
                               "closure_start-one"};
  for (const std::string& name : names) {
    if (!executable(bin + "/" + name)) {
      std::printf("closure: %s/%s not built, skipped\n", bin.c_str(), name.c_str());
      return;
    }
  }
  const Times tree = run_primer({bin + "/primer-closure_tree", "-s", "1"});
  const Times one = run_primer({bin + "/primer-closure_one", "-s", "1"});
  const Times floor_tree = run_program({bin + "/closure_start-tree"});
  const Times floor_one = run_program({bin + "/closure_start-one"});
  const double start_elapsed = tree.elapsed - one.elapsed;
  const double start_processor = tree.processor - one.processor;
  const double floor_elapsed = floor_tree.elapsed - floor_one.elapsed;
  const double floor_processor = floor_tree.processor - floor_one.processor;
  std::printf(
      "Compiled tree of 10^6 internal steps, less a one-state model\n"
      "  closure, own process  %7.3f s elapsed  %7.3f s processor\n"
      "  primer start-up       %7.3f s elapsed  %7.3f s processor\n"
      "  ratio                 %7.2f            %7.2f\n",
      floor_elapsed, floor_processor, start_elapsed, start_processor, start_elapsed / floor_elapsed,
      start_processor / floor_processor);
  std::fflush(stdout);
  process::SpawnOptions options;
  options.in = process::Redirect::null();
  process::Child warm({bin + "/closure_start-tree", "--warm", "5"}, options);
  if (const int status = warm.stop(-1); status != 0) {
    fail("closure_start-tree --warm " + process::describe_wait_status(status));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--read") return read_file(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "--tree") {
    std::ofstream(argv[3]) << tree_aut(static_cast<uint32_t>(std::stoul(argv[2])));
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--closure") {
    try {
      measure_closure(argv[2]);
    } catch (const process::SpawnError& error) {
      fail(error.what());
    }
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: model_start_bench PRIMER [DIRECTORY]\n");
    return 2;
  }
  const std::string primer = argv[1];
  const std::string dir = argc > 2 ? argv[2] : "/tmp";
  const std::string aut = dir + "/model_start_bench.aut";
  const std::string dot = dir + "/model_start_bench.dot";
  std::ofstream(aut) << large_aut(250000, 4);
  std::ofstream(dot) << large_dot(50000, 10);
  const std::string self = argv[0];
  try {
    measure(self, primer, "LTS, 10^6 transitions", aut, "IN", "OUT");
    measure(self, primer, "DOT, 5*10^5 steps (10^6 transitions)", dot, "In", "Out");
    const size_t slash = primer.rfind('/');
    measure_closure(slash == std::string::npos ? "." : primer.substr(0, slash));
  } catch (const process::SpawnError& error) {
    fail(error.what());
  }
  std::remove(aut.c_str());
  std::remove(dot.c_str());
  return 0;
}
