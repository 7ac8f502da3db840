#include <exception>
#include <iostream>

#include "aut2model.h"

int main(int argc, char** argv) try {
  return run_aut2model(std::vector<std::string>(argv + 1, argv + argc), std::cerr);
} catch (const std::exception& error) {
  // What the input made too big for memory, reported by the libraries.
  std::cerr << "aut2model: " << error.what() << "\n";
  return 1;
}
