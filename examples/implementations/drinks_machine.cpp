// The drinks machine, correct with respect to the built-in example model.
#include "drinks_machine.h"

int main(int argc, char** argv) {
  return drinks::run(argc, argv, drinks::Fault::None);
}
