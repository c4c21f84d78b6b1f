// The web page host: the machine's screen on a canvas, the browser's keys,
// taps and clicks, and the PC clock from the local time of day; compiled to
// WebAssembly, its waits yield to the browser (Asyncify).
//
// Implements:
//   - every presented screen converted to colours into one 640 x 350 RGBA
//     picture in the module's memory, only the part that changed since the
//     last one; the page (page.js) puts that part on the canvas, which scales
//     it sharply into the window at 4:3;
//   - the text screen in the 8 x 14 font, 80 x 25 cells filling 640 x 350;
//   - keys through the PC key table (web_keys.h), pushed by the page's event
//     handlers into a ring of `key_capacity` presses;
//   - ticks since local midnight; wait_tick sleeps (emscripten_sleep) until
//     the next tick boundary, wait_key until the page hands over a key;
//   - the page's state for window.flackershow: the title page waiting, the
//     candle running with the number of the frame on the screen, the end.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "hosts/common/page_diff.h"
#include "hosts/web/web_keys.h"
#include "services/host.h"
#include "services/key_ring.h"

namespace flackershow {

class WebHost final : public Host {
 public:
  static constexpr std::size_t key_capacity = 64;
  // The longest KeyboardEvent.code the page hands over, with its terminator.
  static constexpr std::size_t code_capacity = 32;

  // Tells the page where the picture and the code buffer are.
  WebHost();

  // A new run: no keys kept from before, the picture drawn afresh.
  void begin_run();
  // The run has ended with `status`: tells the page, then sleeps until the
  // page asks for another run.
  void end_run(int status);
  // A frame of the animation has ended (the program's watcher says so).
  void frame_done() { ++frames_done_; }

  // A key-down event: `code` (KeyboardEvent.code) is in code_buffer(). What
  // it stands for; a press is queued.
  WebKey key_down(unsigned modifiers);
  char* code_buffer() { return code_.data(); }

  void show_text(const TextScreen& text) override;
  void show_page(const Page& page) override;
  std::optional<KeyPress> next_key() override;
  std::uint32_t ticks() override;
  void wait_tick(std::uint32_t seen) override;
  void wait_key() override;
  void restore() override {}

 private:
  void present(Rect dirty);

  std::array<std::uint32_t, page_pixels> picture_{};  // RGBA, as ImageData holds it
  std::array<std::uint32_t, 16> colours_{};
  Page drawn_{};
  bool drawn_valid_ = false;
  KeyRing<key_capacity> keys_;
  std::array<char, code_capacity> code_{};
  int frames_done_ = 0;
  bool on_title_ = false;
  bool running_ = false;
};

}  // namespace flackershow
