#!/usr/bin/env bash
# The program in a real terminal: tmux at 160 x 50 cells, no display in the
# environment, driven as a person would.
#   e2e_terminal.sh PROGRAM PANE_TOOL
# PANE_TOOL reads the colours of a capture (tests/terminal_pane.cpp).
# Run 1 (the colours tmux's TERM stands for): the title lines at their rows and
# columns of the 80 x 25 screen standing in the middle of the terminal; Space;
# the candle's red body and yellow foot where they belong; Esc ends with
# status 0, back on the primary screen with the cursor shown.
# Run 2 (24-bit colour): the same picture; SIGTERM ends it with status 143.
# Then SIGINT and SIGHUP end a run with 128 + the signal's number, and SIGSEGV,
# SIGQUIT and SIGUSR1 kill it with the terminal handed back. On the way, a
# terminal too small says so. Under a shell, Ctrl-Z suspends and fg resumes,
# Ctrl-C ends with 130. The host's frame log (FLACKERSHOW_FRAME_LOG)
# says where the pictures stand.
# Exit 77 (skipped) without tmux.
set -euo pipefail

program=$1
pane_tool=$2
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh" e2e_terminal
need tmux

work=$(mktemp -d)
tm() { env -u DISPLAY -u WAYLAND_DISPLAY tmux -S "$work/tmux.socket" -f "$work/tmux.conf" "$@"; }
cleanup() {
  tm kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
touch "$work/tmux.conf"

keep_going=1

# start NAME ENV...: the program in a new session; its exit status goes to
# NAME.status, and the pane stays, showing what the program left behind.
start() {
  local name=$1
  shift
  tm new-session -d -s "$name" -x 160 -y 50 \
    "env -u DISPLAY -u WAYLAND_DISPLAY $* FLACKERSHOW_FRAME_LOG=$(printf %q "$work/$name.log") \
       $(printf %q "$program"); echo \$? >$(printf %q "$work/$name.status"); exec sleep 600"
}

pane() { tm capture-pane -p -t "$1"; }
field() { tm display-message -p -t "$1" "$2"; }
pid_of() { sed -n 's/^start [0-9]* pid \([0-9]*\).*/\1/p' "$work/$1.log"; }
# 160 x 50 cells: the 80 x 25 text screen starts at row 13, column 41 (1-based).
title_row=13 title_column=41
title_shown() { pane "$1" | sed -n "${title_row}p" | grep -q '> FLACKERSHOW <'; }
frames_shown() { [[ $(grep -c '^page' "$work/$1.log" 2>/dev/null) -ge 20 ]]; }
ended() { [[ -s $work/$1.status ]]; }

# at TEXT ROW COLUMN LENGTH: the characters at that row and column of the text
# screen (1-based), as the pane shows them.
at() { sed -n "$(($2 + title_row - 1))p" <<<"$1" | cut -c"$(($3 + title_column - 1))-$(($3 + title_column + $4 - 2))"; }

check_title() {
  local name=$1 text
  wait_for 10 title_shown "$name" || { fail "$name: no title page"; pane "$name"; return; }
  grep -q '^mode .* text 80x25+40+12$' "$work/$name.log" || fail "$name: the log puts the text elsewhere"
  text=$(pane "$name")
  [[ $(at "$text" 1 33 15) == "> FLACKERSHOW <" ]] || fail "$name: title not at row 1, column 33"
  [[ $(at "$text" 13 27 28) == "Press <Space> to start demo!" ]] ||
    fail "$name: prompt not at row 13, column 27"
  [[ $(at "$text" 24 13 56) == "<Space>=Kerze brennt schneller ab   <ESC>=Demo abbrechen" ]] ||
    fail "$name: help line not at row 24, column 13"
  [[ -z $(sed -n '1,12p' <<<"$text" | tr -d ' ') ]] || fail "$name: text above the title screen"
  [[ -z $(sed -n "${title_row},\$p" <<<"$text" | cut -c1-40 | tr -d ' ') ]] ||
    fail "$name: text left of the title screen"
}

# The cell showing page pixel (x, y), from the area the host reports.
cell_of() {
  local area
  area=$(grep -o 'area [0-9]*x[0-9]*+[0-9]*+[0-9]*' "$work/$1.log" | tail -1)
  [[ $area =~ area\ ([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+) ]] || return 1
  echo "$((BASH_REMATCH[4] + $3 * BASH_REMATCH[2] / 350)) $((BASH_REMATCH[3] + $2 * BASH_REMATCH[1] / 640))"
}

# colours_at NAME X Y: "SOLID FG BG" of the cell of NAME's capture that shows
# the page's pixel X, Y.
colours_at() {
  local cell
  read -ra cell < <(cell_of "$1" "$2" "$3")
  "$pane_tool" "$work/$1.pane" "${cell[@]}"
}

check_candle() {
  local name=$1 body foot_fg foot_bg above left
  wait_for 10 frames_shown "$name" || { fail "$name: the animation does not run"; return; }
  tm capture-pane -e -p -t "$name" >"$work/$name.pane"
  # "SOLID FG BG" per cell, EGA colour numbers: 4 red, 14 yellow, 0 black.
  read -r body _ _ < <(colours_at "$name" 320 175)
  read -r _ foot_fg foot_bg < <(colours_at "$name" 320 338)
  read -r above _ _ < <(colours_at "$name" 320 20)
  read -r left _ _ < <(colours_at "$name" 150 175)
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
echo "run 1: $(grep -o 'pictures [a-z]* colours [a-z0-9]*' "$work/esc.log" | head -1)"
tm send-keys -t esc Escape
check_ended esc

start term COLORTERM=truecolor
check_title term
tm send-keys -t term Space
check_candle term
grep -q '^mode .*pictures symbols colours truecolor' "$work/term.log" || fail "term: not in 24-bit symbols"
kill -TERM "$(pid_of term)"
check_ended term 143

# Other ways out: SIGINT and SIGHUP end the run with 128 + their number; a
# crash signal and the other signals that end a process hand the terminal
# back before the process dies by them (the shell reports 128 + the number).
for signal in INT HUP SEGV QUIT USR1; do
  name="sig$signal"
  start "$name"
  check_title "$name"
  kill -"$signal" "$(pid_of "$name")"
  check_ended "$name" $((128 + $(kill -l "$signal")))
done

# Under a shell with job control: Ctrl-Z stops the program with the terminal
# handed back, fg takes it over again and draws the picture anew; Ctrl-C ends
# it with status 130.
stopped() { [[ $(awk '{ print $3 }' "/proc/$(pid_of "$1")/stat" 2>/dev/null) == T ]]; }
alternate() { [[ $(field "$1" '#{alternate_on}') == "$2" ]]; }
pages() { grep -c '^page' "$work/$1.log"; }
more_pages() { (($(pages "$1") > $2)); }
tm new-session -d -s job -x 160 -y 50 "env -u DISPLAY -u WAYLAND_DISPLAY PS1='$ ' bash --norc --noprofile -i"
# One job of a shell that outlives the Ctrl-C and writes the status (bash
# itself would write the 148 of the stop).
tm send-keys -t job "sh -c 'trap : INT; FLACKERSHOW_FRAME_LOG=\$0 \$1; echo \$? >\$2' $(printf %q "$work/job.log") $(printf %q "$program") $(printf %q "$work/job.status")" Enter
check_title job
tm send-keys -t job Space
wait_for 10 frames_shown job || fail "job: no frames"
tm send-keys -t job C-z
wait_for 10 stopped job || fail "job: Ctrl-Z did not stop the program"
wait_for 10 alternate job 0 || fail "job: stopped, but the terminal was not handed back"
before=$(pages job)
sleep 0.5
(($(pages job) == before)) || fail "job: drawing on while stopped"
tm send-keys -t job fg Enter
wait_for 10 more_pages job "$before" || fail "job: nothing drawn after fg"
wait_for 10 alternate job 1 || fail "job: fg did not take the terminal over again"
tm send-keys -t job C-c
wait_for 10 ended job || fail "job: Ctrl-C did not end the program"
[[ $(cat "$work/job.status" 2>/dev/null) == 130 ]] || fail "job: Ctrl-C gave status $(cat "$work/job.status" 2>/dev/null), not 130"
wait_for 10 alternate job 0 || fail "job: Ctrl-C left the alternate screen on"

finish_checks "all checks passed"
