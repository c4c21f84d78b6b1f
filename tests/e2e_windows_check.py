#!/usr/bin/env python3
"""Checks for the Windows program's end-to-end test (tests/e2e_windows.sh),
beside those of the Linux window (e2e_window_check.py: title, scene), whose
geometry and scaling it shares.

  e2e_windows_check.py depth SHOT
      prints how far the candle in the window screenshot SHOT has burnt down
      (rows), read at the centres of the page pixels of its top's column (a
      window a whole multiple of 350 rows high shows each row alone)
  e2e_windows_check.py bars SHOT
      the window's pixels around its 4:3 picture area are black
  e2e_windows_check.py holder SHOT REF_PNG
      the candle's holder below the drop's path in SHOT is that of the
      recorded frame REF_PNG exactly, as the window scales it (it stays put
      until the candle has burnt down, while the candle's top and the drop
      move)
"""

import sys

from e2e_window_check import HEIGHT, RGB, WIDTH, Scaling, compare, fail, read_rgb

TOP_COLUMN, TOP_ROW = 305, 69  # the candle's top edge before it burns


def centre(taps_of, index):
    """The output position nearest the centre of page column or row `index`
    that shows it alone, else the one that shows it most."""
    alone = [i for i, (a, b, w) in enumerate(taps_of) if a == index and w == 0]
    if alone:
        return alone[len(alone) // 2]
    mixed = [(w if b == index else 256 - w, i) for i, (a, b, w) in enumerate(taps_of)
             if index in (a, b)]
    return max(mixed)[1] if mixed else None


def burn_depth(shot_path):
    w, h, shot = read_rgb(shot_path)
    scaling = Scaling(w, h)
    ox = centre(scaling.columns, TOP_COLUMN)
    for y in range(60, HEIGHT - 50):
        oy = centre(scaling.rows, y)
        if oy is not None and shot[(scaling.y + oy) * w + scaling.x + ox] == RGB[12]:
            return y - TOP_ROW
    fail(f"{shot_path}: no candle top in column {TOP_COLUMN}")
    return None


def check_bars(shot_path):
    w, h, shot = read_rgb(shot_path)
    s = Scaling(w, h)
    if abs(s.pw * 3 - s.ph * 4) > 4:
        fail(f"the picture area {s.pw}x{s.ph} is not 4:3")
    lit = sum(1 for y in range(h) for x in range(w)
              if not (s.x <= x < s.x + s.pw and s.y <= y < s.y + s.ph) and shot[y * w + x] != RGB[0])
    if lit:
        fail(f"{lit} pixels of the bars around the {s.pw}x{s.ph} picture in {w}x{h} are not black")
    print(f"bars: {w}x{h} window, picture {s.pw}x{s.ph} at ({s.x}, {s.y}), black around it")


def check_holder(shot_path, reference_path):
    w, h, shot = read_rgb(shot_path)
    rw, rh, reference = read_rgb(reference_path)
    if (rw, rh) != (WIDTH, HEIGHT):
        fail(f"{reference_path} is {rw}x{rh}, not 640x350")
    s = Scaling(w, h)
    # Rows 270 on: the drop of wax runs down the candle's side to row 269.
    compare(shot, w, s, reference, s.inside(s.columns, 185, 414), s.inside(s.rows, 270, 349),
            "holder")
    print(f"holder: exact in the {s.pw}x{s.ph} picture of the {w}x{h} window")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "depth":
        print(burn_depth(sys.argv[2]))
    elif len(sys.argv) == 3 and sys.argv[1] == "bars":
        check_bars(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "holder":
        check_holder(sys.argv[2], sys.argv[3])
    else:
        fail("usage: depth SHOT | bars SHOT | holder SHOT REF_PNG")


if __name__ == "__main__":
    main()
