// A faulty drinks machine: after a single coin it may serve chocolate, which the
// model allows only after two coins.
#include "drinks_machine.h"

int main(int argc, char** argv) {
  return drinks::run(argc, argv, drinks::Fault::ChocolateAfterOneCoin);
}
