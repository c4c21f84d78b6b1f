#!/usr/bin/env python3
"""Helpers of the screensaver modes' end-to-end test (tests/e2e_saver.sh).

  e2e_saver_check.py window W H
      makes a plain W x H window as another client would, prints its id and
      keeps it until SIGTERM
  e2e_saver_check.py frame SHOT REF_DIR FIRST LAST [X0 Y0 X1 Y1]
      the window screenshot SHOT shows one of the recorded frames
      REF_DIR/frame-NNNNNN.png, FIRST <= N <= LAST, exactly as the window
      scales it (within the page box X0..X1, Y0..Y1 if given); prints N

  e2e_saver_check.py ended STATUS_FILE COMMAND...
      runs COMMAND as its child and, once it has ended, writes to STATUS_FILE
      how: "status N", or "signal NAME" when a signal ended it (a shell sees
      128 + N either way)

  e2e_saver_check.py cells PANE_TOOL PANE AREA REF_DIR FIRST LAST
      the tmux capture PANE (capture-pane -e -p), whose picture stands in
      AREA (WxH+COLUMN+ROW, in cells), shows one of the recorded frames FIRST
      to LAST: every cell over a part of the page of one colour shows that
      colour alone (read with PANE_TOOL, tests/terminal_pane.cpp); prints N
      and the number of cells checked

The scaling is that of tests/e2e_window_check.py.
"""

import ctypes
import os
import re
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_window_check import HEIGHT, RGB, WIDTH, Scaling, fail, read_rgb  # noqa: E402


def make_window(width, height):
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    display = x11.XOpenDisplay(None)
    if not display:
        fail("cannot open the display")
    # A white background: the black bars and the picture must be drawn.
    window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, width,
                                     height, 0, 0, 0xFFFFFF)
    x11.XMapWindow(display, window)
    x11.XSync(display, 0)
    print(window, flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    while True:
        signal.pause()


def find_frame(shot_path, ref_dir, first, last, box=None):
    w, h, shot = read_rgb(shot_path)
    scaling = Scaling(w, h)
    x0, y0, x1, y1 = box or (0, 0, WIDTH - 1, HEIGHT - 1)
    columns = scaling.inside(scaling.columns, x0, x1)
    rows = scaling.inside(scaling.rows, y0, y1)
    # The bars stay black.
    for oy in (0, h - 1):
        for ox in (0, w - 1):
            if shot[oy * w + ox] != (0, 0, 0) and not (
                    scaling.x <= ox < scaling.x + scaling.pw and
                    scaling.y <= oy < scaling.y + scaling.ph):
                fail(f"{shot_path}: the bar at ({ox}, {oy}) is {shot[oy * w + ox]}, not black")
    tried = []
    for n in range(last, first - 1, -1):
        path = os.path.join(ref_dir, f"frame-{n:06d}.png")
        rw, rh, picture = read_rgb(path)
        if (rw, rh) != (WIDTH, HEIGHT):
            fail(f"{path} is {rw}x{rh}, not 640x350")
        bad = 0
        for oy in rows:
            line = (scaling.y + oy) * w + scaling.x
            for ox in columns:
                if shot[line + ox] != scaling.expected(picture, ox, oy):
                    bad += 1
                    break
            if bad:
                break
        if not bad:
            print(n)
            return
        tried.append(n)
    fail(f"{shot_path} ({w}x{h}) shows none of the recorded frames {first} to {last}")


def find_cells(pane_tool, pane, area, ref_dir, first, last):
    m = re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", area)
    if not m:
        fail(f"not an area: {area}")
    w, h, column0, row0 = (int(v) for v in m.groups())
    cells = [(r, c) for r in range(h) for c in range(w)]
    shown = subprocess.run([pane_tool, pane] + [str(v) for r, c in cells
                                                for v in (row0 + r, column0 + c)],
                           check=True, capture_output=True, text=True).stdout.split("\n")
    # The page box a cell covers, a pixel wider on every side.
    boxes = [(max(0, c * WIDTH // w - 1), max(0, r * HEIGHT // h - 1),
              min(WIDTH - 1, (c + 1) * WIDTH // w), min(HEIGHT - 1, (r + 1) * HEIGHT // h))
             for r, c in cells]
    for n in range(last, first - 1, -1):
        _, _, picture = read_rgb(os.path.join(ref_dir, f"frame-{n:06d}.png"))
        checked = 0
        for (x0, y0, x1, y1), line in zip(boxes, shown):
            colours = {picture[y * WIDTH + x] for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)}
            if len(colours) != 1:
                continue
            # Black may be the terminal's default background.
            if line.split()[0].replace("d", "0") != str(RGB.index(colours.pop())):
                break
            checked += 1
        else:
            if checked > w * h // 2:
                print(n, checked)
                return
    fail(f"{pane} shows none of the recorded frames {first} to {last}")


def run_ended(status_path, command):
    # The signals a background job of a script starts without, given back.
    child = subprocess.Popen(command, restore_signals=True,
                             preexec_fn=lambda: [signal.signal(s, signal.SIG_DFL)
                                                 for s in (signal.SIGINT, signal.SIGQUIT)])
    code = child.wait()
    with open(status_path + ".new", "w") as out:
        out.write(f"signal {signal.Signals(-code).name}\n" if code < 0 else f"status {code}\n")
    os.rename(status_path + ".new", status_path)
    sys.exit(128 - code if code < 0 else code)


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "ended":
        run_ended(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) == 4 and sys.argv[1] == "window":
        make_window(int(sys.argv[2]), int(sys.argv[3]))
    elif len(sys.argv) in (6, 10) and sys.argv[1] == "frame":
        box = tuple(int(v) for v in sys.argv[6:10]) if len(sys.argv) == 10 else None
        find_frame(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), box)
    elif len(sys.argv) == 8 and sys.argv[1] == "cells":
        find_cells(*sys.argv[2:6], int(sys.argv[6]), int(sys.argv[7]))
    else:
        fail("usage: window W H | frame SHOT REF_DIR FIRST LAST [X0 Y0 X1 Y1] | "
             "ended STATUS_FILE COMMAND... | "
             "cells PANE_TOOL PANE AREA REF_DIR FIRST LAST")


if __name__ == "__main__":
    main()
