/*
 * Keeps a ready-made picture by looking palette indices up in a table of opaque colours. Pages go
 * through a mirror that limits the recolouring; the text screen bypasses it and is redrawn whole.
 */
#include "picture/colour_picture.h"

#include "picture/text_pixels.h"

namespace flackershow {

ColourPicture::ColourPicture() {
  for (int i = 0; i < 16; ++i) {
    const Rgb& c = palette[i];
    colours_[i] = 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
  }
  pixels_.fill(colours_[0]);
}

Rect ColourPicture::show_page(const Page& page) {
  // Must precede update(): the mirror still holds the page from before the text, so unchanged
  // parts would keep text pixels.
  if (text_shown_) mirror_.forget();
  text_shown_ = false;
  const Rect part = mirror_.update(page);
  for (int y = part.y; y < part.y + part.h; ++y) {
    const std::uint8_t* from = page.data() + y * page_width;
    std::uint32_t* to = pixels_.data() + y * page_width;
    for (int x = part.x; x < part.x + part.w; ++x) to[x] = colours_[from[x] & 15];
  }
  return part;
}

void ColourPicture::show_text(const TextScreen& text) {
  text_shown_ = true;
  draw_text_screen(text, text_);
  for (int i = 0; i < page_pixels; ++i) pixels_[i] = colours_[text_[i] & 15];
}

}  // namespace flackershow
