#!/usr/bin/env bash
# The program in a real terminal: tmux at 160 x 50 cells, no display in the
# environment, driven as a person would.
#   e2e_terminal.sh PROGRAM PANE_TOOL
# PANE_TOOL reads the colours of a capture (tests/terminal_pane.cpp).
# Run 1 (the colours tmux's TERM stands for): the title lines at their rows and
# columns; Space; the candle's red body and yellow foot where they belong;
# Esc ends with status 0, back on the primary screen with the cursor shown.
# Run 2 (24-bit colour): the same picture; SIGTERM ends it the same way.
# Then SIGINT and SIGHUP end a run as SIGTERM does, and SIGSEGV kills it with
# the terminal handed back. On the way, a terminal too small says so.
# Exit 77 (skipped) without tmux.
set -euo pipefail

program=$1
pane_tool=$2
if ! command -v tmux >/dev/null; then
  echo "tmux is not installed: skipped"
  exit 77
fi

work=$(mktemp -d)
tm() { env -u DISPLAY -u WAYLAND_DISPLAY tmux -S "$work/tmux.socket" -f "$work/tmux.conf" "$@"; }
cleanup() {
  tm kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
touch "$work/tmux.conf"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# wait_for SECONDS COMMAND...: until the command succeeds, or false.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# start NAME ENV...: the program in a new session; its exit status goes to
# NAME.status, and the pane stays, showing what the program left behind.
start() {
  local name=$1
  shift
  tm new-session -d -s "$name" -x 160 -y 50 \
    "env -u DISPLAY -u WAYLAND_DISPLAY $* FLACKERSHOW_TERM_STATS=$(printf %q "$work/$name.stats") \
       $(printf %q "$program"); echo \$? >$(printf %q "$work/$name.status"); exec sleep 600"
}

pane() { tm capture-pane -p -t "$1"; }
field() { tm display-message -p -t "$1" "$2"; }
title_shown() { pane "$1" | head -1 | grep -q '> FLACKERSHOW <'; }
frames_shown() { [[ $(grep -c '^frame' "$work/$1.stats" 2>/dev/null) -ge 20 ]]; }
ended() { [[ -s $work/$1.status ]]; }

check_title() {
  local name=$1 text
  wait_for 10 title_shown "$name" || { fail "$name: no title page"; pane "$name"; return; }
  text=$(pane "$name")
  [[ $(sed -n 1p <<<"$text" | cut -c33-47) == "> FLACKERSHOW <" ]] || fail "$name: title not at row 1, column 33"
  [[ $(sed -n 13p <<<"$text" | cut -c27-54) == "Press <Space> to start demo!" ]] ||
    fail "$name: prompt not at row 13, column 27"
  [[ $(sed -n 24p <<<"$text" | cut -c13-68) == "<Space>=Kerze brennt schneller ab   <ESC>=Demo abbrechen" ]] ||
    fail "$name: help line not at row 24, column 13"
}

# The cell showing page pixel (x, y), from the area the host reports.
cell_of() {
  local area
  area=$(grep -o 'area [0-9]*x[0-9]*+[0-9]*+[0-9]*' "$work/$1.stats" | tail -1)
  [[ $area =~ area\ ([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+) ]] || return 1
  echo "$((BASH_REMATCH[4] + $3 * BASH_REMATCH[2] / 350)) $((BASH_REMATCH[3] + $2 * BASH_REMATCH[1] / 640))"
}

check_candle() {
  local name=$1 body foot above left
  wait_for 10 frames_shown "$name" || { fail "$name: the animation does not run"; return; }
  tm capture-pane -e -p -t "$name" >"$work/$name.pane"
  # "SOLID FG BG" per cell, EGA colour numbers: 4 red, 14 yellow, 0 black.
  read -r body _ _ < <("$pane_tool" "$work/$name.pane" $(cell_of "$name" 320 175))
  read -r _ foot_fg foot_bg < <("$pane_tool" "$work/$name.pane" $(cell_of "$name" 320 338))
  read -r above _ _ < <("$pane_tool" "$work/$name.pane" $(cell_of "$name" 320 20))
  read -r left _ _ < <("$pane_tool" "$work/$name.pane" $(cell_of "$name" 150 175))
  [[ $body == 4 ]] || fail "$name: the body's middle shows colour $body, not red"
  [[ $foot_fg == 14 || $foot_bg == 14 ]] || fail "$name: the foot shows $foot_fg/$foot_bg, not yellow"
  [[ $above != 4 ]] || fail "$name: red above the candle"
  [[ $left == 0 ]] || fail "$name: left of the candle shows colour $left, not black"
}

# check_ended NAME [STATUS]: the program has ended with STATUS (default 0)
# and left the terminal as it found it.
check_ended() {
  local name=$1 status=${2:-0}
  wait_for 10 ended "$name" || { fail "$name: still running"; return; }
  [[ $(<"$work/$name.status") == "$status" ]] || fail "$name: exit status $(<"$work/$name.status")"
  [[ $(field "$name" '#{alternate_on}') == 0 ]] || fail "$name: left on the alternate screen"
  [[ $(field "$name" '#{cursor_flag}') == 1 ]] || fail "$name: cursor left hidden"
}

too_small_shown() { pane "$1" | head -1 | grep -q 'flackershow needs 80 x 25; this terminal is 60 x 20'; }

start esc
check_title esc
# Too small: one line says so; large enough again: the title is back.
tm resize-window -t esc -x 60 -y 20
wait_for 10 too_small_shown esc || fail "esc: no word of the size needed at 60 x 20"
tm resize-window -t esc -x 160 -y 50
check_title esc
tm send-keys -t esc Space
check_candle esc
echo "run 1: $(grep -o '^mode [a-z0-9 ]*' "$work/esc.stats" | head -1)"
tm send-keys -t esc Escape
check_ended esc

start term COLORTERM=truecolor
check_title term
tm send-keys -t term Space
check_candle term
grep -q '^mode symbols truecolor' "$work/term.stats" || fail "term: not in 24-bit symbols"
kill -TERM "$(sed -n 's/^pid //p' "$work/term.stats")"
check_ended term

# Other ways out: SIGINT and SIGHUP end the run as SIGTERM does; a crash
# signal still hands the terminal back before the process dies by it.
for signal in INT HUP SEGV; do
  name="sig$signal"
  start "$name"
  check_title "$name"
  kill -"$signal" "$(sed -n 's/^pid //p' "$work/$name.stats")"
  if [[ $signal == SEGV ]]; then
    check_ended "$name" 139
  else
    check_ended "$name"
  fi
done

if ((failures)); then
  exit 1
fi
echo "terminal end-to-end: all checks passed"
