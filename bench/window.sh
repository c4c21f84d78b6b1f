#!/usr/bin/env bash
# Measures the window under Xvfb at its default size (933 x 700 on a
# 1920 x 1080 screen): the time from start to the first presented title page,
# the processor time on the title page and while the candle burns, and the
# intervals between presented frames over 30 s. Prints the figures with their
# targets; exits 1 if one is missed. Skipped (status 0) without Xvfb.
# Then the same processor figure for the native Wayland window on sway
# (bench/window_wayland.sh).
# Usage: bench/window.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
program="$build/flackershow"
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/../tests/lib.sh" window
skip_status=0
[[ -x $program ]] || fail "$program is not built"
need Xvfb xdotool python3

source "$(dirname "$0")/../tests/xvfb.sh" window

# Waits up to 5 s until log $1 has a line of kind $2.
wait_presented() {
  for _ in $(seq 500); do
    grep -q "^$2 " "$1" 2>/dev/null && return 0
    sleep 0.01
  done
  fail "no '$2' presented within 5 s"
}

# Ends the run: Esc during the animation, SIGTERM on the title page (where
# Esc does not count); a run that does not end in 2 s is killed.
stop() {
  if [[ $1 == esc ]]; then xdotool key Escape; else kill -TERM "$app_pid"; fi
  for _ in $(seq 200); do
    [[ $(ps -o stat= -p "$app_pid" 2>/dev/null) == Z* ]] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.01
  done
  kill -9 "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

# Start-up, five times: from just before exec to the first presented title page
# (the frame log's "text"), and of that the part before the window host began
# ("start": the process's own start and the option parsing).
starts=()
opens=()
for run in 1 2 3 4 5; do
  log="$work/start-$run.log"
  t0=$(date +%s%N)
  FLACKERSHOW_FRAME_LOG="$log" "$program" &
  app_pid=$!
  wait_presented "$log" text
  read -r event begun _ _ _ host < <(head -1 "$log")
  [[ $event == start && $host == window ]] || fail "the log begins: $(head -1 "$log")"
  t1=$(awk '$1 == "text" { print $2; exit }' "$log")
  starts+=($(((t1 - t0) / 1000)))
  opens+=($(((t1 - begun) / 1000)))
  stop term
done

# The title page for 10 s, then the candle for 30 s.
log="$work/frames.log"
FLACKERSHOW_FRAME_LOG="$log" "$program" &
app_pid=$!
wait_presented "$log" text
geometry=$(xdotool search --sync --name '^flackershow$' getwindowgeometry | awk '/Geometry/ { print $2 }')
sleep 1
title0=$(cpu_ns "$app_pid")
w0=$(date +%s%N)
sleep 10
title1=$(cpu_ns "$app_pid")
w1=$(date +%s%N)
xdotool key space
wait_presented "$log" page
sleep 2
anim0=$(cpu_ns "$app_pid")
a0=$(date +%s%N)
sleep 30
anim1=$(cpu_ns "$app_pid")
a1=$(date +%s%N)
stop esc
cpu_percent title_cpu "$title0" "$title1" $((w1 - w0)) "the title page"
cpu_percent anim_cpu "$anim0" "$anim1" $((a1 - a0)) "the candle burning"

status=0
# shellcheck disable=SC2154 # the figures cpu_percent set
python3 - "$log" "$a0" "$a1" "$title_cpu" "$anim_cpu" "$geometry" \
  "${opens[*]}" "${starts[@]}" <<'PY' || status=$?
import statistics
import sys

log, a0, a1, title_cpu, anim_cpu, geometry, opens, *starts = sys.argv[1:]
a0, a1 = int(a0), int(a1)
pages = [int(line.split()[1]) for line in open(log) if line.startswith("page ")]
pages = [t for t in pages if a0 <= t <= a1]
intervals = [(b - a) / 1e6 for a, b in zip(pages, pages[1:])]
tick_ms = 54.92549321979919
mean = statistics.mean(intervals)
deviations = sorted(abs(i - tick_ms) for i in intervals)
p99 = deviations[min(len(deviations) - 1, int(len(deviations) * 0.99))]
title_cpu, anim_cpu = float(title_cpu), float(anim_cpu)
start_ms = statistics.median(int(s) for s in starts) / 1000
open_ms = statistics.median(int(s) for s in opens.split()) / 1000
results = [
    (f"start to first title page: {start_ms:.1f} ms (median of {len(starts)}; "
     f"{open_ms:.1f} ms of it from the window host's start)", "under 150 ms", start_ms < 150),
    (f"processor on the title page: {title_cpu:.3f}% of one core", "at most 0.5%",
     title_cpu <= 0.5),
    (f"processor while the candle burns: {anim_cpu:.2f}% of one core", "at most 3%",
     anim_cpu <= 3),
    (f"mean frame interval: {mean:.3f} ms over {len(intervals)} frames "
     f"({100 * (mean - tick_ms) / tick_ms:+.3f}%)", "within 0.5% of 54.925 ms",
     abs(mean - tick_ms) <= 0.005 * tick_ms),
    (f"frame interval deviation: p99 {p99:.2f} ms, largest {deviations[-1]:.2f} ms",
     "p99 under 5 ms", p99 < 5),
]
print(f"window {geometry} under Xvfb:")
for text, target, ok in results:
    print(f"  {text}   (target {target}){'' if ok else '   MISSED'}")
sys.exit(0 if all(ok for _, _, ok in results) else 1)
PY
"$(dirname "$0")/window_wayland.sh" "$program" || status=1
exit $status
