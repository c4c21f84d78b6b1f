#!/usr/bin/env python3
"""Checks for the real-terminal test (tests/e2e_clients.sh).

  e2e_clients_check.py picture SHOT LOG FRAMES_DIR MODE
      the page in the terminal's screenshot SHOT, sampled at the centres of
      the page's pixels (where the frame log LOG's mode line says the page's
      area stands), is one of the recorded frames in FRAMES_DIR: at least 99%
      of the samples in the image modes, 90% in symbol mode (cells of block
      symbols cannot draw every pixel), in the page's colours within 12 of
      each channel. Prints the best share.
  e2e_clients_check.py cleared SHOT
      the terminal's screenshot SHOT shows nothing of the candle: no pixel in
      its holder's brown or its body's red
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
    if pw == 0 or ph == 0:
        raise SystemExit("the terminal reports no pixel size: " + line.strip())
    cw, ch = pw // columns, ph // rows
    width, height, data = raw(shot)
    # The samples: a grid over the page, each at a page pixel's centre.
    points = [(px, py) for py in range(0, 350, 3) for px in range(1, 640, 4)]
    area_w, area_h = ac * cw, ar * ch

    def at(px, py, dx, dy):
        x = dx + ax * cw + int((px + 0.5) * area_w / 640)
        y = dy + ay * ch + int((py + 0.5) * area_h / 350)
        if x >= width or y >= height:
            return (-1, -1, -1)
        i = 3 * (y * width + x)
        return data[i], data[i + 1], data[i + 2]

    frames = []
    for path in sorted(glob.glob(frames_dir + "/frame-*.png")):
        fw, fh, fd = raw(path)
        frames.append([tuple(fd[3 * (py * fw + px):3 * (py * fw + px) + 3]) for px, py in points])

    def share(offset, frame):
        same = 0
        for (px, py), want in zip(points, frame):
            got = at(px, py, *offset)
            same += all(abs(g - w) <= 12 for g, w in zip(got, want))
        return same / len(points)

    # The text area's place in the window (its border or padding), on the
    # first frame, then the best frame there.
    offsets = [(dx, dy) for dy in range(0, 25) for dx in range(0, 25)]
    coarse = [(px, py) for px, py in points[::7]]
    first = frames[len(frames) // 2]
    sub = [first[i] for i in range(0, len(points), 7)]

    def coarse_share(offset):
        return sum(all(abs(g - w) <= 12 for g, w in zip(at(px, py, *offset), want))
                   for (px, py), want in zip(coarse, sub))

    offset = max(offsets, key=coarse_share)
    best = max(share(offset, f) for f in frames)
    need = 0.90 if mode == "symbols" else 0.99
    print(f"{best * 100:.1f}")
    if best < need:
        raise SystemExit(f"the picture matches {best * 100:.1f}% of the samples of the best "
                         f"recorded frame (at least {need * 100:.0f}% needed)")


def cleared(shot):
    _, _, data = raw(shot)
    candle = {bytes(PALETTE[4]), bytes(PALETTE[6])}
    left = sum(data[i:i + 3] in candle for i in range(0, len(data), 3))
    if left:
        raise SystemExit(f"{left} pixels of the candle are still on the screen")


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
    elif sys.argv[1] == "bytes":
        bytes_per_frame(sys.argv[2])
    else:
        raise SystemExit(__doc__)
