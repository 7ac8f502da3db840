// A faulty drinks machine: after two coins it announces quiescence instead of
// serving the drink that is due.
#include "drinks_machine.h"

int main(int argc, char** argv) {
  return drinks::run(argc, argv, drinks::Fault::SilentWhenServing);
}
