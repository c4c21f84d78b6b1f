#!/usr/bin/env bash
# The screensaver's modes under Xvfb, in windows another client made: the
# candle burns at once in the window of --window-id and of --root (the window
# XSCREENSAVER_WINDOW names, else the root window), each screenshot showing
# exactly the recorder's frame of that moment (a run whose Space came at tick
# 0); a resize of the window is followed; SIGTERM ends the run quietly and the
# process by SIGTERM, the window destroyed by its owner with status 0; "-root"
# and "-window-id" with one dash, as screensavers write them, are the same
# options; a window that is not there is one line and status 1.
# --no-title in the program's own window shows the same frames.
# Usage: e2e_saver.sh FLACKERSHOW FLACKERSHOW_RECORD
# Exit status 77 (skipped) when Xvfb, xdotool, ImageMagick or python3 is missing.
set -euo pipefail

program=${1:?usage: e2e_saver.sh FLACKERSHOW FLACKERSHOW_RECORD}
recorder=${2:?usage: e2e_saver.sh FLACKERSHOW FLACKERSHOW_RECORD}
here=$(cd "$(dirname "$0")" && pwd)
check="$here/e2e_saver_check.py"

# shellcheck source=tests/lib.sh
source "$here/lib.sh" e2e_saver
need Xvfb xdotool import convert identify python3

source "$here/xvfb.sh" e2e_saver
source "$here/e2e_window_lib.sh"
source "$here/e2e_saver_lib.sh"

"$recorder" --frames 1-200 --out "$work/ref" >/dev/null || fail "flackershow-record failed"

# The test's own window, W x H, from a client of its own; its id in $given.
# Ending the client destroys it.
maker_pid=""
xvfb16_pid=""
stop_servers() {
  local pid
  for pid in $maker_pid $xvfb16_pid; do kill "$pid" 2>/dev/null || true; done
  cleanup
}
trap stop_servers EXIT
make_window() {
  python3 "$check" window "$1" "$2" >"$work/window-id" &
  maker_pid=$!
  for _ in $(seq 100); do
    [[ -s $work/window-id ]] && break
    sleep 0.05
  done
  given=$(cat "$work/window-id")
  [[ -n $given ]] || fail "the test's window was not made"
}

# run NAME ARGS...: the program in the background with its frame log, under
# a parent that writes how it ended to $work/ended-NAME; waits for its first
# pictures.
run() {
  local name=$1
  shift
  log="$work/frames-$name.log"
  ended=$work/ended-$name
  FLACKERSHOW_FRAME_LOG="$log" python3 "$check" ended "$ended" "$program" "$@" \
    >"$work/out-$name.txt" 2>&1 &
  runner_pid=$!
  app_pid=$runner_pid
  wait_log "$log" 5 12 page
  app_pid=$(sed -n 's/^start [0-9]* pid \([0-9]*\) host .*$/\1/p' "$log")
}

# ends_by_signal WHAT: SIGTERM ends the run within a second, and the process
# by SIGTERM, with no output.
ends_by_signal() {
  kill -TERM "$app_pid"
  runner_ends 1
  [[ $(cat "$ended") == "signal SIGTERM" ]] ||
    fail "$1: SIGTERM: $(cat "$ended"): $(cat "$work"/out-*.txt)"
  [[ ! -s $work/out-$1.txt ]] || fail "$1: SIGTERM printed: $(cat "$work/out-$1.txt")"
}

# Waits up to $1 s for the program's parent to have written how it ended.
runner_ends() {
  local i
  for ((i = 0; i < $1 * 100; i++)); do
    [[ -s $ended ]] && break
    sleep 0.01
  done
  [[ -s $ended ]] || fail "flackershow still runs $1 s later"
  wait "$runner_pid" 2>/dev/null || true
  app_pid=""
}

make_window 800 500
run window-id --window-id "$given"
grep -q "^start [0-9]* pid $app_pid host given-window$" "$log" ||
  fail "the frame log does not start with the given window's line: $(head -1 "$log")"
(($(log_count "$log" text) == 0)) || fail "--window-id: the title page was shown"
shows "$given" "--window-id $given"
xdotool windowsize "$given" 3 2
sleep 0.3
kill -0 "$app_pid" || fail "--window-id: a 3 x 2 window ended the run"
xdotool windowsize "$given" 500 700
sleep 0.5
shows "$given" "--window-id after resizes to 3x2 and 500x700"
ends_by_signal window-id
# The window is its own again, cleared to its white background.
import -window "$given" "$work/after.png"
[[ $(convert "$work/after.png" -format '%k %[pixel:p{250,350}]' info:) == "1 gray(255)" ]] ||
  fail "--window-id: the window is not cleared to its background after the run: $(convert "$work/after.png" -format "%k %[pixel:p{250,350}]" info:)"

# A settings dialog's preview: the screensaver's command with --window-id added.
XSCREENSAVER_WINDOW=0x7ffffff0 run preview --root --window-id "$(printf '0x%x' "$given")"
shows "$given" "--root --window-id $(printf '0x%x' "$given")"
ends_by_signal preview

# As XScreenSaver and xsecurelock write the options, with one dash.
XSCREENSAVER_WINDOW=0x7ffffff0 run one-dash-preview -root -window-id "$given"
shows "$given" "-root -window-id $given"
ends_by_signal one-dash-preview

XSCREENSAVER_WINDOW=$(printf '0x%x' "$given") run root-named -root
shows "$given" "-root, XSCREENSAVER_WINDOW=$(printf '0x%x' "$given")"
ends_by_signal root-named

# The window goes while the candle burns in it.
XSCREENSAVER_WINDOW=$given run gone --root
kill "$maker_pid"
wait "$maker_pid" 2>/dev/null || true
maker_pid=""
runner_ends 2
[[ $(cat "$ended") == "status 0" && ! -s $work/out-gone.txt ]] ||
  fail "a destroyed window: $(cat "$ended"), $(cat "$work/out-gone.txt")"
echo "e2e_saver: the window destroyed by its owner: the run ended quietly, status 0"

# The root window itself (the candle's part of it, to keep the check short).
unset XSCREENSAVER_WINDOW
run root --root
shows root "--root in the root window" 180 20 420 349
ends_by_signal root

# Without a usable window: one line, status 1.
refused() {
  local what=$1
  shift
  status=0
  "$@" >"$work/bad.txt" 2>&1 || status=$?
  [[ $status == 1 && $(wc -l <"$work/bad.txt") == 1 ]] ||
    fail "$what: status $status, $(cat "$work/bad.txt")"
  echo "e2e_saver: $what: $(cat "$work/bad.txt")"
}
refused "no such window" "$program" --window-id 0x7ffffff0
refused "XSCREENSAVER_WINDOW of no window" env XSCREENSAVER_WINDOW=0x7ffffff0 "$program" --root
refused "XSCREENSAVER_WINDOW not an id" env XSCREENSAVER_WINDOW=candle "$program" --root
# A display of 16-bit colour, of its own.
started=0
start_xvfb 320x240x16 "$work" || started=$?
xvfb16_pid=$started_pid
((started == 0)) || fail "the 16-bit Xvfb did not start"
refused "a 16-bit display" env DISPLAY="$started_display" "$program" --root
kill "$xvfb16_pid"
wait "$xvfb16_pid" 2>/dev/null || true
xvfb16_pid=""

# Options out of place with a given window: usage errors.
for options in "--root --terminal" "--root --window" "--root --fullscreen" "--root --scale 2" \
  "--window-id 5 --terminal" "--window-id 5 --fullscreen" "--window-id 5 --scale 1" \
  "--window-id" "--window-id candle" "--window-id 0" "--window-id -5" "--window-id 0x100000000"; do
  status=0
  # shellcheck disable=SC2086
  "$program" $options >"$work/usage.txt" 2>&1 || status=$?
  if [[ $status != 2 || $(wc -l <"$work/usage.txt") != 1 ]] ||
    ! grep -q '^flackershow: .*(try --help)$' "$work/usage.txt"; then
    fail "$options: status $status, $(cat "$work/usage.txt")"
  fi
done
echo "e2e_saver: options out of place with a given window: status 2, one line each"

# No title page in the program's own window either.
run no-title --window --no-title --scale 1
window=$(timeout 5 xdotool search --sync --all --pid "$app_pid" --name '^flackershow' | head -1) ||
  fail "no window named flackershow"
(($(log_count "$log" text) == 0)) || fail "--no-title: the title page was shown"
shows "$window" "--window --no-title"
ends_by_signal no-title

echo "e2e_saver: passed"
