// The screen as the window hosts scale and present it: 640 x 350 colours,
// 0xAARRGGBB in the EGA palette, made from the pages and the text screen
// shown; only what differs from the last page is coloured again.
#pragma once

#include <array>
#include <cstdint>

#include "picture/page_diff.h"
#include "services/display.h"

namespace flackershow {

class ColourPicture {
 public:
  // Black, as the screen starts.
  ColourPicture();

  // Colours the part of `page` that differs from the page shown last (all of
  // it after the text screen) and returns that part.
  Rect show_page(const Page& page);

  // The text screen in the 8 x 14 font: the whole picture changes.
  void show_text(const TextScreen& text);

  // Row after row from the top left, page_width a row.
  const std::uint32_t* pixels() const { return pixels_.data(); }

  // The colour indices of what is shown: the page, or the text screen in
  // pixels (for screenshots).
  const Page& indices() const { return text_shown_ ? text_ : mirror_.shown(); }

  // Colour `index` (0-15) of the palette, as the pixels hold it.
  std::uint32_t colour(int index) const { return colours_[index & 15]; }

 private:
  std::array<std::uint32_t, page_pixels> pixels_{};
  std::array<std::uint32_t, 16> colours_{};
  PageMirror mirror_;
  Page text_{};
  bool text_shown_ = false;
};

}  // namespace flackershow
