// The state tables on the engine's pattern with the table-driven model's
// four-byte states: a superstate of n states put once each, then found again.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "caesar/caesar_table.h"

namespace {

// The models' state hash: the bytes read as a big-endian word, modulo m.
CAESAR_TYPE_NATURAL model_hash(CAESAR_TYPE_POINTER item, CAESAR_TYPE_NATURAL,
                               CAESAR_TYPE_NATURAL modulus) {
  const auto* b = static_cast<const unsigned char*>(item);
  uint32_t word = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
  return word % modulus;
}

CAESAR_TYPE_TABLE_1 new_table() {
  CAESAR_TYPE_TABLE_1 table = nullptr;
  CAESAR_CREATE_TABLE_1(&table, 4, 0, 0, 0, 1, nullptr, model_hash, nullptr, nullptr);
  return table;
}

void put_all(CAESAR_TYPE_TABLE_1 table, uint32_t count) {
  CAESAR_TYPE_INDEX_TABLE_1 index = 0;
  CAESAR_TYPE_POINTER item = nullptr;
  for (uint32_t n = 0; n < count; ++n) {
    std::memcpy(CAESAR_PUT_BASE_TABLE_1(table), &n, sizeof n);
    CAESAR_SEARCH_AND_PUT_TABLE_1(table, &index, &item);
  }
  benchmark::DoNotOptimize(item);
}

// New states: every search misses and appends.
void BM_SearchAndPutNew(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    CAESAR_TYPE_TABLE_1 table = new_table();
    put_all(table, count);
    CAESAR_DELETE_TABLE_1(&table);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SearchAndPutNew)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMicrosecond);

// Known states: every search finds the stored state.
void BM_SearchAndPutKnown(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  CAESAR_TYPE_TABLE_1 table = new_table();
  put_all(table, count);
  for (auto _ : state) put_all(table, count);
  CAESAR_DELETE_TABLE_1(&table);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SearchAndPutKnown)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
