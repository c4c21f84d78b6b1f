#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <algorithm>

#include "hosts/common/wall_clock.h"
#include "picture/font_8x14.h"
#include "picture/text_pixels.h"

// The page's side (page.js): flackershowPage holds the canvas and hands over
// the keys.
EM_JS(void, page_attach, (void* host, void* code, int code_capacity),
      { flackershowPage.attach(host, code, code_capacity); });
EM_JS(void, page_present, (int x, int y, int w, int h), { flackershowPage.present(x, y, w, h); });
// Resolves when the page has a key (or a tap) for the program.
EM_ASYNC_JS(void, page_wait_input, (), { await flackershowPage.waitInput(); });
// The text screen's characters (80 x 25 UTF-16 code units), or none (null)
// while a graphics page is shown: what a screen reader reads.
EM_JS(void, page_text, (const char16_t* text), { flackershowPage.setText(text); });

namespace flackershow {

namespace {

std::uint32_t rgba(const Rgb& c) {
  return 0xFF000000u | (std::uint32_t{c.b} << 16) | (std::uint32_t{c.g} << 8) | c.r;
}

}  // namespace

WebHost::WebHost() {
  for (int i = 0; i < 16; ++i) colours_[i] = rgba(palette[i]);
  canvas_.assign(page_pixels, colours_[0]);
  page_attach(this, code_.data(), static_cast<int>(code_capacity));
}

std::uint32_t* WebHost::resize(int fx, int fy) {
  fx_ = std::clamp(fx, 1, 16);
  fy_ = std::clamp(fy, 1, 16);
  canvas_.assign(static_cast<std::size_t>(page_pixels) * fx_ * fy_, colours_[0]);
  enlarge(whole_page);
  return canvas_.data();
}

void WebHost::enlarge(Rect part) {
  const int pitch = page_width * fx_;
  for (int y = part.y; y < part.y + part.h; ++y) {
    const std::uint8_t* from = shown_.shown().data() + y * page_width;
    std::uint32_t* row = canvas_.data() + static_cast<std::size_t>(y) * fy_ * pitch;
    std::uint32_t* to = row + part.x * fx_;
    for (int x = part.x; x < part.x + part.w; ++x)
      to = std::fill_n(to, fx_, colours_[from[x] & 15]);
    for (int k = 1; k < fy_; ++k) {
      std::copy_n(row + part.x * fx_, part.w * fx_, row + k * pitch + part.x * fx_);
    }
  }
}

void WebHost::begin_run() {
  while (keys_.pop()) {
  }
  shown_.forget();
  text_shown_ = false;
}

WebKey WebHost::key_down(unsigned modifiers) {
  code_.back() = '\0';
  WebKey key = translate_web_key(code_.data(), modifiers);
  if (key.kind == WebKey::Kind::press) keys_.push(key.press);
  return key;
}

void WebHost::set_visible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  // What changed while out of sight is not known part by part: all of it.
  if (visible_) {
    enlarge(whole_page);
    page_present(0, 0, page_width * fx_, page_height * fy_);
  }
}

void WebHost::present(Rect dirty) {
  // Out of sight the mirror follows the screen, and nothing is drawn.
  if (dirty.empty() || !visible_) return;
  enlarge(dirty);
  page_present(dirty.x * fx_, dirty.y * fy_, dirty.w * fx_, dirty.h * fy_);
}

void WebHost::show_text(const TextScreen& text) {
  draw_text_screen(text, text_);
  std::array<char16_t, text_columns * text_rows> characters;
  std::transform(text.begin(), text.end(), characters.begin(),
                 [](const TextCell& cell) { return cp437_code_points[cell.character]; });
  if (!text_shown_ || characters != characters_) {
    characters_ = characters;
    text_shown_ = true;
    page_text(characters_.data());
  }
  present(shown_.update(text_));
}

void WebHost::show_page(const Page& page) {
  if (text_shown_) {
    text_shown_ = false;
    page_text(nullptr);
  }
  present(shown_.update(page));
}

std::optional<KeyPress> WebHost::next_key() { return keys_.pop(); }

std::uint32_t WebHost::ticks() { return read_wall_clock().tick; }

void WebHost::wait_tick(std::uint32_t seen) {
  const ClockReading now = read_wall_clock();
  if (now.tick != seen || !keys_.empty()) return;
  // The deadline is the tick boundary itself, read afresh at every wait, so
  // the frames keep to the clock; a throttled (hidden) page goes on from the
  // clock when it is shown again, without catching up.
  emscripten_sleep(static_cast<unsigned>(wait_milliseconds(now)));
}

void WebHost::wait_key() {
  while (keys_.empty()) page_wait_input();
}

}  // namespace flackershow
