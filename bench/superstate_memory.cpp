// Peak memory of a process that holds one large superstate: the engine on a
// generated chain model whose closure has n states, with 0, 1 and 2 visible
// transitions per state. Each configuration runs in a child process of its
// own (this program again, with --measure), since the peak resident size (getrusage ru_maxrss) only
// grows; the figure is the peak after the first superstate minus the peak after building the model.
// Bytes per successor entry come from the difference between the configurations with 2 and 0
// visible transitions per state.
//
// usage: superstate_memory [states]
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/engine_harness.h"
#include "bench/table_models.h"
#include "engine/engine_internal.h"
#include "process/process.h"
#include "terms/terms.h"

namespace {

struct Measurement {
  long bytes;              // peak growth while the engine built the superstate
  long states;             // states of the superstate
  long successor_entries;  // state copies in the successor lists of the menu
};

long peak_bytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024L;
}

long successor_entries() {
  long entries = 0;
  for (ut_events menu = engine_core().caesar_events; menu->prod_sel == sel_Consut_events;
       menu = menu->ut_events_1) {
    entries += menu->ut_event_1->dest->count;
  }
  return entries;
}

Measurement measure(uint32_t states, uint32_t visible_per_state) {
  GeneratedModel model(ModelShape::chain, states, visible_per_state);
  long baseline = peak_bytes();
  start_engine(model.table());
  return {peak_bytes() - baseline, engine_core().Stats.all_nr_states, successor_entries()};
}

// Runs the measurement in a child, this program again with --measure, which
// prints the result on one line.
Measurement measure_in_child(uint32_t states, uint32_t visible_per_state) {
  std::fflush(stdout);
  process::SpawnOptions options;
  options.program = "/proc/self/exe";
  options.out = process::Redirect::pipe();
  Measurement result{};
  bool read = false;
  int status = -1;
  try {
    process::Child child({"superstate_memory", "--measure", std::to_string(states),
                          std::to_string(visible_per_state)},
                         options);
    process::LineReader reader(child.output());
    // The engine's warning lines may come first; the result is the last line.
    std::string_view line;
    while (reader.read_line(line, -1) == process::ReadResult::Line) {
      read = std::sscanf(std::string(line).c_str(), "%ld %ld %ld", &result.bytes, &result.states,
                         &result.successor_entries) == 3;
    }
    status = child.stop(-1);
  } catch (const process::SpawnError& error) {
    std::fprintf(stderr, "superstate_memory: %s\n", error.what());
  }
  if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "superstate_memory: the measurement with %u visible per state failed\n",
                 visible_per_state);
    std::exit(1);
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--measure") {
    const Measurement m = measure(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)),
                                  static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)));
    std::printf("%ld %ld %ld\n", m.bytes, m.states, m.successor_entries);
    return 0;
  }
  uint32_t states = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
  if (states < 2) {
    std::fprintf(stderr, "usage: superstate_memory [states (at least 2)]\n");
    return 1;
  }
  std::printf("memory: superstate of a chain of %u states (peak resident growth)\n", states);
  Measurement by_visible[3];
  for (uint32_t visible = 0; visible < 3; ++visible) {
    Measurement m = measure_in_child(states, visible);
    by_visible[visible] = m;
    std::printf(
        "  %u visible per state: %ld states, %ld successor entries, %ld bytes, %.1f bytes "
        "per state\n",
        visible, m.states, m.successor_entries, m.bytes,
        static_cast<double>(m.bytes) / static_cast<double>(m.states));
  }
  long extra_entries = by_visible[2].successor_entries - by_visible[0].successor_entries;
  long extra_bytes = by_visible[2].bytes - by_visible[0].bytes;
  if (extra_entries > 0) {
    std::printf("  per successor entry: %.1f bytes\n",
                static_cast<double>(extra_bytes) / static_cast<double>(extra_entries));
  }
  std::printf("  per state with one visible transition: %.1f bytes  (goal: at most 64)\n",
              static_cast<double>(by_visible[1].bytes) / static_cast<double>(by_visible[1].states));
  return 0;
}
