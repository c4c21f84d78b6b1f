// A small model of a terminal screen for the terminal host's tests: cursor
// positioning (CUP), colours (SGR: 24-bit, 256-colour, 16-colour, defaults),
// erase display, UTF-8 text without wrapping; every other control sequence
// (private modes, APC and DCS strings) is skipped. Enough to read back what
// the renderer sends, or what tmux's capture-pane -e prints.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flackershow::vt {

// A colour as RGB; nullopt is the terminal's default.
using Colour = std::optional<std::uint32_t>;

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

struct Cell {
  char32_t symbol = U' ';
  Colour fg, bg;
};

class Screen {
 public:
  Screen(int columns, int rows)
      : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {}

  const Cell& at(int row, int column) const {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }

  // The colour a cell shows where it is one colour: the background of a
  // blank, the foreground of a full block; nullopt for other symbols.
  std::optional<Colour> solid(int row, int column) const {
    const Cell& c = at(row, column);
    if (c.symbol == U' ') return c.bg;
    if (c.symbol == U'\u2588') return c.fg;
    return std::nullopt;
  }

  std::string row_text(int row) const {
    std::string text;
    for (int column = 0; column < columns_; ++column) {
      char32_t s = at(row, column).symbol;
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
        row_ = std::min(row_ + 1, rows_ - 1), column_ = 0, ++i;
      } else if (byte == '\r') {
        column_ = 0, ++i;
      } else if (byte < 0x20) {
        ++i;
      } else {
        char32_t c = byte;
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
    if (column_ < columns_ - 1) ++column_;
  }

  std::size_t escape(std::string_view b, std::size_t i) {
    if (i + 1 >= b.size()) return b.size();
    const char kind = b[i + 1];
    if (kind == '_' || kind == 'P') {  // APC, DCS: up to the string terminator
      std::size_t end = b.find("\x1b\\", i + 2);
      return end == std::string_view::npos ? b.size() : end + 2;
    }
    if (kind != '[') return i + 2;
    std::size_t j = i + 2;
    while (j < b.size() && (b[j] < 0x40 || b[j] > 0x7E)) ++j;
    if (j >= b.size()) return b.size();
    std::string_view body = b.substr(i + 2, j - i - 2);
    control(body, b[j]);
    return j + 1;
  }

  static std::vector<int> numbers(std::string_view body) {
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
    if (!body.empty() && (body[0] == '?' || body[0] == '>')) return;
    std::vector<int> p = numbers(body);
    if (final_byte == 'H') {
      row_ = std::clamp((p.size() > 0 && p[0] ? p[0] : 1) - 1, 0, rows_ - 1);
      column_ = std::clamp((p.size() > 1 && p[1] ? p[1] : 1) - 1, 0, columns_ - 1);
    } else if (final_byte == 'J' && p[0] == 2) {
      for (Cell& c : cells_) c = {U' ', fg_, bg_};
    } else if (final_byte == 'm') {
      sgr(p);
    }
  }

  void sgr(const std::vector<int>& p) {
    for (std::size_t k = 0; k < p.size(); ++k) {
      const int v = p[k];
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
  std::vector<Cell> cells_;
  int row_ = 0, column_ = 0;
  Colour fg_, bg_;
};

}  // namespace flackershow::vt
