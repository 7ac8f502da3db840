// The protocol benchmark's floor: answers every line of standard input with
// one flushed line and does nothing else, so a driver talking to it through
// pipes measures what the round trip itself costs.
#include <cstdio>

int main() {
  char line[1024];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    std::fputs("A_OK\n", stdout);
    std::fflush(stdout);
  }
  return 0;
}
