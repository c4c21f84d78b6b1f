// Reads a tmux capture with colours (capture-pane -e -p) and tells, for each
// cell asked, the EGA colours it shows:
//   terminal_pane FILE ROW COLUMN [ROW COLUMN ...]   (0-based)
// prints one line per cell: "SOLID FG BG", each the nearest EGA colour number,
// "d" for the terminal's default, SOLID "-" where the cell shows two colours.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/terminal_vt.h"

namespace {

std::string ega(const flackershow::vt::Colour& colour) {
  static constexpr std::uint32_t ega_palette[16] = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  if (!colour) return "d";
  int best = 0;
  long best_distance = 1L << 40;
  for (int i = 0; i < 16; ++i) {
    long d = 0;
    for (int shift : {16, 8, 0}) {
      long delta =
          static_cast<long>((ega_palette[i] >> shift) & 0xFF) - ((*colour >> shift) & 0xFF);
      d += delta * delta;
    }
    if (d < best_distance) best_distance = d, best = i;
  }
  return std::to_string(best);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::fprintf(stderr, "usage: terminal_pane FILE ROW COLUMN [ROW COLUMN ...]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "terminal_pane: cannot read %s\n", argv[1]);
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  flackershow::vt::Screen screen(1000, 500);
  screen.feed(text.str());
  for (int i = 2; i + 1 < argc; i += 2) {
    const int row = std::atoi(argv[i]), column = std::atoi(argv[i + 1]);
    if (row < 0 || row >= 500 || column < 0 || column >= 1000) {
      std::fprintf(stderr, "terminal_pane: no cell %d,%d\n", row, column);
      return 2;
    }
    const auto solid = screen.solid(row, column);
    const auto& cell = screen.at(row, column);
    std::printf("%s %s %s\n", solid ? ega(*solid).c_str() : "-", ega(cell.fg).c_str(),
                ega(cell.bg).c_str());
  }
  return 0;
}
