#!/usr/bin/env python3
"""The bytes the terminal host writes per frame, as a terminal receives them.

Runs the program on a pseudo-terminal of the given size (cells and pixels)
with a clean environment naming the terminal, plays the terminal: answers the
query for synchronized output, so that every presented frame arrives between
the marks that begin and end an update, and records what arrives. Space after
the title page; after SECONDS of animation, Esc.

  terminal_bytes.py PROGRAM SECONDS COLUMNS ROWS XPIXELS YPIXELS VAR=VALUE...

Prints one line: first=BYTES frames=N mean=BYTES max=BYTES at=FRAME
cpu=PERCENT status=STATUS, where first is the first frame after Space (drawn
whole; the page is black then), mean and max are over the frames after it,
and at is the frame (1-based) that sent the most.
"""
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time

BEGIN = b"\x1b[?2026h"
END = b"\x1b[?2026l"
QUERY = b"\x1b[?2026$p"
ANSWER = b"\x1b[?2026;2$y"


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except OSError:
        return 0.0


def main():
    program, seconds = sys.argv[1], float(sys.argv[2])
    columns, rows, xpixels, ypixels = map(int, sys.argv[3:7])
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.environ.get("HOME", "/")}
    env.update(v.split("=", 1) for v in sys.argv[7:])

    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(1, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, xpixels, ypixels))
        os.execve(program, [program], env)

    received = bytearray()
    frames = []  # the size of every update after Space
    started = None  # when Space went
    cpu_start = 0.0
    answered = False
    ended_at = None
    status = None
    deadline = time.monotonic() + seconds + 30
    scan = 0
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                chunk = os.read(master, 1 << 16)
            except OSError:
                chunk = b""
            if not chunk:
                break
            received += chunk
        if not answered and QUERY in received:
            os.write(master, ANSWER)
            answered = True
        if started is None and b"FLACKERSHOW" in received:
            started = time.monotonic()
            cpu_start = cpu_seconds(pid)
            del received[:]
            os.write(master, b" ")
        # Cut out the complete updates.
        while started is not None:
            begin = received.find(BEGIN, scan)
            end = received.find(END, begin + 1) if begin >= 0 else -1
            if begin < 0 or end < 0:
                break
            frames.append(end + len(END) - begin)
            scan = end + len(END)
        if scan > 1 << 20:
            del received[:scan]
            scan = 0
        if started is not None and ended_at is None and time.monotonic() - started > seconds:
            ended_at = time.monotonic()
            cpu = cpu_seconds(pid) - cpu_start
            os.write(master, b"\x1b")
        done, raw = os.waitpid(pid, os.WNOHANG)
        if done:
            status = os.waitstatus_to_exitcode(raw)
            break
    for _ in range(100):  # the terminal closed: the program is ending
        if status is not None:
            break
        done, raw = os.waitpid(pid, os.WNOHANG)
        if done:
            status = os.waitstatus_to_exitcode(raw)
        else:
            time.sleep(0.05)
    if status is None:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        status = "killed"
    if started is None or ended_at is None or len(frames) < 2:
        print(f"no animation (status {status}, {len(frames)} frames)")
        return 1
    later = frames[1:]
    print(f"first={frames[0]} frames={len(later)} mean={sum(later) / len(later):.0f} "
          f"max={max(later)} at={2 + later.index(max(later))} "
          f"cpu={100 * cpu / (ended_at - started):.2f} status={status}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
