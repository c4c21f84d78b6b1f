#!/usr/bin/env bash
# The terminal host's figures:
#   start to title page   in tmux at 160 x 50 cells, from the exec of the
#                         program to the title written (median and worst of
#                         several starts; goal < 50 ms)
#   CPU while animating   in tmux, symbol mode, of the program's process, in %
#                         of one core (goal <= 3), with the bytes per frame the
#                         host's frame log gives
#   bytes per frame       as a terminal receives them, on a pseudo-terminal of
#                         160 x 50 cells of 8 x 16 pixels (tmux drops images):
#                         symbols in 24-bit and 256 colours, sixels, kitty; the
#                         first frame after Space, then the mean and the most of
#                         every frame after it (goals: under 16 KB each, at
#                         most 1100 bytes on average)
#   bytes per frame in    the clients of tests/e2e_clients.sh (xterm, xterm
#   real terminals        as a VT340, mlterm, kitty, alacritty, foot, urxvt,
#                         st, konsole, xfce4-terminal, terminology, zutty,
#                         tmux in xterm and in mlterm, screen in xterm), each
#                         under its own X server or sway, 100 x 32 cells
#                         (foot: sway's whole output), five at a time: the
#                         mode chosen, the picture's match with the
#                         recorder's frames 1.5 s after Space and after
#                         SECONDS, the mean and the most bytes of a frame
#                         after the first over those SECONDS, and the
#                         program's CPU (its own process: kitty and alacritty
#                         burn a core of their own through software GL)
# Goal for the bytes: a mean of at most 1100 a frame after the first in every
# mode and client; the status is 1 where one is over it (or a check failed).
# Usage: bench/terminal.sh [BUILD_DIR|PROGRAM] [SECONDS]   (default build, 20;
# a candle's whole life, burning down and smoke, is 900)
# (the real terminals need the recorder beside the program: BUILD_DIR)
set -euo pipefail

program=${1:-build}
[[ -d $program ]] && program=$program/flackershow
seconds=${2:-20}
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/../tests/lib.sh" terminal
[[ -x $program ]] || fail "no program at $program (build first)"
have tmux || fail "tmux is not installed"
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")

work=$(mktemp -d)
tm() { env -u DISPLAY -u WAYLAND_DISPLAY tmux -S "$work/tmux.socket" -f /dev/null "$@"; }
cleanup() {
  tm kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

has_line() { grep -q "^$2" "$work/$1.log" 2>/dev/null; }

# start NAME ENV...: the program in its own session, the time of its start
# (just before the exec) in NAME.start.
start() {
  local name=$1
  shift
  tm new-session -d -s "$name" -x 160 -y 50 \
    "date +%s%N >$work/$name.start; exec env $* FLACKERSHOW_FRAME_LOG=$work/$name.log $program"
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
  wait_for 10 has_line "t$i" text || fail "t$i: no title page within 10 s"
  times+=($((($(awk '/^text/ { print $2; exit }' "$work/t$i.log") - $(<"$work/t$i.start")) / 1000)))
  stop "t$i"
done
mapfile -t sorted < <(printf '%s\n' "${times[@]}" | sort -n)
awk -v median="${sorted[3]}" -v worst="${sorted[6]}" \
  'BEGIN { printf "start to title page: median %.1f ms, worst %.1f ms of 7 (goal < 50)\n", median / 1000, worst / 1000 }'

# Animation: CPU and bytes per frame.
hz=$(getconf CLK_TCK)
for colours in truecolor 256; do
  env=""
  [[ $colours == truecolor ]] && env="COLORTERM=truecolor"
  name="anim$colours"
  start "$name" $env
  wait_for 10 has_line "$name" text || fail "$name: no title page within 10 s"
  pid=$(sed -n 's/^start [0-9]* pid \([0-9]*\).*/\1/p' "$work/$name.log")
  tm send-keys -t "$name" Space
  sleep 2 # past the set-up
  frames_before=$(grep -c '^page' "$work/$name.log")
  ticks_before=$(cpu_ticks "$pid")
  sleep "$seconds"
  ticks_after=$(cpu_ticks "$pid")
  mode=$(sed -n 's/^mode [0-9]* pictures \([a-z]*\) colours \([a-z0-9]*\).*/\1 \2/p' "$work/$name.log" | head -1)
  awk -v skip="$frames_before" -v ticks=$((ticks_after - ticks_before)) -v hz="$hz" \
    -v secs="$seconds" -v mode="$mode" '
    /^page/ {
      n++
      if (n == 1) next # the first picture is drawn whole
      all += $4; if ($4 > worst) worst = $4; count++
      if (n > skip) window++
    }
    END {
      printf "%s: CPU %.2f%% of one core over %d s (goal <= 3), %.1f frames/s\n",
             mode, 100 * ticks / hz / secs, secs, window / secs
      printf "%s: bytes per frame after the first: average %.0f, worst %d, over %d frames (goal <= 16384)\n",
             mode, all / count, worst, count
    }' "$work/$name.log"
  stop "$name"
done

# Bytes per frame in every mode, through a pseudo-terminal that records them,
# the modes side by side.
here=$(dirname "$0")
goal=1100
over=0
modes=("symbols truecolor:TERM=xterm-256color COLORTERM=truecolor" "symbols 256:TERM=tmux-256color"
  "sixels:TERM=foot" "kitty:TERM=xterm-kitty")
for i in "${!modes[@]}"; do
  read -ra mode_env <<<"${modes[$i]#*:}"
  "$here/terminal_bytes.py" "$program" "$seconds" 160 50 1280 800 LANG=C.UTF-8 "${mode_env[@]}" \
    >"$work/pty$i.out" &
done
wait
for i in "${!modes[@]}"; do
  mode=${modes[$i]}
  read -r first frames mean most at cpu status < <(sed 's/[a-z]*=//g' "$work/pty$i.out")
  printf '%s (pty): first frame %d bytes; after it mean %d, most %d (frame %d) over %d frames (goals: mean <= %d, most < 16384); CPU %s%%; status %s\n' \
    "${mode%%:*}" "$first" "$mean" "$most" "$at" "$frames" "$goal" "$cpu" "$status"
  ((mean <= goal)) || over=1
done

# The real terminals, when their clients and the recorder are there.
recorder=$(dirname "$program")/recorder/flackershow-record
if [[ -x $recorder ]]; then
  clients=(xterm xterm-vt340 mlterm kitty alacritty foot urxvt st konsole xfce4-terminal
    terminology zutty tmux-xterm tmux-mlterm screen-xterm)
  for client in "${clients[@]}"; do
    while (($(jobs -rp | wc -l) >= 5)); do wait -n || true; done
    BURN=$seconds "$here/../tests/e2e_clients.sh" "$program" "$recorder" "$client" \
      >"$work/client-$client.out" 2>&1 &
  done
  wait
  echo "real terminals over $seconds s: client, pictures, colours, % of the picture's samples as recorded at 1.5 s and after $seconds s, mean and most bytes a frame after the first (goal: mean <= $goal), our CPU in % of a core"
  for client in "${clients[@]}"; do
    line=$(grep -E "^$client [^:]*$" "$work/client-$client.out" | tail -1 || true)
    echo "${line:-$client: no figures}"
    read -r _ _ _ _ _ mean _ <<<"$line"
    [[ ${mean:--} == - ]] || ((mean <= goal)) || { echo "$client: mean over the goal"; over=1; }
    # What failed (the test reports it; a known fault says so).
    sed -n "s/^$client: /  /p" "$work/client-$client.out"
  done
fi
((over == 0))
