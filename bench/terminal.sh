#!/usr/bin/env bash
# The terminal host's figures, in tmux at 160 x 50 cells in symbol mode:
#   start to title page   from the exec of the program to the title written
#                         (median and worst of several starts; goal < 50 ms)
#   CPU while animating   of the program's process, in % of one core (goal <= 3)
#   bytes per frame       written per presented page after the first
#                         (average and worst; goal <= 16 KB average)
# Usage: bench/terminal.sh [BUILD_DIR|PROGRAM] [SECONDS]   (default build, 20)
set -euo pipefail

program=${1:-build}
[[ -d $program ]] && program=$program/flackershow
seconds=${2:-20}
[[ -x $program ]] || { echo "no program at $program (build first)" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")

work=$(mktemp -d)
tm() { env -u DISPLAY -u WAYLAND_DISPLAY tmux -S "$work/tmux.socket" -f /dev/null "$@"; }
cleanup() {
  tm kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || { echo "timed out: $*" >&2; return 1; }
    sleep 0.02
  done
}
has_line() { grep -q "^$2" "$work/$1.stats" 2>/dev/null; }

# start NAME ENV...: the program in its own session, the time of its start
# (just before the exec) in NAME.start.
start() {
  local name=$1
  shift
  tm new-session -d -s "$name" -x 160 -y 50 \
    "date +%s%N >$work/$name.start; exec env $* FLACKERSHOW_TERM_STATS=$work/$name.stats $program"
}

stop() {
  tm send-keys -t "$1" Escape
  tm kill-session -t "$1" 2>/dev/null || true
}

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

echo "terminal host, tmux 160 x 50, $(tmux -V)"

# Start to title page.
times=()
for i in 1 2 3 4 5 6 7; do
  start "t$i"
  wait_for 10 has_line "t$i" title
  times+=($((($(sed -n 's/^title //p' "$work/t$i.stats") - $(<"$work/t$i.start")) / 1000)))
  stop "t$i"
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
awk -v median="${sorted[3]}" -v worst="${sorted[6]}" \
  'BEGIN { printf "start to title page: median %.1f ms, worst %.1f ms of 7 (goal < 50)\n", median / 1000, worst / 1000 }'

# Animation: CPU and bytes per frame.
hz=$(getconf CLK_TCK)
for colours in truecolor 256; do
  env=""
  [[ $colours == truecolor ]] && env="COLORTERM=truecolor"
  name="anim$colours"
  start "$name" $env
  wait_for 10 has_line "$name" title
  pid=$(sed -n 's/^pid //p' "$work/$name.stats")
  tm send-keys -t "$name" Space
  sleep 2 # past the set-up
  frames_before=$(grep -c '^frame' "$work/$name.stats")
  ticks_before=$(cpu_ticks "$pid")
  sleep "$seconds"
  ticks_after=$(cpu_ticks "$pid")
  mode=$(sed -n 's/^mode \(symbols [a-z0-9]*\).*/\1/p' "$work/$name.stats" | head -1)
  awk -v skip="$frames_before" -v ticks=$((ticks_after - ticks_before)) -v hz="$hz" \
    -v secs="$seconds" -v mode="$mode" '
    /^frame/ {
      n++
      if (n == 1) next # the first picture is drawn whole
      all += $2; if ($2 > worst) worst = $2; count++
      if (n > skip) window++
    }
    END {
      printf "%s: CPU %.2f%% of one core over %d s (goal <= 3), %.1f frames/s\n",
             mode, 100 * ticks / hz / secs, secs, window / secs
      printf "%s: bytes per frame after the first: average %.0f, worst %d, over %d frames (goal <= 16384)\n",
             mode, all / count, worst, count
    }' "$work/$name.stats"
  stop "$name"
done
