#!/usr/bin/env bash
# The window driven as a person would, under Xvfb: the title page stands at its
# cells, Space starts the candle, the scene's static parts are exact and a flame
# burns, Esc ends the run with status 0 at once. (How else a run ends:
# e2e_window_ends.sh; the window's own keys: e2e_window_keys.sh.)
# Usage: e2e_window.sh FLACKERSHOW [FLACKERSHOW_RECORD]
# Exit status 77 (skipped) when Xvfb, xdotool, ImageMagick or python3 is missing.
set -euo pipefail

program=${1:?usage: e2e_window.sh FLACKERSHOW [FLACKERSHOW_RECORD]}
recorder=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
check="$here/e2e_window_check.py"
font="$here/../picture/font_8x14.cpp"

# shellcheck source=tests/lib.sh
source "$here/lib.sh" e2e_window
need Xvfb xdotool import convert identify python3

source "$here/xvfb.sh" e2e_window
source "$here/e2e_window_lib.sh"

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

# Title page, Space, the scene, Esc.
start run
grep -q "^start [0-9]* pid $app_pid host window$" "$log" ||
  fail "the frame log does not start with the window's start line: $(head -1 "$log")"
name=$(xdotool getwindowname "$window")
[[ $name == flackershow ]] || fail "window title is '$name'"
eval "$(xdotool getwindowgeometry --shell "$window")"
[[ "${WIDTH}x${HEIGHT}" == 933x700 ]] || fail "window is ${WIDTH}x${HEIGHT}, not 933x700"
import -window "$window" "$work/title.png"
python3 "$check" title "$work/title.png" "$font" ${title:+"$title"}

xdotool key space
wait_log "$log" 5 1 page
sleep 1
import -window "$window" "$work/scene.png"
python3 "$check" scene "$work/scene.png" ${reference:+"$reference"}
pages=$(log_count "$log" page)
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

echo "e2e_window: passed"
