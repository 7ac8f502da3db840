// The random draws of the model tools (model player, mutant maker): splitmix64,
// a small generator whose output for every seed is fixed and the same on every
// platform, so that a seed repeats a run anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

class Draws {
 public:
  explicit Draws(uint64_t seed) : state_(seed) {}

  /// A number below count (count > 0).
  std::size_t below(std::size_t count) { return static_cast<std::size_t>(next() % count); }

  uint64_t next() {
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  uint64_t state_;
};
