#!/usr/bin/env bash
# The window driven as a person would, under Xvfb: the title page stands at its
# cells, Space starts the candle, the scene's static parts are exact and a flame
# burns, Esc ends the run with status 0 at once; closing the window, SIGTERM
# and SIGINT end it with status 0 too.
# Usage: e2e_window.sh FLACKERSHOW [FLACKERSHOW_RECORD]
# Exit status 77 (skipped) when Xvfb, xdotool, ImageMagick or python3 is missing.
set -euo pipefail

program=${1:?usage: e2e_window.sh FLACKERSHOW [FLACKERSHOW_RECORD]}
recorder=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
check="$here/e2e_window_check.py"
font="$here/../hosts/common/font_8x14.cpp"

for tool in Xvfb xdotool import convert identify python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "e2e_window: $tool is missing; skipped" >&2
    exit 77
  fi
done

source "$here/xvfb.sh" e2e_window

fail() {
  echo "e2e_window: FAIL: $*" >&2
  exit 1
}

# Waits up to $2 seconds until the frame log $1 has $3 lines of kind $4.
wait_log() {
  local deadline=$((SECONDS + $2))
  while ((SECONDS <= deadline)); do
    if [[ -f $1 ]] && (($(grep -c "^$4 " "$1" || true) >= $3)); then return 0; fi
    kill -0 "$app_pid" 2>/dev/null || fail "flackershow ended early"
    sleep 0.02
  done
  fail "no $3 '$4' presentations within $2 s"
}

# Starts flackershow and waits for its title page and window; sets app_pid, window.
# (A background job of a script starts with SIGINT ignored; env gives it back.)
start() {
  FLACKERSHOW_FRAME_LOG="$work/frames-$1.log" env --default-signal=INT "$program" \
    >"$work/out-$1.txt" 2>&1 &
  app_pid=$!
  wait_log "$work/frames-$1.log" 5 1 text
  window=$(timeout 5 xdotool search --sync --name '^flackershow$' | head -1) ||
    fail "no window named flackershow"
  xdotool mousemove --window "$window" 100 100 windowfocus "$window" 2>/dev/null || true
}

# Waits up to $1 seconds for the program to end; sets status.
wait_end() {
  local i
  for ((i = 0; i < $1 * 100; i++)); do
    if ! kill -0 "$app_pid" 2>/dev/null || [[ $(ps -o stat= -p "$app_pid") == Z* ]]; then
      status=0
      wait "$app_pid" || status=$?
      app_pid=""
      return 0
    fi
    sleep 0.01
  done
  fail "flackershow still runs $1 s later"
}

now_ms() { date +%s%3N; }

reference=""
title=""
if [[ -n $recorder && -x $recorder ]]; then
  "$recorder" --frames 30 --out "$work/ref" --title "$work/title.txt" >/dev/null ||
    fail "flackershow-record failed"
  reference="$work/ref/frame-000030.png"
  title="$work/title.txt"
else
  echo "e2e_window: no flackershow-record: the scene is checked for its flame only" >&2
fi

# 1. Title page, Space, the scene, Esc.
start run
name=$(xdotool getwindowname "$window")
[[ $name == flackershow ]] || fail "window title is '$name'"
eval "$(xdotool getwindowgeometry --shell "$window")"
[[ "${WIDTH}x${HEIGHT}" == 933x700 ]] || fail "window is ${WIDTH}x${HEIGHT}, not 933x700"
import -window "$window" "$work/title.png"
python3 "$check" title "$work/title.png" "$font" $title

xdotool key space
wait_log "$work/frames-run.log" 5 1 page
sleep 1
import -window "$window" "$work/scene.png"
python3 "$check" scene "$work/scene.png" $reference
pages=$(grep -c '^page ' "$work/frames-run.log")
((pages >= 15)) || fail "only $pages pages presented in the first second"

t0=$(now_ms)
xdotool key Escape
wait_end 2
elapsed=$(($(now_ms) - t0))
[[ $status == 0 ]] || fail "Esc: exit status $status: $(cat "$work/out-run.txt")"
# A tick or two, plus xdotool's start; sanitizer builds set a looser limit,
# since their leak check runs at the exit.
limit=${E2E_END_LIMIT_MS:-300}
((elapsed <= limit)) || fail "Esc: the program took $elapsed ms to end (limit $limit ms)"
echo "e2e_window: Esc ended the run in $elapsed ms with status 0"

# 2. Closing the window on the title page.
start close
t0=$(now_ms)
python3 "$check" close "$window"
wait_end 2
[[ $status == 0 ]] || fail "window close: exit status $status"
echo "e2e_window: closing the window ended the run in $(($(now_ms) - t0)) ms with status 0"

# 3. SIGTERM during the animation.
start term
xdotool key space
wait_log "$work/frames-term.log" 5 5 page
t0=$(now_ms)
kill -TERM "$app_pid"
wait_end 2
[[ $status == 0 ]] || fail "SIGTERM: exit status $status"
echo "e2e_window: SIGTERM ended the run in $(($(now_ms) - t0)) ms with status 0"
# 4. SIGINT (Ctrl+C) on the title page.
start int
t0=$(now_ms)
kill -INT "$app_pid"
wait_end 2
[[ $status == 0 ]] || fail "SIGINT: exit status $status"
echo "e2e_window: SIGINT ended the run in $(($(now_ms) - t0)) ms with status 0"
echo "e2e_window: passed"
