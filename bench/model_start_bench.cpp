// Start-up of primer --model on a large model, against reading the file once.
//
// Writes a generated LTS of a million transitions (and a DOT Mealy machine of
// half a million steps, a million transitions once its outputs have states of
// their own), then measures, best of several runs:
//   - reading the file once: lts/model_file.h read and compiled it in this
//     process, as the model compiler does before it writes anything;
//   - start-up: primer --model FILE, started through the shell, until its
//     answer to the first command (C_INPUTS) has arrived.
// Both in processes of their own (this program run again with --read FILE
// reads the file once and ends), so that neither finds its memory warm. Each
// as elapsed time and as processor time (user and system, child processes
// included): on a machine that others share, elapsed times say more about the
// neighbours than about the program. The report gives both and their ratios;
// the goal is at most 2.
//
// usage: model_start_bench PRIMER [DIRECTORY]   (files are written there, default /tmp)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <variant>

#include "models/draws.h"
#include "models/model_file.h"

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

// Runs the shell command to its end, n times: the best times.
Times run_command(const std::string& command) {
  Times best;
  for (int run = 0; run < kRuns; ++run) {
    const double cpu = processor_seconds(RUSAGE_CHILDREN);
    const Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "model_start_bench: failed: %s\n", command.c_str());
      std::exit(1);
    }
    best.keep_best(seconds_since(start), processor_seconds(RUSAGE_CHILDREN) - cpu);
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
Times start_up(const std::string& primer, const std::string& path, const std::string& gates) {
  Times best;
  const std::string command = "printf 'C_INPUTS\\nC_QUIT\\n' | '" + primer + "' -s 1 --model '" +
                              path + "' " + gates + " 2>&1";
  for (int run = 0; run < kRuns; ++run) {
    const double cpu = processor_seconds(RUSAGE_CHILDREN);
    const Clock::time_point start = Clock::now();
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
      std::perror("popen");
      std::exit(1);
    }
    char line[4096];
    double took = -1;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      if (took < 0 && std::string(line).rfind("A_INPUTS_END", 0) == 0) took = seconds_since(start);
    }
    if (pclose(pipe) != 0 || took < 0) {
      std::fprintf(stderr, "model_start_bench: primer did not answer on %s\n", path.c_str());
      std::exit(1);
    }
    best.keep_best(took, processor_seconds(RUSAGE_CHILDREN) - cpu);
  }
  return best;
}

void measure(const std::string& self, const std::string& primer, const std::string& what,
             const std::string& path, const std::string& gates) {
  const Times read = run_command("'" + self + "' --read '" + path + "'");
  const Times start = start_up(primer, path, gates);
  std::printf(
      "%s\n  read once            %7.3f s elapsed  %7.3f s processor\n"
      "  primer --model       %7.3f s elapsed  %7.3f s processor\n"
      "  ratio                %7.2f            %7.2f\n",
      what.c_str(), read.elapsed, read.processor, start.elapsed, start.processor,
      start.elapsed / read.elapsed, start.processor / read.processor);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--read") return read_file(argv[2]);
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
  measure(self, primer, "LTS, 10^6 transitions", aut, "-i IN -o OUT");
  measure(self, primer, "DOT, 5*10^5 steps (10^6 transitions)", dot, "-i In -o Out");
  std::remove(aut.c_str());
  std::remove(dot.c_str());
  return 0;
}
