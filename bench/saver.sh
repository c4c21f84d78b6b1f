#!/usr/bin/env bash
# Measures the screensaver mode under Xvfb: `flackershow --root` in the root
# window of a 1920 x 1080 screen for SECONDS (default 60; 600 for the ten
# minutes a screensaver is left alone): the processor time while the candle
# burns, the resident memory every 10 s from the 10th second on, and the
# intervals between presented frames. Prints the figures with their targets;
# exits 1 if one is missed. Skipped (status 0) without Xvfb.
# Usage: bench/saver.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:-build}
seconds=${2:-60}
program="$build/flackershow"
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/../tests/lib.sh" saver
skip_status=0
[[ -x $program ]] || fail "$program is not built"
((seconds >= 20)) || fail "measure for 20 s at least"
need Xvfb python3

source "$(dirname "$0")/../tests/xvfb.sh" saver

rss_kb() { awk '/^VmRSS:/ { print $2 }' /proc/"$1"/status; }

log="$work/frames.log"
FLACKERSHOW_FRAME_LOG="$log" "$program" --root &
app_pid=$!
sleep 10
c0=$(cpu_ns "$app_pid")
a0=$(date +%s%N)
memory=("$(rss_kb "$app_pid")")
for ((i = 10; i < seconds; i += 10)); do
  sleep 10
  memory+=("$(rss_kb "$app_pid")")
done
c1=$(cpu_ns "$app_pid")
a1=$(date +%s%N)
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=""
cpu_percent cpu "$c0" "$c1" $((a1 - a0)) "--root while the candle burns"

# shellcheck disable=SC2154 # the figures cpu_percent set
python3 - "$log" "$a0" "$a1" "$cpu" "$status" "${memory[@]}" <<'PY'
import statistics
import sys

log, a0, a1, cpu, status, *memory = sys.argv[1:]
a0, a1 = int(a0), int(a1)
memory = [int(m) for m in memory]
pages = [int(line.split()[1]) for line in open(log) if line.startswith("page ")]
pages = [t for t in pages if a0 <= t <= a1]
intervals = [(b - a) / 1e6 for a, b in zip(pages, pages[1:])]
tick_ms = 54.92549321979919
mean = statistics.mean(intervals)
cpu = float(cpu)
growth = max(memory) - memory[0]
results = [
    (f"processor while the candle burns: {cpu:.2f}% of one core over {(a1 - a0) / 1e9:.0f} s",
     "at most 3%", cpu <= 3),
    (f"resident memory: {memory[0]} KB at 10 s, {memory[-1]} KB at the end, at most "
     f"{max(memory)} KB ({len(memory)} samples)", "no growth beyond 64 KB", growth <= 64),
    (f"mean frame interval: {mean:.3f} ms over {len(intervals)} frames", "within 0.5% of 54.925 ms",
     abs(mean - tick_ms) <= 0.005 * tick_ms),
    # The program ends by the signal itself once it has put the window back.
    (f"SIGTERM: status {status}", "143, ended by SIGTERM", status == "143"),
]
print("--root in the 1920 x 1080 root window under Xvfb:")
for text, target, ok in results:
    print(f"  {text}   (target {target}){'' if ok else '   MISSED'}")
sys.exit(0 if all(ok for _, _, ok in results) else 1)
PY
