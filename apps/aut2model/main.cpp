#include <iostream>

#include "aut2model.h"

int main(int argc, char** argv) {
  return run_aut2model(std::vector<std::string>(argv + 1, argv + argc), std::cerr);
}
