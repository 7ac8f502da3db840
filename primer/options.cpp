#include "primer/options.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// The seed is read like atoi: leading blanks, a sign, digits; anything else
// reads as 0. A number beyond 32 bits keeps its low 32 bits, without the
// undefined behaviour of atoi.
int read_seed(const char* text) {
  return static_cast<int>(std::strtol(text, nullptr, 10));
}

}  // namespace

Options read_options(int argc, char** argv, FILE* out) {
  Options options;
  // "+": stop at the first word that is not an option instead of permuting the
  // words, as POSIX getopt does. optind 0 restarts the parser from scratch.
  optind = 0;
  int letter;
  while ((letter = getopt(argc, argv, "+s:i:o:d:S:")) != -1) {
    switch (letter) {
      case 's':
        options.seed = read_seed(optarg);
        std::fprintf(out, "A_DEBUG The seed given is %d\n", options.seed);
        break;
      case 'i':
        options.istr = optarg;
        break;
      case 'o':
        options.ostr = optarg;
        break;
      case 'd':
        options.dstr = optarg;
        break;
      case 'S':
        options.Sstr = optarg;
        break;
      default:
        ++options.errflg;
        break;
    }
  }
  options.words_left = optind < argc;
  return options;
}

ut_gates parse_gate_list(const char* text) {
  ut_gates gates = Nilut_gates();
  if (text == nullptr) return gates;
  const char* piece = text;
  for (;;) {
    const char* comma = std::strchr(piece, ',');
    if (comma == nullptr) {
      if (*piece != '\0') gates = Consut_gates(UT_External(mknocasestring(piece)), gates);
      return gates;
    }
    std::string name(piece, static_cast<size_t>(comma - piece));
    gates = Consut_gates(UT_External(mknocasestring(name.c_str())), gates);
    piece = comma + 1;
  }
}
