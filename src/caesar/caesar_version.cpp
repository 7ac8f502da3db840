// The kit's version check, called by a model module at initialisation.
#include <cstdio>
#include <cstdlib>

#include "caesar/caesar_table.h"

namespace {
constexpr CAESAR_TYPE_VERSION kKitVersion = 2.3;
}

// A model module built for another kit is a fault of the build, never of the
// input, and the module cannot run: the program ends here.
void CAESAR_CHECK_VERSION(CAESAR_TYPE_VERSION lowest, CAESAR_TYPE_VERSION highest) {
  if (lowest <= kKitVersion && kKitVersion <= highest) return;
  std::fflush(stdout);
  std::fprintf(stderr,
               "caesar kit: version mismatch: this kit has version %.1f, but the specification "
               "module accepts versions %g to %g only\n",
               kKitVersion, lowest, highest);
  std::exit(1);
}
