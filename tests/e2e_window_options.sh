#!/usr/bin/env bash
# flackershow's options, as tables: every command line and its errors without
# a display (status, what it prints); then, under Xvfb with a window manager,
# the window each option gives (its size, fullscreen and back with Alt+Enter,
# the note for a scale too big for the desktop), and --terminal choosing the
# terminal over a display.
# Usage: e2e_window_options.sh FLACKERSHOW
# The display part is skipped (with a note) when Xvfb, xdotool, xprop, openbox,
# tmux, ImageMagick or python3 is missing.
set -uo pipefail

program=${1:?usage: e2e_window_options.sh FLACKERSHOW}
here=$(cd "$(dirname "$0")" && pwd)
check="$here/e2e_window_check.py"
font="$here/../picture/font_8x14.cpp"
# shellcheck source=tests/lib.sh
source "$here/lib.sh" e2e_window_options
keep_going=1

# 1. Without a display, standard input and output not terminals.
scratch=$(mktemp -d)
no_display() {
  timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$program" "$@" \
    </dev/null >"$scratch/out" 2>"$scratch/err"
}

usage_line="(try --help)"
# arguments (| between them)    status  standard output (a pattern)  standard error (a pattern)
cases=(
  "--help|0|Usage: flackershow *|"
  "-h|0|Usage: flackershow *|"
  "--version|0|flackershow [0-9]*.[0-9]*.[0-9]* (window, terminal)|"
  "--bogus|2||flackershow: unknown option '--bogus' $usage_line"
  "-x|2||flackershow: unknown option '-x' $usage_line"
  "extra|2||flackershow: unknown argument 'extra' $usage_line"
  "--scale|2||flackershow: --scale needs a number from 1 to 8 $usage_line"
  "--scale=|2||flackershow: --scale needs a number from 1 to 8 $usage_line"
  "--scale 0|2||flackershow: --scale takes a number from 1 to 8, not '0' $usage_line"
  "--scale 9|2||flackershow: --scale takes a number from 1 to 8, not '9' $usage_line"
  "--scale -1|2||flackershow: --scale takes a number from 1 to 8, not '-1' $usage_line"
  "--scale 2.5|2||flackershow: --scale takes a number from 1 to 8, not '2.5' $usage_line"
  "--scale x|2||flackershow: --scale takes a number from 1 to 8, not 'x' $usage_line"
  "--window --terminal|2||flackershow: --window excludes --terminal $usage_line"
  "--terminal --window|2||flackershow: --*excludes --* $usage_line"
  "--terminal --scale 2|2||flackershow: --terminal excludes --scale $usage_line"
  "--terminal --fullscreen|2||flackershow: --terminal excludes --fullscreen $usage_line"
  "--window|1||flackershow: --window: no display (DISPLAY and WAYLAND_DISPLAY are not set)"
  "--window --fullscreen --scale 1|1||flackershow: --window: no display*"
  "--terminal|1||flackershow: --terminal: standard input and output are not a terminal"
  "|3||flackershow: no display*, and standard input and output are not a terminal; flackershow-record*"
  "--scale 2 --scale 3 --fullscreen|3||flackershow: no display*"
)
for row in "${cases[@]}"; do
  IFS='|' read -r args want out_pattern err_pattern <<<"$row"
  read -r -a argv <<<"$args"
  no_display "${argv[@]}"
  status=$?
  out=$(cat "$scratch/out")
  err=$(cat "$scratch/err")
  [[ $status == "$want" ]] || fail "'$args': status $status, not $want ($err)"
  # shellcheck disable=SC2053
  [[ $out == $out_pattern ]] || fail "'$args': printed '$out'"
  # shellcheck disable=SC2053
  [[ $err == $err_pattern && $(wc -l <"$scratch/err") -le 1 ]] || fail "'$args': said '$err'"
done
# Control characters of an argument are echoed escaped.
no_display $'\x1b[31mred'
[[ $(cat "$scratch/err") == "flackershow: unknown argument '\\x1b[31mred' $usage_line" ]] ||
  fail "an escape sequence was echoed as: $(cat -v "$scratch/err")"
# --help names every option and key and the exit statuses.
no_display --help
for word in --window --terminal --fullscreen '--scale N' --help --version Alt+Enter PrintScreen \
  Pause 'Exit status' '128 + N'; do
  grep -qF -- "$word" "$scratch/out" || fail "--help does not mention $word"
done
rm -rf "$scratch"
((failures == 0)) && echo "e2e_window_options: ${#cases[@]} command lines without a display as expected"

# 2. Under Xvfb, with a window manager for fullscreen.
for tool in Xvfb xdotool xprop openbox tmux import convert identify python3; do
  have "$tool" && continue
  echo "e2e_window_options: $tool is missing; the window's options are not tried" >&2
  exit $((failures > 0))
done
((failures == 0)) || exit 1
keep_going=0
set -e
source "$here/xvfb.sh" e2e_window_options
source "$here/e2e_window_lib.sh"
wm_pid=""
tmux_socket="e2e-window-options-$$"
finish() {
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
  if [[ -n $wm_pid ]]; then kill "$wm_pid" 2>/dev/null || true; fi
  cleanup
}
trap finish EXIT

start_openbox

size_of() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "${WIDTH}x${HEIGHT}"
}

# Waits up to 3 s for the window to be $1.
wait_size() {
  local i now
  for i in $(seq 150); do
    now=$(size_of)
    [[ $now == "$1" ]] && return 0
    sleep 0.02
  done
  fail "the window is $now, not $1"
}

scale_note="flackershow: --scale 3 (1400 x 1050) does not fit the desktop (1920 x 1080); using --scale 2 (933 x 700)"
# arguments (| between them)   size at start  size after Alt+Enter  standard error
cases=(
  "|933x700|1920x1080|"
  "--window|933x700|1920x1080|"
  "--scale 1|467x350|1920x1080|"
  "--scale 2|933x700|1920x1080|"
  "--scale 3|933x700|1920x1080|$scale_note"
  "--scale 8|933x700|1920x1080|flackershow: --scale 8 (3733 x 2800) does not fit*using --scale 2 (933 x 700)"
  "--fullscreen|1920x1080|933x700|"
  "--fullscreen --scale 1|1920x1080|467x350|"
)
n=0
for row in "${cases[@]}"; do
  IFS='|' read -r args first toggled err_pattern <<<"$row"
  read -r -a argv <<<"$args"
  n=$((n + 1))
  start "options-$n" "${argv[@]}"
  wait_size "$first"
  # The picture stands 4:3 in the middle, whatever the size.
  import -window "$window" "$work/shot-$n.png"
  python3 "$check" title "$work/shot-$n.png" "$font" >/dev/null || fail "'$args': the title page is not right"
  xdotool key alt+Return
  wait_size "$toggled"
  xdotool key Escape space Escape
  wait_end 3
  err=$(cat "$work/out-options-$n.txt")
  [[ $status == 0 ]] || fail "'$args': status $status: $err"
  # shellcheck disable=SC2053
  [[ $err == $err_pattern ]] || fail "'$args': said '$err'"
  echo "e2e_window_options: '$args': $first, Alt+Enter $toggled${err:+; $err}"
done

# --terminal with a display: standard input not a terminal is status 1; in a
# terminal it runs there and opens no window.
status=0
env --default-signal=INT,QUIT "$program" --terminal </dev/null >"$work/out-term.txt" 2>&1 || status=$?
[[ $status == 1 && $(cat "$work/out-term.txt") == "flackershow: --terminal: standard input and output are not a terminal" ]] ||
  fail "--terminal without a terminal: status $status: $(cat "$work/out-term.txt")"
tmux -L "$tmux_socket" -f /dev/null new-session -d -x 100 -y 30 \
  "DISPLAY=$DISPLAY $(printf %q "$program") --terminal; sleep 5"
for _ in $(seq 100); do
  tmux -L "$tmux_socket" capture-pane -p | grep -q FLACKERSHOW && break
  sleep 0.05
done
tmux -L "$tmux_socket" capture-pane -p | grep -q FLACKERSHOW || fail "--terminal in tmux shows no title page"
pid=$(pgrep -f -n -- "$program --terminal" || true)
[[ -n $pid ]] || fail "--terminal in tmux is not running"
if xdotool search --all --pid "$pid" --name flackershow >/dev/null 2>&1; then
  fail "--terminal in tmux opened a window"
fi
tmux -L "$tmux_socket" kill-server || true
# A terminal that cannot show pictures: --terminal is status 1 with its reason.
tmux -L "$tmux_socket" -f /dev/null new-session -d -x 100 -y 30 \
  "TERM=dumb $(printf %q "$program") --terminal 2>$(printf %q "$work/dumb.txt"); echo \$? >$(printf %q "$work/dumb.status")"
for _ in $(seq 100); do
  [[ -s $work/dumb.status ]] && break
  sleep 0.05
done
tmux -L "$tmux_socket" kill-server 2>/dev/null || true
[[ $(cat "$work/dumb.status" 2>/dev/null) == 1 && $(cat "$work/dumb.txt") == "flackershow: --terminal: the terminal cannot be used ("*")" ]] ||
  fail "--terminal with TERM=dumb: status $(cat "$work/dumb.status" 2>/dev/null): $(cat "$work/dumb.txt" 2>/dev/null)"
echo "e2e_window_options: --terminal: status 1 without a terminal and with TERM=dumb ($(cat "$work/dumb.txt")); in tmux, no window, the title page in the terminal"
echo "e2e_window_options: passed"
