/*
 * Passes the command line to primer_main and exits with its result.
 */
#include "primer/primer.h"

int main(int argc, char** argv) {
  return primer_main(argc, argv);
}
