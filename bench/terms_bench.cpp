// Shared events: building one for the first time, and finding an existing one
// again, as the command reader and the engine do for every event they meet.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "terms/terms.h"

namespace {

// "G !f(x, y)": a gate, one offer, a function term with two arguments.
ut_event offer_event(const char* gate, const char* function) {
  ut_terms arguments = Consut_terms(
      UT_FunctionTerm(mknocasestring("x"), Nilut_terms()),
      Consut_terms(UT_FunctionTerm(mknocasestring("y"), Nilut_terms()), Nilut_terms()));
  ut_term term = UT_FunctionTerm(mknocasestring(function), arguments);
  return UT_Event(UT_External(mknocasestring(gate)),
                  Consut_experiments(UT_Experiment(term), Nilut_experiments()));
}

void BM_RefindGateEvent(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(UT_Event(UT_External(mknocasestring("SHIL")), Nilut_experiments()));
  }
}
BENCHMARK(BM_RefindGateEvent);

void BM_RefindOfferEvent(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(offer_event("G", "f"));
}
BENCHMARK(BM_RefindOfferEvent);

// Every iteration meets a function name never seen before, so the string and
// every node above it are new; the term tables keep growing as in a long run.
void BM_BuildNewOfferEvent(benchmark::State& state) {
  static unsigned long next_name = 0;
  char name[32];
  for (auto _ : state) {
    std::snprintf(name, sizeof name, "v%lu", next_name++);
    benchmark::DoNotOptimize(offer_event("G", name));
  }
}
BENCHMARK(BM_BuildNewOfferEvent);

}  // namespace
