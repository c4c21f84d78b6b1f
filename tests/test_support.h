// Helpers shared by the tests: a machine over a headless host, and pictures
// of page regions as hex strings.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "services/machine.h"

namespace flackershow::testing {

// A machine in graphics mode over a headless host whose clock starts at noon.
struct GraphicsFixture {
  explicit GraphicsFixture(std::vector<ScriptedKey> keys = {})
      : host(tick_of_day(12 * 3600.0), std::move(keys)),
        machine(std::make_unique<Machine>(host)) {
    machine->console.start_program();
    machine->screen.select_mode(9);
  }
  Screen& screen() { return machine->screen; }
  Console& console() { return machine->console; }
  const Page& page() { return machine->screen.page(machine->screen.drawing_page()); }
  int at(int x, int y) { return page()[y * page_width + x]; }
  // Pixels that differ from 0 in the drawing page.
  int lit_pixels() {
    int n = 0;
    for (auto p : page()) n += p != 0;
    return n;
  }

  HeadlessHost host;
  std::unique_ptr<Machine> machine;
};

// Rows y0..y1 of columns x0..x1, one hex digit a pixel, '.' for 0.
inline std::vector<std::string> picture(const Page& page, int x0, int y0, int x1, int y1) {
  std::vector<std::string> rows;
  for (int y = y0; y <= y1; ++y) {
    std::string row;
    for (int x = x0; x <= x1; ++x) {
      int c = page[y * page_width + x];
      row += c == 0 ? '.' : "0123456789ABCDEF"[c];
    }
    rows.push_back(row);
  }
  return rows;
}

// Counts pixels that changed between two pages, with their bounding box.
struct Change {
  int count = 0;
  int x0 = page_width, y0 = page_height, x1 = -1, y1 = -1;
};
inline Change changes(const Page& before, const Page& after) {
  Change c;
  for (int i = 0; i < page_pixels; ++i) {
    if (before[i] == after[i]) continue;
    int x = i % page_width, y = i / page_width;
    ++c.count;
    c.x0 = std::min(c.x0, x), c.y0 = std::min(c.y0, y);
    c.x1 = std::max(c.x1, x), c.y1 = std::max(c.y1, y);
  }
  return c;
}

}  // namespace flackershow::testing
