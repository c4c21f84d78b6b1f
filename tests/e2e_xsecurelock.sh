#!/usr/bin/env bash
# The candle as xsecurelock's screensaver, under Xvfb: xsecurelock, locking
# with XSECURELOCK_SAVER naming the program, starts it itself (with "-root",
# in a window of its own for each monitor that XSCREENSAVER_WINDOW names); the
# screen then shows exactly the recorder's frame of that moment, and the
# program runs on, started once (a refused "-root" had it restarted many
# times a second over a black screen); ending the lock ends the program.
# (Xvfb has one monitor: e2e_xsecurelock_monitors.sh tries two.)
# Usage: e2e_xsecurelock.sh FLACKERSHOW FLACKERSHOW_RECORD
# Exit status 77 (skipped) when xsecurelock, Xvfb, ImageMagick or python3 is
# missing.
set -euo pipefail

program=${1:?usage: e2e_xsecurelock.sh FLACKERSHOW FLACKERSHOW_RECORD}
recorder=${2:?usage: e2e_xsecurelock.sh FLACKERSHOW FLACKERSHOW_RECORD}
here=$(cd "$(dirname "$0")" && pwd)
check="$here/e2e_saver_check.py"

# shellcheck source=tests/lib.sh
source "$here/lib.sh" e2e_xsecurelock
need xsecurelock Xvfb import convert identify python3

source "$here/xvfb.sh" e2e_xsecurelock
source "$here/e2e_window_lib.sh"
source "$here/e2e_saver_lib.sh"
locker_pid=""
trap 'if [[ -n $locker_pid ]]; then kill "$locker_pid" 2>/dev/null || true; fi; cleanup' EXIT

"$recorder" --frames 1-300 --out "$work/ref" >/dev/null || fail "flackershow-record failed"

# xsecurelock takes its saver by absolute path.
program=$(realpath "$program")
log=$work/frames.log
XSECURELOCK_SAVER=$program FLACKERSHOW_FRAME_LOG=$log xsecurelock >"$work/xsecurelock.log" 2>&1 &
locker_pid=$!
wait_log "$log" 20 12 page
app_pid=$(sed -n 's/^start [0-9]* pid \([0-9]*\) host given-window$/\1/p' "$log")
[[ -n $app_pid ]] || fail "the frame log does not start with the given window's line: $(head -1 "$log")"
command=$(tr '\0' ' ' <"/proc/$app_pid/cmdline")
[[ $command == "$program -root " ]] || fail "xsecurelock runs: $command"
window=$(tr '\0' '\n' <"/proc/$app_pid/environ" | sed -n 's/^XSCREENSAVER_WINDOW=//p')
[[ -n $window ]] || fail "xsecurelock gave its saver no XSCREENSAVER_WINDOW"
echo "e2e_xsecurelock: xsecurelock runs '${command% }' in its window $window"

shows root "locked: the screen" 180 20 420 349
sleep 1
starts=$(grep -c '^start ' "$log" || true)
((starts == 1)) || fail "xsecurelock started the program $starts times"
kill -0 "$app_pid" || fail "flackershow ended while the screen is locked"
echo "e2e_xsecurelock: started once, still burning after $(log_count "$log" page) pictures"

# The lock ended from outside: xsecurelock stops its saver with SIGTERM.
kill -TERM "$locker_pid"
ended_within 2 || fail "flackershow still runs 2 s after the lock ended"
app_pid=""
wait "$locker_pid" 2>/dev/null || true
locker_pid=""
! grep -q 'flackershow' "$work/xsecurelock.log" ||
  fail "xsecurelock or the program said: $(grep flackershow "$work/xsecurelock.log")"
echo "e2e_xsecurelock: passed"
