// Speed of the state tables on the engine's pattern: a million one-word
// states, each searched and put once, then each searched again.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "caesar/caesar_table.h"

namespace {

// The models' state hash: bytes read as big-endian words, XOR, modulus.
CAESAR_TYPE_NATURAL big_endian_hash(CAESAR_TYPE_POINTER item, CAESAR_TYPE_NATURAL,
                                    CAESAR_TYPE_NATURAL modulus) {
  const auto* b = static_cast<const unsigned char*>(item);
  uint32_t word = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
  return word % modulus;
}

void fill(benchmark::State& state, CAESAR_TYPE_HASH_FUNCTION hash) {
  const auto count = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    CAESAR_TYPE_TABLE_1 table = nullptr;
    CAESAR_CREATE_TABLE_1(&table, 4, 0, 0, 0, 1, nullptr, hash, nullptr, nullptr);
    CAESAR_TYPE_INDEX_TABLE_1 index = 0;
    CAESAR_TYPE_POINTER address = nullptr;
    for (int round = 0; round < 2; ++round) {
      for (uint32_t n = 0; n < count; ++n) {
        std::memcpy(CAESAR_PUT_BASE_TABLE_1(table), &n, sizeof n);
        CAESAR_SEARCH_AND_PUT_TABLE_1(table, &index, &address);
      }
    }
    benchmark::DoNotOptimize(address);
    CAESAR_DELETE_TABLE_1(&table);
  }
  state.SetItemsProcessed(state.iterations() * count * 2);
}

void BM_ModelHash(benchmark::State& state) {
  fill(state, big_endian_hash);
}
void BM_DefaultHash(benchmark::State& state) {
  fill(state, nullptr);
}

BENCHMARK(BM_ModelHash)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefaultHash)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
