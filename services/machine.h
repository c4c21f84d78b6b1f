// The machine the animation sees: the screen and the console over one host,
// and the state they share (the mode, the text screen, the pages).
#pragma once

#include <cstdint>

#include "services/console.h"
#include "services/display.h"
#include "services/errors.h"
#include "services/host.h"
#include "services/screen.h"

namespace flackershow {

enum class Mode { text, graphics };

// State both service modules read and write. Kept apart so that neither module
// owns the other; the animation never touches it directly.
struct MachineState {
  explicit MachineState(Host& h) : host(h) {}

  Host& host;
  Mode mode = Mode::text;
  TextScreen text{};
  bool cursor_visible = true;
  int cursor_row = 1;     // 1-25
  int cursor_column = 1;  // 1-80
  Page pages[2]{};
  int draw_page = 0;
  int shown_page = 0;
  // The host has not yet seen the latest contents of what is shown.
  bool shown_dirty = true;
  // Operations performed since the start, for the error report's position.
  std::uint64_t operations = 0;

  // Counts one operation and returns its position.
  std::uint64_t count() { return ++operations; }
  [[noreturn]] void fail(ErrorCode code) const;
  // Marks what is shown as changed when drawing goes to the shown page.
  void touch_page() {
    if (draw_page == shown_page) shown_dirty = true;
  }
  // Hands what is shown to the host if it changed since it last saw it.
  void present_if_dirty();
  void present();
};

struct Machine {
  explicit Machine(Host& host) : state(host), screen(state), console(state) {}
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  MachineState state;
  Screen screen;
  Console console;
};

}  // namespace flackershow
