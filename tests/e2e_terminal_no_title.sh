#!/usr/bin/env bash
# --no-title in a real terminal (tmux, 160 x 50 cells, 24-bit colour): the
# title page never shows, and the candle burns at once: with the program held
# still, every cell over a part of the page of one colour shows the colour of
# the recorder's frame of that moment (a run whose Space came at tick 0).
# Usage: e2e_terminal_no_title.sh FLACKERSHOW FLACKERSHOW_RECORD PANE_TOOL
# Exit 77 (skipped) without tmux or python3.
set -euo pipefail

program=$1
recorder=$2
pane_tool=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/lib.sh
source "$here/lib.sh" e2e_terminal_no_title
need tmux python3 convert identify

work=$(mktemp -d)
tm() { env -u DISPLAY -u WAYLAND_DISPLAY tmux -S "$work/tmux.socket" -f /dev/null "$@"; }
cleanup() {
  tm kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$recorder" --frames 1-300 --out "$work/ref" >/dev/null || fail "flackershow-record failed"
log=$work/frames.log
tm new-session -d -s run -x 160 -y 50 \
  "env -u DISPLAY -u WAYLAND_DISPLAY COLORTERM=truecolor FLACKERSHOW_FRAME_LOG=$(printf %q "$log") \
     $(printf %q "$program") --terminal --no-title; exec sleep 600"
for _ in $(seq 200); do
  [[ -f $log ]] && (($(grep -c '^page' "$log" || true) >= 12)) && break
  if tm capture-pane -p -t run | grep -q 'FLACKERSHOW'; then fail "the title page was shown"; fi
  sleep 0.05
done
(($(grep -c '^page' "$log" || true) >= 12)) || fail "no candle within 10 s"
! grep -q '^text' "$log" || fail "the title page was presented"

pid=$(sed -n 's/^start [0-9]* pid \([0-9]*\).*/\1/p' "$log")
area=$(grep -o 'area [0-9]*x[0-9]*+[0-9]*+[0-9]*' "$log" | tail -1)
area=${area#area }
sleep 0.3
kill -STOP "$pid"
pages=$(grep -c '^page' "$log")
sleep 0.2
tm capture-pane -e -p -t run >"$work/pane"
kill -CONT "$pid"
found=$(python3 "$here/e2e_saver_check.py" cells "$pane_tool" "$work/pane" "$area" "$work/ref" \
  $((pages > 4 ? pages - 4 : 1)) "$pages") || fail "the terminal does not show the recorder's frame"
read -r frame cells <<<"$found"
kill -TERM "$pid"
echo "e2e_terminal_no_title: no title page; frame $frame in $area cells ($cells of one colour" \
  "checked) after $pages pictures"
echo "e2e_terminal_no_title: passed"
