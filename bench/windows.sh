#!/usr/bin/env bash
# Measures flackershow.exe under Wine in Xvfb (with openbox) at its default
# size: the time from start to the first presented title page, the processor
# time of the program and of Wine's server on the title page and while the
# candle burns, and the intervals between presented frames over 30 s. Prints
# the figures with their targets; exits 1 if one is missed. Skipped (status 0)
# without Wine, Xvfb, openbox or xdotool, or before make windows.
# Usage: bench/windows.sh [BUILD_WINDOWS_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$(realpath "${1:-$here/../build-windows}")/flackershow.exe
# shellcheck source=tests/lib.sh
source "$here/../tests/lib.sh" windows
skip_status=0
source "$here/../tests/wine.sh"
[[ -x $wine ]] || skip "no 64-bit Wine"
[[ -f $exe ]] || skip "no $exe (make windows)"
need Xvfb openbox xprop xdotool python3

source "$here/../tests/xvfb.sh" windows
source "$here/../tests/e2e_window_lib.sh"
new_wine_prefix
start_openbox

# Processor time of all of a process's threads so far, in nanoseconds.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ sum += $1 } END { printf "%d", sum }'; }

log="$work/frames.log"
t0=$(date +%s%N)
FLACKERSHOW_FRAME_LOG="$log" "$wine" "$exe" >"$work/out.txt" 2>&1 &
app_pid=$!
wait_log "$log" 10 1 text
first=$(awk '$1 == "text" { print $2; exit }' "$log")
window=$(xdotool search --sync --name '^flackershow$' | head -1)
server=$(pgrep -n -x wineserver64 || pgrep -n wineserver)
sleep 1
title=("$(date +%s%N)" "$(cpu_ns "$app_pid")" "$(cpu_ns "$server")")
sleep 10
title+=("$(date +%s%N)" "$(cpu_ns "$app_pid")" "$(cpu_ns "$server")")
xdotool windowfocus "$window" key space
wait_log "$log" 5 1 page
sleep 2
anim=("$(date +%s%N)" "$(cpu_ns "$app_pid")" "$(cpu_ns "$server")")
sleep 30
anim+=("$(date +%s%N)" "$(cpu_ns "$app_pid")" "$(cpu_ns "$server")")
xdotool key Escape
wait_end 5

python3 - "$log" "$t0" "$first" "${title[@]}" "${anim[@]}" <<'PY'
import sys

log, t0, first = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
title, anim = [int(v) for v in sys.argv[4:10]], [int(v) for v in sys.argv[10:16]]
pages = [int(line.split()[1]) for line in open(log) if line.startswith("page ")]
pages = [t for t in pages if anim[0] <= t <= anim[3]]
intervals = [(b - a) / 1e6 for a, b in zip(pages, pages[1:])]
tick_ms = 54.92549321979919
mean = sum(intervals) / len(intervals)
deviations = sorted(abs(i - tick_ms) for i in intervals)
p99 = deviations[min(len(deviations) - 1, int(len(deviations) * 0.99))]


def share(m, i):
    return 100 * (m[i + 3] - m[i]) / (m[3] - m[0])


start_ms = (first - t0) / 1e6
results = [
    (f"start to first title page: {start_ms:.0f} ms (Wine's start included)", "under 1500 ms",
     start_ms < 1500),
    (f"processor on the title page: {share(title, 1):.3f}% of one core "
     f"(Wine's server {share(title, 2):.3f}%)", "at most 0.5%", share(title, 1) <= 0.5),
    (f"processor while the candle burns: {share(anim, 1):.2f}% of one core "
     f"(Wine's server {share(anim, 2):.2f}%)", "at most 3%", share(anim, 1) <= 3),
    (f"mean frame interval: {mean:.3f} ms over {len(intervals)} frames "
     f"({100 * (mean - tick_ms) / tick_ms:+.3f}%)", "within 0.5% of 54.925 ms",
     abs(mean - tick_ms) <= 0.005 * tick_ms),
    (f"frame interval deviation: p99 {p99:.2f} ms, largest {deviations[-1]:.2f} ms",
     "p99 under 5 ms", p99 < 5),
]
print("flackershow.exe 933x700 under Wine in Xvfb:")
for text, target, ok in results:
    print(f"  {text}   (target {target}){'' if ok else '   MISSED'}")
sys.exit(0 if all(ok for _, _, ok in results) else 1)
PY
