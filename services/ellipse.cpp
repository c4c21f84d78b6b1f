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

struct Radii {
  int rx, ry;
};

// The radius along the longer axis, the other one scaled by the aspect; 0
// becomes 1.
Radii ellipse_radii(const MachineState& m, double radius, double aspect) {
  Radii r{};
  if (aspect < 1) {
    r.rx = to_int16(m, radius);
    r.ry = to_int16(m, radius * aspect);
  } else {
    r.ry = to_int16(m, radius);
    r.rx = to_int16(m, radius * (1.0 / aspect));  // aspect >= 1 here
  }
  if (r.rx == 0) r.rx = 1;
  if (r.ry == 0) r.ry = 1;
  return r;
}

// Which points of the ellipse an arc takes: all of them, one pixel, or the
// codes from the start's to the end's, counterclockwise.
struct ArcSpan {
  bool whole = true, single_pixel = false;
  int cs = 0, ce = 0;
  Offset start{}, end{};

  bool contains(int dx, int dy) const {
    if (whole) return true;
    const int c = arc_code(dx, dy);
    return ce > cs ? (cs <= c && c <= ce) : (c >= cs || c <= ce);
  }
};

// The end points of both angles and the codes between them.
ArcSpan arc_span(const MachineState& m, const Arc& arc, Radii r) {
  const double s = arc.start, e = arc.end;
  if (!std::isfinite(s) || !std::isfinite(e)) m.fail(ErrorCode::argument_out_of_range);
  auto end_point = [&](double t) {
    return Offset{to_int16(m, r.rx * std::cos(std::fabs(t))),
                  to_int16(m, -r.ry * std::sin(std::fabs(t)))};
  };
  ArcSpan span;
  span.start = end_point(s);
  span.end = end_point(e);
  if (span.start == span.end) {
    span.single_pixel =
        s == e || (s < e && e - s <= std::numbers::pi) || (s > e && s - e > std::numbers::pi);
  } else {
    span.whole = false;
    span.cs = arc_code(span.start.dx, span.start.dy);
    span.ce = arc_code(span.end.dx, span.end.dy);
  }
  return span;
}

// The midpoint rasteriser: mark(X, Y) for each point of one quadrant, from
// (0, ry) to (rx, 0), in 32-bit arithmetic that raises error 6 on overflow.
template <class Mark>
void trace_quadrant(const MachineState& m, Radii r, Mark mark) {
  const Int32 i32(m);
  const std::int32_t longer = r.rx > r.ry ? r.rx : r.ry;
  const std::int32_t K = i32.mul(100, i32.mul(longer, longer));
  const std::int32_t A = (K / r.rx) / r.rx;
  const std::int32_t B = (K / r.ry) / r.ry;
  std::int32_t X = 0, Y = r.ry, S = 0;
  std::int32_t T = i32.mul(i32.mul(2, B), r.ry);
  std::int32_t D = i32.sub(i32.mul(i32.mul(B, r.ry), r.ry), K);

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

}  // namespace

void Screen::draw_ellipse(double x, double y, double radius, const EllipseOptions& options) {
  m_.count();
  need_graphics();
  const int cx = to_int16(m_, x), cy = to_int16(m_, y);
  const std::uint8_t colour = colour_or_ink(options.colour);
  const double aspect = options.aspect.value_or(default_aspect);
  if (!(radius >= 0) || !(aspect >= 0)) m_.fail(ErrorCode::argument_out_of_range);
  const Radii radii = ellipse_radii(m_, radius, aspect);

  ArcSpan arc;
  if (options.arc) {
    arc = arc_span(m_, *options.arc, radii);
    if (options.arc->start < 0) line(cx, cy, cx + arc.start.dx, cy + arc.start.dy, colour);
    if (options.arc->end < 0) line(cx, cy, cx + arc.end.dx, cy + arc.end.dy, colour);
  }
  m_.touch_page();
  if (arc.single_pixel) {
    set_pixel(cx + arc.start.dx, cy + arc.start.dy, colour);
    return;
  }

  trace_quadrant(m_, radii, [&](int X, int Y) {
    const Offset quadrants[4] = {{X, Y}, {X, -Y}, {-X, -Y}, {-X, Y}};
    for (const Offset& o : quadrants) {
      if (arc.contains(o.dx, o.dy)) set_pixel(cx + o.dx, cy + o.dy, colour);
    }
  });
}

}  // namespace flackershow
