// The floor of a whole candle's life as a process: a program that starts,
// clears two 640 x 350 pages N times in turn (16,300 by default, a life's
// frames), and ends. bench/start.sh sets the recorder's whole life against it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "services/display.h"

int main(int argc, char** argv) {
  const std::int64_t count = argc > 1 ? std::strtoll(argv[1], nullptr, 10) : 16300;
  static flackershow::Page pages[2];
  int value = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    std::memset(pages[i & 1].data(), ++value & 15, flackershow::page_pixels);
    // Keeps the compiler from dropping the stores nobody reads.
    asm volatile("" : : "r"(pages[i & 1].data()) : "memory");
  }
  return pages[0][0] == 255 ? 1 : 0;
}
