// Helpers shared by the tests: a machine over a headless host, and pictures
// of page regions as hex strings.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "services/machine.h"

namespace flackershow::testing {

// A machine in graphics mode over a headless host whose clock starts at noon.
struct GraphicsFixture {
  explicit GraphicsFixture(std::vector<ScriptedKey> keys = {})
      : host(tick_of_day(12 * 3600.0), std::move(keys)), machine(std::make_unique<Machine>(host)) {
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

// A machine on the start-up text screen over a headless host.
struct TextFixture {
  explicit TextFixture(std::vector<ScriptedKey> keys = {},
                       std::uint32_t start_tick = tick_of_day(12 * 3600.0))
      : host(start_tick, std::move(keys)), machine(std::make_unique<Machine>(host)) {
    machine->console.start_program();
  }
  Screen& screen() { return machine->screen; }
  Console& console() { return machine->console; }
  MachineState& state() { return machine->state; }
  // The 80 characters of text row `row` (1-25).
  std::string row(int row) {
    std::string s;
    for (int c = 0; c < text_columns; ++c) {
      s += static_cast<char>(state().text[(row - 1) * text_columns + c].character);
    }
    return s;
  }

  HeadlessHost host;
  std::unique_ptr<Machine> machine;
};

// The run-time error that `body` raises, if any.
template <class Body>
std::optional<RunError> run_error(Body&& body) {
  try {
    body();
  } catch (const RunError& error) {
    return error;
  }
  return std::nullopt;
}

// The error number `body` raises, 0 for none.
template <class Body>
int error_code(Body&& body) {
  std::optional<RunError> error = run_error(std::forward<Body>(body));
  return error ? static_cast<int>(error->code) : 0;
}

using Point = std::pair<int, int>;  // (x, y)

// The pixels of a page that are not 0.
inline std::set<Point> lit_points(const Page& page) {
  std::set<Point> points;
  for (int i = 0; i < page_pixels; ++i) {
    if (page[i] != 0) points.insert({i % page_width, i / page_width});
  }
  return points;
}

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
