#include "primer/fields.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// get_pairs splits a line ten fields at a time and treats nine of them: the
// tenth holds the unsplit rest of the line and is split in the next round.
constexpr int kFieldsPerRound = 10;

bool is_delimiter(char c, const char* delims) {
  return c != '\0' && strchr(delims, c) != nullptr;
}

}  // namespace

int getfields(char* str, char** args, int maxargs, int multiflag, const char* delims) {
  if (maxargs <= 0) return 0;
  int nr_of_args = 0;
  bool in_field = multiflag == 0;
  char* fieldstartptr = str;
  for (char* p = str; *p != '\0'; ++p) {
    if (!is_delimiter(*p, delims)) {
      in_field = true;
      continue;
    }
    if (in_field) {
      args[nr_of_args++] = fieldstartptr;
      // The last field keeps its delimiter: it holds the rest of the text.
      if (nr_of_args >= maxargs) return nr_of_args;
      *p = '\0';
    }
    fieldstartptr = p + 1;
    if (multiflag != 0) in_field = false;
  }
  if (in_field) args[nr_of_args++] = fieldstartptr;
  return nr_of_args;
}

void get_pairs(char* s, Pair* argv, int argc) {
  for (;;) {
    char* fields[kFieldsPerRound];
    int n = getfields(s, fields, kFieldsPerRound, 1, "\t");
    int treated = n == kFieldsPerRound ? kFieldsPerRound - 1 : n;
    for (int i = 0; i < treated; ++i) {
      char* pieces[2];
      int pieces_found = getfields(fields[i], pieces, 2, 1, "=");
      if (pieces_found != 2) {
        printf("A_WARNING getfields returns %d\n", pieces_found);
        continue;
      }
      if (argc <= 0) continue;
      Pair key = {pieces[0], nullptr};
      Pair* entry = static_cast<Pair*>(bsearch(&key, argv, argc, sizeof(Pair), paircmp));
      if (entry == nullptr) continue;
      if (*entry->value != nullptr) {
        printf("A_WARNING get_items: multiple values for key %s\n", pieces[0]);
      }
      *entry->value = pieces[1];
    }
    if (n != kFieldsPerRound) return;
    s = fields[kFieldsPerRound - 1];
  }
}

int paircmp(const void* a, const void* b) {
  return strcmp(static_cast<const Pair*>(a)->name, static_cast<const Pair*>(b)->name);
}
