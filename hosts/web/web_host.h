// The web page host: the machine's screen on a canvas, the browser's keys,
// taps and clicks, and the PC clock from the local time of day; compiled to
// WebAssembly, its waits yield to the browser (Asyncify).
//
// Implements:
//   - every presented screen compared with the one shown last (PageMirror),
//     and the part that changed converted to colours and enlarged by the
//     canvas's whole factors (nearest neighbour) into the
//     canvas's pixels in the module's memory; the page (page.js) puts it on
//     the canvas, which the browser takes linearly the rest of the way into
//     the window's 4:3 area: the window's sharp scaling;
//   - the text screen in the 8 x 14 font, 80 x 25 cells filling 640 x 350,
//     and its characters handed to the page as text while it is shown;
//   - nothing drawn while the page is out of sight (set_visible), the
//     program going on by the clock, and all of it drawn when it is back;
//   - keys through the PC key table (web_keys.h), pushed by the page's event
//     handlers into a ring of `key_capacity` presses;
//   - ticks since local midnight; wait_tick sleeps (emscripten_sleep) until
//     the next tick boundary, wait_key until the page hands over a key.
// What the program is doing (the title page, the candle, the end) is not the
// host's to tell: the page's entry says it (entry/web_main.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "hosts/web/web_keys.h"
#include "picture/page_diff.h"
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

  // The canvas is now 640 * fx x 350 * fy pixels (factors of 1 to 16): its
  // pixels, all drawn afresh, for the page to put on it.
  std::uint32_t* resize(int fx, int fy);

  // A key-down event: `code` (KeyboardEvent.code) is in code_buffer(). What
  // it stands for; a press is queued.
  WebKey key_down(unsigned modifiers);
  // Whether the canvas can be seen (the page's tab shown, the canvas in the
  // window); out of sight nothing is presented.
  void set_visible(bool visible);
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
  // Enlarges the part `part` of the picture into the canvas's pixels.
  void enlarge(Rect part);

  std::vector<std::uint32_t> canvas_;  // the mirror in RGBA (as ImageData holds it), enlarged
  int fx_ = 1;
  int fy_ = 1;
  std::array<std::uint32_t, 16> colours_{};
  PageMirror shown_;
  Page text_{};  // the text screen drawn in the font
  KeyRing<key_capacity> keys_;
  std::array<char, code_capacity> code_{};
  bool visible_ = true;
  bool text_shown_ = false;
  std::array<char16_t, text_columns * text_rows> characters_{};
};

}  // namespace flackershow
