// Ellipses and arcs: an integer midpoint rasteriser over 32-bit arithmetic
// that must not overflow, and an arc test on codes that grow counterclockwise.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "services/machine.h"
#include "services/numeric.h"
#include "services/screen.h"

namespace flackershow {
namespace {

// 32-bit signed arithmetic that raises error 6 instead of wrapping.
class Int32 {
 public:
  explicit Int32(const MachineState& m) : m_(m) {}
  std::int32_t add(std::int32_t a, std::int32_t b) const {
    std::int32_t r;
    if (__builtin_add_overflow(a, b, &r)) m_.fail(ErrorCode::overflow);
    return r;
  }
  std::int32_t sub(std::int32_t a, std::int32_t b) const {
    std::int32_t r;
    if (__builtin_sub_overflow(a, b, &r)) m_.fail(ErrorCode::overflow);
    return r;
  }
  std::int32_t mul(std::int32_t a, std::int32_t b) const {
    std::int32_t r;
    if (__builtin_mul_overflow(a, b, &r)) m_.fail(ErrorCode::overflow);
    return r;
  }

 private:
  const MachineState& m_;
};

// Position of an offset from the centre (screen directions, y down) on the
// way counterclockwise round the ellipse from the positive x axis.
int arc_code(int dx, int dy) {
  int u = -dy;
  if (dx >= 0 && u >= 0) return u - dx;
  if (dx < 0 && u >= 0) return 2000 - dx - u;
  if (dx < 0) return 4000 + dx - u;
  return 6000 + dx + u;
}

struct Offset {
  int dx, dy;
  bool operator==(const Offset&) const = default;
};

}  // namespace

void Screen::draw_ellipse(double x, double y, double radius, const EllipseOptions& options) {
  m_.count();
  need_graphics();
  const int cx = to_int16(m_, x), cy = to_int16(m_, y);
  const std::uint8_t colour = colour_or_ink(options.colour);
  const double aspect = options.aspect.value_or(default_aspect);
  if (!(radius >= 0) || !(aspect >= 0)) m_.fail(ErrorCode::argument_out_of_range);

  int rx, ry;
  if (aspect < 1) {
    rx = to_int16(m_, radius);
    ry = to_int16(m_, radius * aspect);
  } else {
    ry = to_int16(m_, radius);
    rx = to_int16(m_, radius * (1.0 / aspect));  // aspect >= 1 here
  }
  if (rx == 0) rx = 1;
  if (ry == 0) ry = 1;

  // The arc: end points of both angles and which codes lie between them.
  bool whole = true, single_pixel = false;
  int cs = 0, ce = 0;
  Offset start{}, end{};
  if (options.arc) {
    const double s = options.arc->start, e = options.arc->end;
    if (!std::isfinite(s) || !std::isfinite(e)) m_.fail(ErrorCode::argument_out_of_range);
    auto end_point = [&](double t) {
      return Offset{to_int16(m_, rx * std::cos(std::fabs(t))),
                    to_int16(m_, -ry * std::sin(std::fabs(t)))};
    };
    start = end_point(s);
    end = end_point(e);
    if (start == end) {
      single_pixel =
          s == e || (s < e && e - s <= std::numbers::pi) || (s > e && s - e > std::numbers::pi);
    } else {
      whole = false;
      cs = arc_code(start.dx, start.dy);
      ce = arc_code(end.dx, end.dy);
    }
    if (s < 0) line(cx, cy, cx + start.dx, cy + start.dy, colour);
    if (e < 0) line(cx, cy, cx + end.dx, cy + end.dy, colour);
  }
  m_.touch_page();
  if (single_pixel) {
    set_pixel(cx + start.dx, cy + start.dy, colour);
    return;
  }

  auto in_arc = [&](int dx, int dy) {
    if (whole) return true;
    int c = arc_code(dx, dy);
    return ce > cs ? (cs <= c && c <= ce) : (c >= cs || c <= ce);
  };
  auto mark = [&](int X, int Y) {
    const Offset quadrants[4] = {{X, Y}, {X, -Y}, {-X, -Y}, {-X, Y}};
    for (const Offset& o : quadrants) {
      if (in_arc(o.dx, o.dy)) set_pixel(cx + o.dx, cy + o.dy, colour);
    }
  };

  const Int32 i32(m_);
  const std::int32_t m = rx > ry ? rx : ry;
  const std::int32_t K = i32.mul(100, i32.mul(m, m));
  const std::int32_t A = (K / rx) / rx;
  const std::int32_t B = (K / ry) / ry;
  std::int32_t X = 0, Y = ry, S = 0;
  std::int32_t T = i32.mul(i32.mul(2, B), ry);
  std::int32_t D = i32.sub(i32.mul(i32.mul(B, ry), ry), K);

  do {
    mark(X, Y);
    if (i32.add(i32.mul(2, D), i32.mul(2, i32.add(S, A))) >= i32.sub(T, B)) {
      D = i32.sub(D, i32.sub(T, B));
      T = i32.sub(T, i32.mul(2, B));
      Y -= 1;
    }
    D = i32.add(D, i32.add(S, A));
    S = i32.add(S, i32.mul(2, A));
    X += 1;
  } while (S < T);

  do {
    mark(X, Y);
    if (i32.add(D, i32.add(S, A) / 2) <= i32.sub(T, B)) {
      D = i32.add(D, i32.add(S, A));
      S = i32.add(S, i32.mul(2, A));
      X += 1;
    }
    D = i32.sub(D, i32.sub(T, B));
    T = i32.sub(T, i32.mul(2, B));
    Y -= 1;
  } while (Y >= 0);
}

}  // namespace flackershow
