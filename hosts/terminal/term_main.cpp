// A driver for the end-to-end test where the flackershow executable is not
// part of the build: the program over the terminal host, nothing else.
#include <cstdio>
#include <exception>

#include "hosts/common/run.h"
#include "hosts/terminal/terminal_host.h"

int main() {
  if (!flackershow::terminal_available()) {
    std::fprintf(stderr, "flackershow-term: standard input and output must be a terminal\n");
    return 1;
  }
  try {
    flackershow::TerminalHost host;
    return flackershow::run_on_host(host, stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "flackershow-term: %s\n", e.what());
    return 1;
  }
}
