#!/usr/bin/env python3
"""Checks for the real-terminal test (tests/e2e_clients.sh).

  e2e_clients_check.py picture SHOT LOG FRAMES_DIR MODE
      the page in the terminal's screenshot SHOT, sampled at the centres of
      the page's pixels (where the frame log LOG's mode line says the page's
      area stands; in cells of the size that fits best where the terminal
      reports no pixel size), is one of the recorded frames in FRAMES_DIR: at
      least 99% of the samples in the image modes, 90% in symbol mode (cells
      of block symbols cannot draw every pixel), and of those on the candle
      90% and 50%, in the page's colours within 12 of each channel. Prints
      the best share.
  e2e_clients_check.py cleared SHOT
      the terminal's screenshot SHOT shows nothing of the candle: no pixel in
      its holder's brown or its body's red
  e2e_clients_check.py same BEFORE AFTER LOG
      the screenshot AFTER the program shows what BEFORE it did: the two of
      one size, and differing (by more than 48 in a channel) in no more
      pixels than two of the terminal's cells hold (a cursor that blinks),
      the cell's size from the frame log LOG's mode line (else the window's
      size over its cells)
  e2e_clients_check.py bytes LOG
      the mean and the most bytes of the pages after the first one after the
      title page
"""

import glob
import re
import subprocess
import sys

PALETTE = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
    (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255),
    (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]


def raw(path):
    """The picture at PATH as (width, height, RGB bytes)."""
    size = subprocess.run(["identify", "-format", "%w %h", path + "[0]"], check=True,
                          capture_output=True, text=True).stdout.split()
    data = subprocess.run(["convert", path + "[0]", "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout
    return int(size[0]), int(size[1]), data


def mode_line(log):
    with open(log) as f:
        for line in f:
            if line.startswith("mode "):
                return line
    raise SystemExit("no mode line in the frame log")


def picture(shot, log, frames_dir, mode):
    line = mode_line(log)
    m = re.search(r"size (\d+)x(\d+) pixels (\d+)x(\d+) area (\d+)x(\d+)\+(\d+)\+(\d+)", line)
    columns, rows, pw, ph, ac, ar, ax, ay = map(int, m.groups())
    width, height, data = raw(shot)
    # The cell's size as the terminal reports it; where it reports none, one
    # of the sizes that fit the window's cells in the window (less its border,
    # bars and padding), found below with the text area's place.
    if pw and ph:
        cells = [(pw // columns, ph // rows)]
    else:
        cells = [(cw, ch) for cw in range(max(2, width // columns - 3), width // columns + 1)
                 for ch in range(max(2, height // rows - 4), height // rows + 1)]
    # The samples: a grid over the page, each at a page pixel's centre.
    points = [(px, py) for py in range(0, 350, 3) for px in range(1, 640, 4)]

    def at(px, py, place):
        cw, ch, dx, dy = place
        x = dx + ax * cw + int((px + 0.5) * ac * cw / 640)
        y = dy + ay * ch + int((py + 0.5) * ar * ch / 350)
        if x >= width or y >= height:
            return (-1, -1, -1)
        i = 3 * (y * width + x)
        return data[i], data[i + 1], data[i + 2]

    frames = []
    for path in sorted(glob.glob(frames_dir + "/frame-*.png")):
        fw, fh, fd = raw(path)
        frames.append([tuple(fd[3 * (py * fw + px):3 * (py * fw + px) + 3]) for px, py in points])

    def share(place, frame, step=1):
        """The shares of the samples, and of those on the candle (not black
        in the frame: a black page matches nine samples in ten), that match."""
        same = lit = lit_same = 0
        for (px, py), want in zip(points[::step], frame[::step]):
            ok = all(abs(g - w) <= 12 for g, w in zip(at(px, py, place), want))
            same += ok
            if want != (0, 0, 0):
                lit += 1
                lit_same += ok
        return same / len(frame[::step]), lit_same / max(1, lit)

    # The text area's place in the window (its border, padding, a tool bar
    # above it) and the cell's size, on the middle frame, by the candle's
    # share and the whole's: every fourth pixel on a few samples, then each
    # pixel around the best; then the best frame there.
    middle = frames[len(frames) // 2]
    rough = max(((cw, ch, dx, dy) for cw, ch in cells for dy in range(0, 65, 4)
                 for dx in range(0, 33, 4)), key=lambda place: sum(share(place, middle, 23)))
    cw, ch, rx, ry = rough
    place = max(((cw, ch, dx, dy) for dy in range(max(0, ry - 3), ry + 4)
                 for dx in range(max(0, rx - 3), rx + 4)),
                key=lambda place: sum(share(place, middle, 7)))
    (best, candle), which = max((share(place, f), i) for i, f in enumerate(frames))
    # At least half the candle's samples in symbol mode, 90% in the image
    # modes.
    need, need_candle = (0.90, 0.50) if mode == "symbols" else (0.99, 0.90)
    print(f"{best * 100:.1f}")
    if best < need or candle < need_candle:
        name = sorted(glob.glob(frames_dir + "/frame-*.png"))[which].rsplit("/", 1)[1]
        raise SystemExit(f"the picture matches {best * 100:.1f}% of the samples of the best "
                         f"recorded frame, {name}, {candle * 100:.1f}% of the candle's (at least "
                         f"{need * 100:.0f}% and {need_candle * 100:.0f}% needed)")


def cleared(shot):
    _, _, data = raw(shot)
    candle = {bytes(PALETTE[4]), bytes(PALETTE[6])}
    left = sum(data[i:i + 3] in candle for i in range(0, len(data), 3))
    if left:
        raise SystemExit(f"{left} pixels of the candle are still on the screen")


def same(before, after, log):
    bw, bh, bd = raw(before)
    aw, ah, ad = raw(after)
    if (bw, bh) != (aw, ah):
        raise SystemExit(f"the window was {bw}x{bh} before the program, {aw}x{ah} after it")
    m = re.search(r"size (\d+)x(\d+) pixels (\d+)x(\d+)", mode_line(log))
    columns, rows, pw, ph = map(int, m.groups())
    cell = (pw // columns) * (ph // rows) if pw and ph else (bw // columns) * (bh // rows)
    changed = [i // 3 for i in range(0, len(bd), 3)
               if any(abs(bd[i + c] - ad[i + c]) > 48 for c in range(3))]
    if len(changed) > 2 * cell:
        xs = [i % bw for i in changed]
        ys = [i // bw for i in changed]
        raise SystemExit(f"{len(changed)} pixels differ from the screen before the program "
                         f"(within {min(xs)},{min(ys)} to {max(xs)},{max(ys)}; cells of "
                         f"{cell} pixels)")


def bytes_per_frame(log):
    pages = []
    seen_text = False
    with open(log) as f:
        for line in f:
            fields = line.split()
            if fields[0] == "text":
                seen_text = True
            elif fields[0] == "page" and seen_text:
                pages.append(int(fields[fields.index("bytes") + 1]))
    later = [b for b in pages[1:] if b > 0] or [0]
    print(f"{sum(pages[1:]) / max(1, len(pages) - 1):.0f} {max(later)}")


if __name__ == "__main__":
    if sys.argv[1] == "picture":
        picture(*sys.argv[2:6])
    elif sys.argv[1] == "cleared":
        cleared(sys.argv[2])
    elif sys.argv[1] == "same":
        same(*sys.argv[2:5])
    elif sys.argv[1] == "bytes":
        bytes_per_frame(sys.argv[2])
    else:
        raise SystemExit(__doc__)
