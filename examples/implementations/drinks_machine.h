// A drinks machine for on-line testing: it reads coins ("SHIL") on its standard
// input, one per line, and serves drinks ("LIQ", "CHOC") on its standard output,
// one per line. Whenever it has nothing more to say until the next coin it
// writes "Delta", so a tester need not wait for a timeout to know it.
//
// It follows the built-in example model: a first coin chooses between serving
// liquorice at once and waiting for a second coin, after which it serves
// chocolate or liquorice. Its choices come from a small generator, seeded with
// --seed N (default 1). --no-announce leaves out the "Delta" lines.
//
// The faults below turn it into a faulty implementation of the same model.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace drinks {

enum class Fault {
  None,
  ChocolateAfterOneCoin,  // serves chocolate where only liquorice may come
  SilentWhenServing,      // says nothing (announces quiescence) where a drink is due
};

inline int run(int argc, char** argv, Fault fault) {
  std::uint32_t state = 1;
  bool announce = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      state = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--no-announce") == 0) {
      announce = false;
    } else {
      std::fprintf(stderr, "usage: %s [--seed N] [--no-announce]\n", argv[0]);
      return 2;
    }
  }
  // A linear congruential generator: the same seed gives the same choices.
  const auto choose = [&state](int ways) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % static_cast<std::uint32_t>(ways));
  };
  const auto say = [](const char* text) { std::cout << text << std::endl; };

  // The places of the model: 0 idle, 3 liquorice due, 2 one coin in, 1 a drink due.
  int place = 0;
  if (announce) say("Delta");
  for (std::string line; std::getline(std::cin, line);) {
    if (line != "SHIL") {
      std::fprintf(stderr, "%s: unknown input '%s' ignored\n", argv[0], line.c_str());
    } else if (place == 0) {
      place = choose(2) == 0 ? 3 : 2;
    } else if (place == 2 || place == 1) {
      place = 1;
    }
    if (place == 3) {
      say(fault == Fault::ChocolateAfterOneCoin ? "CHOC" : "LIQ");
      place = 0;
    } else if (place == 1 && fault != Fault::SilentWhenServing) {
      say(choose(2) == 0 ? "CHOC" : "LIQ");
      place = 0;
    }
    if (announce && (place == 0 || place == 2 || fault == Fault::SilentWhenServing)) say("Delta");
  }
  return 0;
}

}  // namespace drinks
