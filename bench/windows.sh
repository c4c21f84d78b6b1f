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
# Of the program (1) and of Wine's server (2).
for i in 1 2; do
  cpu_percent "title_cpu$i" "${title[i]}" "${title[i + 3]}" $((title[3] - title[0])) "the title page"
  cpu_percent "anim_cpu$i" "${anim[i]}" "${anim[i + 3]}" $((anim[3] - anim[0])) "the candle burning"
done

# shellcheck disable=SC2154 # the figures cpu_percent set
python3 - "$log" "$t0" "$first" "${anim[0]}" "${anim[3]}" "$title_cpu1" "$title_cpu2" \
  "$anim_cpu1" "$anim_cpu2" <<'PY'
import sys

log, t0, first, a0, a1 = sys.argv[1], *map(int, sys.argv[2:6])
title = {1: float(sys.argv[6]), 2: float(sys.argv[7])}
anim = {1: float(sys.argv[8]), 2: float(sys.argv[9])}
pages = [int(line.split()[1]) for line in open(log) if line.startswith("page ")]
pages = [t for t in pages if a0 <= t <= a1]
intervals = [(b - a) / 1e6 for a, b in zip(pages, pages[1:])]
tick_ms = 54.92549321979919
mean = sum(intervals) / len(intervals)
deviations = sorted(abs(i - tick_ms) for i in intervals)
p99 = deviations[min(len(deviations) - 1, int(len(deviations) * 0.99))]

start_ms = (first - t0) / 1e6
results = [
    (f"start to first title page: {start_ms:.0f} ms (Wine's start included)", "under 1500 ms",
     start_ms < 1500),
    (f"processor on the title page: {title[1]:.3f}% of one core "
     f"(Wine's server {title[2]:.3f}%)", "at most 0.5%", title[1] <= 0.5),
    (f"processor while the candle burns: {anim[1]:.2f}% of one core "
     f"(Wine's server {anim[2]:.2f}%)", "at most 3%", anim[1] <= 3),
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
