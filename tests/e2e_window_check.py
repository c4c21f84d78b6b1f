#!/usr/bin/env python3
"""Checks for the window's end-to-end test (tests/e2e_window.sh).

  e2e_window_check.py title SHOT FONT_CPP [TITLE_TXT]
      the title page in the window screenshot SHOT is the text screen drawn in
      the font of FONT_CPP: the text of TITLE_TXT (25 lines of 80) if given,
      else "> FLACKERSHOW <" on row 1, columns 33-47, the rest of row 1 blank
  e2e_window_check.py scene SHOT [REF_PNG]
      a flame burns above the candle in SHOT, and the static parts of the
      scene (holder and candle top) are those of the recorded frame REF_PNG
      exactly
  e2e_window_check.py close WINDOW
      asks the window to close as a window manager does (WM_DELETE_WINDOW)
  e2e_window_check.py shot-title PNG FONT_CPP TITLE_TXT
      the screenshot PNG is a 640 x 350 indexed PNG with the 16 colours as its
      palette, and shows the text of TITLE_TXT drawn in the font exactly
  e2e_window_check.py shot-window PNG SHOT
      the same kind of PNG, and the window screenshot SHOT shows it exactly
      (as the window scales it)

The expected window pixels are the 640 x 350 picture scaled as the window
scales it: whole factors nearest-neighbour, the rest linear, in a 4:3 area.
"""

import ctypes
import re
import struct
import subprocess
import sys

WIDTH, HEIGHT = 640, 350
FULL = 256
PALETTE = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
]
RGB = [((c >> 16) & 255, (c >> 8) & 255, c & 255) for c in PALETTE]


def fail(message):
    print("e2e_window_check: " + message, file=sys.stderr)
    sys.exit(1)


def read_rgb(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                          capture_output=True, text=True).stdout.split()
    w, h = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    return w, h, [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]


# The window's geometry: the same arithmetic as picture/geometry.cpp and
# picture/sharp_scaler.cpp.
def picture_rect(w, h):
    pw, ph = w, (w * 3 + 2) // 4
    if ph > h:
        ph = h
        pw = min(w, (h * 4 + 1) // 3)
    return (w - pw) // 2, (h - ph) // 2, pw, ph


def taps(picture, whole, length):
    factor = whole // picture
    result = []
    for x in range(length):
        pos = (2 * x + 1) * whole - length
        index, weight = 0, 0
        if pos > 0:
            index = pos // (2 * length)
            weight = ((pos % (2 * length)) * FULL + length) // (2 * length)
            if weight == FULL:
                index, weight = index + 1, 0
        if index >= whole - 1:
            index, weight = whole - 1, 0
        first = index // factor
        second = min(index + 1, whole - 1) // factor
        result.append((first, second, 0 if first == second else weight))
    return result


def mix(p, q, w):
    return tuple((a * (FULL - w) + b * w + 128) >> 8 for a, b in zip(p, q))


class Scaling:
    def __init__(self, w, h):
        self.x, self.y, self.pw, self.ph = picture_rect(w, h)
        fx, fy = max(1, self.pw // WIDTH), max(1, self.ph // HEIGHT)
        self.columns = taps(WIDTH, WIDTH * fx, self.pw)
        self.rows = taps(HEIGHT, HEIGHT * fy, self.ph)

    def expected(self, picture, ox, oy):
        """The colour of output pixel (ox, oy) of the picture area."""
        c0, c1, cw = self.columns[ox]
        r0, r1, rw = self.rows[oy]
        top = mix(picture[r0 * WIDTH + c0], picture[r0 * WIDTH + c1], cw)
        if rw:
            bottom = mix(picture[r1 * WIDTH + c0], picture[r1 * WIDTH + c1], cw)
            top = mix(top, bottom, rw)
        return top

    def touching(self, taps_of, low, high):
        """Output positions with a tap in [low, high]."""
        return [i for i, (a, b, w) in enumerate(taps_of)
                if low <= a <= high or (w and low <= b <= high)]

    def inside(self, taps_of, low, high):
        """Output positions whose taps all fall in [low, high]."""
        return [i for i, (a, b, w) in enumerate(taps_of)
                if low <= a <= high and (w == 0 or low <= b <= high)]


def compare(shot, w, scaling, picture, columns, rows, what):
    bad = 0
    first = None
    for oy in rows:
        for ox in columns:
            got = shot[(scaling.y + oy) * w + scaling.x + ox]
            want = scaling.expected(picture, ox, oy)
            if got != want:
                bad += 1
                if first is None:
                    first = (ox, oy, got, want)
    if bad:
        ox, oy, got, want = first
        fail(f"{what}: {bad} window pixels differ, first at ({ox}, {oy}) of the picture area: "
             f"{got} instead of {want}")


def read_font(path):
    glyphs = {}
    for line in open(path):
        m = re.match(r"\s*\{((?:0x[0-9A-F]{2},? ?){14})\},\s*//\s*(\d+)", line)
        if m:
            glyphs[int(m.group(2))] = [int(v, 16) for v in m.group(1).split(",")]
    if len(glyphs) != 256:
        fail(f"{path}: found {len(glyphs)} glyphs, not 256")
    return glyphs


def text_picture(lines, glyphs):
    grey, black = RGB[7], RGB[0]
    picture = [black] * (WIDTH * HEIGHT)
    for row, text in enumerate(lines):
        for column, byte in enumerate(text):
            glyph = glyphs[byte]
            for line in range(14):
                bits = glyph[line]
                base = (row * 14 + line) * WIDTH + column * 8
                for x in range(8):
                    if bits & (0x80 >> x):
                        picture[base + x] = grey
    return picture


def check_title(shot_path, font_path, title_path=None):
    w, h, shot = read_rgb(shot_path)
    scaling = Scaling(w, h)
    glyphs = read_font(font_path)
    if title_path:
        lines = read_title(title_path)
        if lines[0][32:47] != b"> FLACKERSHOW <":
            fail(f"{title_path}: row 1, columns 33-47 do not read '> FLACKERSHOW <'")
        rows = range(scaling.ph)
    else:
        lines = [b" " * 32 + b"> FLACKERSHOW <" + b" " * 33]
        rows = scaling.inside(scaling.rows, 0, 13)
    picture = text_picture(lines, glyphs)
    compare(shot, w, scaling, picture, range(scaling.pw), rows, "title page")
    # The text is there at all: lit pixels in the cells of row 1, columns 33-47.
    lit = [ox for ox in range(scaling.pw) for oy in scaling.inside(scaling.rows, 0, 13)
           if shot[(scaling.y + oy) * w + scaling.x + ox] != RGB[0]]
    cells = scaling.touching(scaling.columns, 32 * 8, 47 * 8 - 1)
    if not lit or min(lit) < cells[0] or max(lit) > cells[-1]:
        fail("title page: row 1 is not lit exactly in columns 33-47")
    print(f"title page: {w}x{h} window, picture {scaling.pw}x{scaling.ph} at "
          f"({scaling.x}, {scaling.y}), {'the whole text screen' if title_path else 'row 1'} "
          "as drawn in the font")


def check_scene(shot_path, reference_path=None):
    w, h, shot = read_rgb(shot_path)
    scaling = Scaling(w, h)
    if reference_path:
        rw, rh, reference = read_rgb(reference_path)
        if (rw, rh) != (WIDTH, HEIGHT):
            fail(f"{reference_path} is {rw}x{rh}, not 640x350")
        # The holder (base_block) and the candle top (top_block) stay put
        # while the candle has not burnt down by a pixel.
        for name, (x0, y0, x1, y1) in {"holder": (185, 250, 414, 349),
                                       "candle top": (303, 67, 335, 73)}.items():
            compare(shot, w, scaling, reference, scaling.inside(scaling.columns, x0, x1),
                    scaling.inside(scaling.rows, y0, y1), name)
    # A flame above the candle: yellow, light red and blue in the rows above
    # the wick, around it.
    flame_colours = {RGB[14], RGB[12], RGB[1], RGB[9]}
    seen = set()
    for oy in scaling.inside(scaling.rows, 35, 66):
        for ox in scaling.inside(scaling.columns, 300, 338):
            pixel = shot[(scaling.y + oy) * w + scaling.x + ox]
            if pixel in flame_colours:
                seen.add(pixel)
    if RGB[14] not in seen or len(seen) < 2:
        fail("no flame above the candle")
    exact = "holder and candle top exact, " if reference_path else ""
    print(f"scene: {exact}a flame above the candle ({len(seen)} of its colours seen)")


def read_title(path):
    lines = [line.rstrip(b"\n") for line in open(path, "rb")]
    if len(lines) != 25 or any(len(line) != 80 for line in lines):
        fail(f"{path}: not 25 lines of 80 characters")
    return lines


def read_screenshot(path):
    """The pixels of a screenshot PNG, once its form is checked."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{path}: not a PNG")
    chunks = {}
    at = 8
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunks.setdefault(kind, data[at + 8:at + 8 + length])
        at += 12 + length
    width, height, depth, colour_type = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    if (width, height, depth, colour_type) != (WIDTH, HEIGHT, 8, 3):
        fail(f"{path}: {width}x{height}, depth {depth}, colour type {colour_type}; "
             "not a 640x350 indexed PNG")
    palette = chunks.get(b"PLTE", b"")
    if [tuple(palette[i:i + 3]) for i in range(0, len(palette), 3)] != RGB:
        fail(f"{path}: the palette is not the 16 colours")
    w, h, pixels = read_rgb(path)
    return pixels


def check_shot_title(png_path, font_path, title_path):
    pixels = read_screenshot(png_path)
    want = text_picture(read_title(title_path), read_font(font_path))
    bad = sum(1 for a, b in zip(pixels, want) if a != b)
    if bad:
        fail(f"{png_path}: {bad} pixels differ from the title page drawn in the font")
    print(f"screenshot {png_path}: indexed, 16 colours, the title page exactly")


def check_shot_window(png_path, shot_path):
    pixels = read_screenshot(png_path)
    w, h, shot = read_rgb(shot_path)
    scaling = Scaling(w, h)
    compare(shot, w, scaling, pixels, range(scaling.pw), range(scaling.ph), "window")
    print(f"screenshot {png_path}: indexed, 16 colours, what the window shows exactly")


def close_window(window):
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):  # XEvent is 24 longs
        _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(None)
    if not display:
        fail("cannot open the display")
    event = Event()
    event.message.type = 33  # ClientMessage
    event.message.window = window
    event.message.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.message.format = 32
    event.message.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.message.data[1] = 0  # CurrentTime
    if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
        fail("XSendEvent failed")
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "title":
        check_title(*sys.argv[2:5])
    elif len(sys.argv) in (3, 4) and sys.argv[1] == "scene":
        check_scene(*sys.argv[2:4])
    elif len(sys.argv) == 3 and sys.argv[1] == "close":
        close_window(int(sys.argv[2]))
    elif len(sys.argv) == 5 and sys.argv[1] == "shot-title":
        check_shot_title(*sys.argv[2:5])
    elif len(sys.argv) == 4 and sys.argv[1] == "shot-window":
        check_shot_window(*sys.argv[2:4])
    else:
        fail("usage: title SHOT FONT_CPP [TITLE_TXT] | scene SHOT [REF_PNG] | close WINDOW | "
             "shot-title PNG FONT_CPP TITLE_TXT | shot-window PNG SHOT")


if __name__ == "__main__":
    main()
