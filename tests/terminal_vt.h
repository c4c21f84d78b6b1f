// A small model of a terminal screen for the terminal host's tests: cursor
// positioning (CUP), colours (SGR: 24-bit, 256-colour, 16-colour, defaults),
// erase display, UTF-8 text without wrapping; every other control sequence
// (private modes, APC and DCS strings) is skipped. Enough to read back what
// the renderer sends, or what tmux's capture-pane -e prints. Pictures (below)
// reads the images of the sixel and kitty modes.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flackershow::vt {

// A colour as RGB; nullopt is the terminal's default.
using Colour = std::optional<std::uint32_t>;

// Expects an index from 0 to 255. From 16 on, a cube of 6 x 6 x 6 colours is split into its
// digits: 196 gives i = 180, which is 5, 0, 0 and so 0xFF0000. From 232 on come greys in steps of
// 10, from 8 to 238.
inline std::uint32_t xterm_colour(int index) {
  static constexpr std::array<std::uint32_t, 16> base = {
      0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
      0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  if (index < 16) return base[index];
  if (index < 232) {
    static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
    const int i = index - 16;
    return (levels[i / 36] << 16) | (levels[i / 6 % 6] << 8) | levels[i % 6];
  }
  const int v = 8 + 10 * (index - 232);
  return (v << 16) | (v << 8) | v;
}

// A new cell is a blank in the terminal's default colours, as before anything has been sent.
struct Cell {
  char32_t symbol = U' ';
  Colour fg, bg;
};

// feed() reads the bytes, escape() finds where a sequence ends, control() and sgr() carry it out,
// and put() writes a character at the cursor. The cursor and the colours last from one feed() to
// the next, so output can be fed frame by frame, provided that no call ends within a sequence or a
// character.
class Screen {
 public:
  // `bce`: erasing fills with the current background, else with the
  // terminal's default (as GNU screen does).
  Screen(int columns, int rows, bool bce = true)
      : columns_(columns),
        rows_(rows),
        bce_(bce),
        cells_(static_cast<std::size_t>(columns * rows)) {}

  // Row and column count from 0 and are not checked.
  const Cell& at(int row, int column) const {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }

  // The colour a cell shows where it is one colour: the background of a
  // blank, the foreground of a full block; nullopt for other symbols.
  std::optional<Colour> solid(int row, int column) const {
    const Cell& c = at(row, column);
    // The result is an optional within an optional: an empty inner one is a cell of one colour,
    // the terminal's default, whereas the nullopt below means that two colours may show, as with a
    // half block.
    if (c.symbol == U' ') return c.bg;
    if (c.symbol == U'\u2588') return c.fg;
    return std::nullopt;
  }

  std::string row_text(int row) const {
    std::string text;
    for (int column = 0; column < columns_; ++column) {
      char32_t s = at(row, column).symbol;
      // One character for each cell, with '#' for any symbol outside ASCII, keeps string offsets
      // equal to columns.
      text += s < 0x80 ? static_cast<char>(s) : '#';
    }
    return text;
  }

  void feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1B) {
        i = escape(bytes, i);
      } else if (byte == '\n') {
        // A line feed also returns to column 0, as in captured text whose lines end in '\n' alone.
        // The screen does not scroll; the cursor stays on the last row.
        row_ = std::min(row_ + 1, rows_ - 1), column_ = 0, ++i;
      } else if (byte == '\r') {
        column_ = 0, ++i;
      } else if (byte < 0x20) {
        ++i;
      } else {
        char32_t c = byte;
        // The first byte tells how many follow, and the shifted mask removes its length bits. For
        // E2 96 88, extra is 2 and the mask 0x0F, which leaves 2; adding six bits twice gives 0x96
        // and then 0x2588, the full block.
        int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        if (extra) c = byte & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < bytes.size(); ++k) {
          c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        }
        i += 1 + extra;
        put(c);
      }
    }
  }

 private:
  void put(char32_t c) {
    if (row_ < rows_ && column_ < columns_) {
      cells_[static_cast<std::size_t>(row_ * columns_ + column_)] = {c, fg_, bg_};
    }
    // The cursor stops in the last column, so further characters overwrite that cell instead of
    // starting a new row.
    if (column_ < columns_ - 1) ++column_;
  }

  // Returns the index of the first byte after the sequence. One that is cut off by the end of the
  // input uses up the rest of it.
  std::size_t escape(std::string_view b, std::size_t i) {
    if (i + 1 >= b.size()) return b.size();
    const char kind = b[i + 1];
    if (kind == '_' || kind == 'P') {  // APC, DCS: up to the string terminator
      std::size_t end = b.find("\x1b\\", i + 2);
      return end == std::string_view::npos ? b.size() : end + 2;
    }
    if (kind != '[') return i + 2;
    // Parameters run until a final byte from 0x40 to 0x7E, which names the command.
    std::size_t j = i + 2;
    while (j < b.size() && (b[j] < 0x40 || b[j] > 0x7E)) ++j;
    if (j >= b.size()) return b.size();
    std::string_view body = b.substr(i + 2, j - i - 2);
    control(body, b[j]);
    return j + 1;
  }

  static std::vector<int> numbers(std::string_view body) {
    // Starts with one 0, so the result is never empty and p[0] can be read without a check. An
    // empty body gives {0}, which makes a bare "m" a reset, and "48;5;16" gives {48, 5, 16}.
    std::vector<int> result{0};
    for (char c : body) {
      if (c == ';') {
        result.push_back(0);
      } else if (c >= '0' && c <= '9') {
        result.back() = result.back() * 10 + (c - '0');
      }
    }
    return result;
  }

  void control(std::string_view body, char final_byte) {
    // Private sequences share final bytes with the ordinary ones and must be dropped before those
    // are compared.
    if (!body.empty() && (body[0] == '?' || body[0] == '>')) return;
    std::vector<int> p = numbers(body);
    if (final_byte == 'H') {
      // Positions count from 1, and a missing or zero number means 1. "13;73" becomes row 12,
      // column 72; a position off the screen moves to its edge.
      row_ = std::clamp((p.size() > 0 && p[0] ? p[0] : 1) - 1, 0, rows_ - 1);
      column_ = std::clamp((p.size() > 1 && p[1] ? p[1] : 1) - 1, 0, columns_ - 1);
    } else if (final_byte == 'J' && p[0] == 2) {
      // The cursor keeps its place when the screen is erased.
      for (Cell& c : cells_) c = bce_ ? Cell{U' ', fg_, bg_} : Cell{};
    } else if (final_byte == 'm') {
      sgr(p);
    }
  }

  void sgr(const std::vector<int>& p) {
    for (std::size_t k = 0; k < p.size(); ++k) {
      const int v = p[k];
      // Reads the colour after 38 or 48 and moves k past its numbers. Otherwise the loop would
      // take them as attributes: the zeros of 38;2;0;0;0 would reset both colours. If numbers are
      // missing, the target keeps its colour.
      auto extended = [&](Colour& target) {
        if (k + 1 < p.size() && p[k + 1] == 2 && k + 4 < p.size()) {
          target = (p[k + 2] << 16) | (p[k + 3] << 8) | p[k + 4];
          k += 4;
        } else if (k + 1 < p.size() && p[k + 1] == 5 && k + 2 < p.size()) {
          target = xterm_colour(p[k + 2]);
          k += 2;
        }
      };
      if (v == 0) {
        fg_.reset(), bg_.reset();
      } else if (v >= 30 && v <= 37) {
        fg_ = xterm_colour(v - 30);
      } else if (v >= 90 && v <= 97) {
        // The bright colours 90 to 97 are entries 8 to 15.
        fg_ = xterm_colour(v - 90 + 8);
      } else if (v >= 40 && v <= 47) {
        bg_ = xterm_colour(v - 40);
      } else if (v >= 100 && v <= 107) {
        bg_ = xterm_colour(v - 100 + 8);
      } else if (v == 38) {
        extended(fg_);
      } else if (v == 48) {
        extended(bg_);
      } else if (v == 39) {
        fg_.reset();
      } else if (v == 49) {
        bg_.reset();
      }
    }
  }

  int columns_, rows_;
  bool bce_;
  std::vector<Cell> cells_;
  int row_ = 0, column_ = 0;
  Colour fg_, bg_;
};

}  // namespace flackershow::vt

namespace flackershow::vt {

// The pictures a terminal shows from sixel images (DCS q) and kitty images
// (APC G: transmit and place, zlib-compressed 24-bit data, delete all or by
// id, z-index), each placed at the cursor's cell (CUP moves it). Kitty images
// are drawn at their own pixels, so a cell here must be as many pixels as the
// renderer gives each cell of its kitty picture. Enough to check that the
// images the renderer sends add up to the picture. With `whole_cells`, a
// sixel image replaces the whole picture of every cell any of its pixels
// lands in, as mlterm draws them (what it leaves unset there turns black).
class Pictures {
 public:
  // Sizes are in cells and in pixels for each cell; the picture held is their product, all black
  // at first.
  Pictures(int columns, int rows, int cell_width, int cell_height, bool whole_cells = false)
      : whole_cells_(whole_cells),
        cell_width_(cell_width),
        cell_height_(cell_height),
        width_(columns * cell_width),
        height_(rows * cell_height),
        sixels_(static_cast<std::size_t>(width_ * height_), 0) {}

  // The colour shown at pixel (x, y): kitty images over sixels; black where
  // neither drew.
  std::uint32_t at(int x, int y) const {
    std::optional<std::uint32_t> top;
    // Placements are walked in the order they were made, and only a lower z than the present top
    // is passed over. Of two images with the same z the later one is therefore seen.
    int top_z = -1;
    for (const Placement& p : placements_) {
      const auto image = images_.find(p.id);
      if (image == images_.end() || p.z < top_z) continue;
      const int ix = x - p.column * cell_width_, iy = y - p.row * cell_height_;
      // Pixels outside an image leave the one below it, or the sixels, in view.
      if (ix < 0 || iy < 0 || ix >= image->second.width || iy >= image->second.height) continue;
      const std::size_t i = static_cast<std::size_t>(iy * image->second.width + ix) * 3;
      const std::vector<std::uint8_t>& d = image->second.rgb;
      top = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
      top_z = p.z;
    }
    return top ? *top : sixels_[static_cast<std::size_t>(y * width_ + x)];
  }

  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t images() const { return images_.size(); }
  std::string error;  // what could not be read, if anything

  // Only image strings, cursor moves and erasing have an effect here; text is passed over and does
  // not move the cursor. Each sequence must be complete within one call, but a kitty image may be
  // spread over several calls in chunks.
  void feed(std::string_view b) {
    std::size_t i = 0;
    while (i < b.size()) {
      if (b[i] != 0x1B || i + 1 >= b.size()) {
        ++i;
        continue;
      }
      const char kind = b[i + 1];
      if (kind == '_' || kind == 'P') {
        const std::size_t end = b.find("\x1b\\", i + 2);
        if (end == std::string_view::npos) return fail("unterminated string");
        const std::string_view body = b.substr(i + 2, end - i - 2);
        if (kind == '_' && body.starts_with("G")) kitty(body.substr(1));
        if (kind == 'P') sixel(body);
        i = end + 2;
      } else if (kind == '[') {
        std::size_t j = i + 2;
        while (j < b.size() && (b[j] < 0x40 || b[j] > 0x7E)) ++j;
        if (j < b.size() && b[j] == 'H') cursor(b.substr(i + 2, j - i - 2));
        if (j < b.size() && b[j] == 'J') clear();
        i = j + 1;
      } else {
        i += 2;
      }
    }
  }

 private:
  struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
  };
  struct Placement {
    std::uint32_t id;
    int row, column, z;
  };

  void fail(const std::string& what) {
    // Keeps the first message, as later ones may only follow from it.
    if (error.empty()) error = what;
  }

  // Clears the sixel layer alone; kitty images go by their own delete command.
  void clear() { std::fill(sixels_.begin(), sixels_.end(), 0); }

  void cursor(std::string_view body) {
    int row = 0, column = 0, *target = &row;
    for (char c : body) {
      if (c == ';') target = &column;
      if (c >= '0' && c <= '9') *target = *target * 10 + (c - '0');
    }
    // An empty body leaves both at 0, which counts as 1 and so gives the top left cell.
    row_ = std::max(row, 1) - 1;
    column_ = std::max(column, 1) - 1;
  }

  static std::vector<std::uint8_t> base64(std::string_view text) {
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
      int v = c >= 'A' && c <= 'Z'   ? c - 'A'
              : c >= 'a' && c <= 'z' ? c - 'a' + 26
              : c >= '0' && c <= '9' ? c - '0' + 52
              : c == '+'             ? 62
              : c == '/'             ? 63
                                     : -1;
      if (v < 0) continue;
      // Each character adds six bits, and a byte is taken from the top as soon as eight are there.
      // "TW" is 19 and 22, so bits is 1238 with 12 bits counted; shifted right by 4 that is 77,
      // the letter M. Padding is skipped, and bits left at the end are dropped.
      bits = (bits << 6) | static_cast<std::uint32_t>(v);
      count += 6;
      if (count >= 8) {
        count -= 8;
        out.push_back(static_cast<std::uint8_t>(bits >> count));
      }
    }
    return out;
  }

  void kitty(std::string_view body) {
    const std::size_t semicolon = body.find(';');
    const std::string_view keys = body.substr(0, semicolon);
    std::map<char, std::string> k;
    for (std::size_t at = 0; at < keys.size();) {
      std::size_t comma = keys.find(',', at);
      if (comma == std::string_view::npos) comma = keys.size();
      const std::string_view pair = keys.substr(at, comma - at);
      if (pair.size() >= 2 && pair[1] == '=') k[pair[0]] = std::string(pair.substr(2));
      at = comma + 1;
    }
    if (semicolon != std::string_view::npos) pending_data_ += body.substr(semicolon + 1);
    // A long image comes in chunks marked m=1 up to the last. The keys of the first chunk describe
    // the image, so those of later chunks must not replace them, while the data of all is joined.
    // This has to be decided before in_chunks_ takes the state of the present chunk.
    if (!in_chunks_) pending_ = k;
    in_chunks_ = k.count('m') && k['m'] == "1";
    if (in_chunks_) return;
    std::map<char, std::string> c = pending_;
    const std::string data = std::move(pending_data_);
    // A string that has been moved from may still hold something, and the next image must start
    // empty.
    pending_data_.clear();
    // A missing key counts as 0.
    auto number = [&](char key) { return c.count(key) ? std::stoi(c[key]) : 0; };
    const std::string action = c.count('a') ? c['a'] : "t";
    if (action == "d") {
      const std::string what = c.count('d') ? c['d'] : "a";
      // A capital letter frees the image data as well; a small one removes only the placements.
      if (what == "A" || what == "a") {
        placements_.clear();
        if (what == "A") images_.clear();
      } else if (what == "I" || what == "i") {
        const auto id = static_cast<std::uint32_t>(number('i'));
        std::erase_if(placements_, [&](const Placement& p) { return p.id == id; });
        if (what == "I") images_.erase(id);
      } else {
        fail("unknown delete " + what);
      }
      return;
    }
    if (action != "T" || number('f') != 24) return fail("kitty action " + action);
    Image image{number('s'), number('v'), {}};
    std::vector<std::uint8_t> bytes = base64(data);
    // The buffer gets the size that the keys promise. uncompress() fails if the data is longer and
    // returns a smaller size if it is shorter, so both are caught below.
    image.rgb.resize(static_cast<std::size_t>(image.width * image.height * 3));
    uLongf size = image.rgb.size();
    if (c['o'] != "z" || uncompress(image.rgb.data(), &size, bytes.data(), bytes.size()) != Z_OK ||
        size != image.rgb.size()) {
      return fail("kitty data");
    }
    // Keys c and r give the cells to cover. A different pixel size would mean scaling, which at()
    // does not do.
    if (number('c') * cell_width_ != image.width || number('r') * cell_height_ != image.height) {
      return fail("kitty image not at one pixel per pixel");
    }
    const auto id = static_cast<std::uint32_t>(number('i'));
    // The old placement goes before the image is replaced, or it would show the new image at the
    // old place too. The new one goes to the end of the list and so lies on top at equal z.
    std::erase_if(placements_, [&](const Placement& p) { return p.id == id; });
    images_[id] = std::move(image);
    placements_.push_back({id, row_, column_, number('z')});
  }

  void sixel(std::string_view body) {
    const std::size_t q = body.find('q');
    if (q == std::string_view::npos) return fail("no sixel");
    // Colour registers start out black for each image and are not kept for the next, so an image
    // must define the colours it uses.
    std::array<std::uint32_t, 256> colours{};
    int colour = 0, x = 0, band = 0;
    const int x0 = column_ * cell_width_, y0 = row_ * cell_height_;
    std::size_t i = q + 1;
    // Moves the shared index i past the numbers and stops at the first other character, which the
    // main loop then reads as a command.
    auto read_numbers = [&](std::vector<int>& n) {
      n.assign(1, 0);
      while (i < body.size() && ((body[i] >= '0' && body[i] <= '9') || body[i] == ';')) {
        if (body[i] == ';') {
          n.push_back(0);
        } else {
          n.back() = n.back() * 10 + (body[i] - '0');
        }
        ++i;
      }
    };
    std::vector<int> n;
    std::vector<std::pair<std::size_t, std::uint32_t>> set;  // pixels and colours
    while (i < body.size()) {
      const char c = body[i++];
      if (c == '"') {
        read_numbers(n);
      } else if (c == '#') {
        read_numbers(n);
        colour = n[0] & 255;
        // "#1;2;67;0;0" defines register 1 and selects it, a plain "#1" only selects it.
        if (n.size() == 5) {
          auto level = [](int percent) {
            // Adding 50 rounds to the nearest: 67 percent is 17135 / 100 = 171.
            return static_cast<std::uint32_t>((percent * 255 + 50) / 100);
          };
          colours[static_cast<std::size_t>(colour)] =
              (level(n[2]) << 16) | (level(n[3]) << 8) | level(n[4]);
        }
      } else if (c == '$') {
        // Back to the left edge of the same band of six rows, where another colour can be added;
        // '-' goes on to the next band.
        x = 0;
      } else if (c == '-') {
        x = 0, band += 6;
      } else if (c == '!' || (c >= '?' && c <= '~')) {
        int repeat = 1;
        char data = c;
        if (c == '!') {
          read_numbers(n);
          repeat = n[0];
          if (i >= body.size()) return fail("sixel repeat");
          data = body[i++];
        }
        // The character minus '?' gives six bits, the lowest for the topmost pixel: '@' is 1 and
        // sets that one only, '~' is 63 and sets all six. After "!5" it stands for five such
        // columns.
        const int bits = data - '?';
        for (int r = 0; r < repeat; ++r, ++x) {
          for (int k = 0; k < 6; ++k) {
            const int px = x0 + x, py = y0 + band + k;
            // Tested before the bounds, so an image may reach past the screen with unset pixels.
            if (!(bits & (1 << k))) continue;
            if (px >= width_ || py >= height_) return fail("sixel outside the screen");
            set.push_back({static_cast<std::size_t>(py * width_ + px),
                           colours[static_cast<std::size_t>(colour)]});
          }
        }
      }
    }
    // The pixels are collected first because the touched cells must all be black before any is
    // drawn; clearing while drawing would wipe out the image's own pixels. With cells 8 wide,
    // pixel column 13 belongs to the cell that starts at 13 / 8 * 8 = 8.
    if (whole_cells_) {
      for (const auto& [at, ignored] : set) {
        const int cx = static_cast<int>(at % width_) / cell_width_ * cell_width_;
        const int cy = static_cast<int>(at / width_) / cell_height_ * cell_height_;
        for (int y = cy; y < cy + cell_height_; ++y) {
          std::fill_n(sixels_.begin() + y * width_ + cx, cell_width_, 0);
        }
      }
    }
    // In order of sending, so where two colours set the same pixel the later one stays.
    for (const auto& [at, value] : set) sixels_[at] = value;
  }

  bool whole_cells_;
  int cell_width_, cell_height_, width_, height_;
  // Its size is computed from width_ and height_, and members are set up in the order of
  // declaration, so it must stay below them.
  std::vector<std::uint32_t> sixels_;
  std::map<std::uint32_t, Image> images_;
  std::vector<Placement> placements_;
  // The keys and data of a kitty image whose last chunk has not come yet; they outlast a feed()
  // call.
  std::map<char, std::string> pending_;
  std::string pending_data_;
  bool in_chunks_ = false;
  int row_ = 0, column_ = 0;
};

}  // namespace flackershow::vt
