#!/usr/bin/env bash
# xsecurelock runs its saver once on each monitor: on two monitors of other
# sizes (the two outputs of a headless sway, seen through Xwayland) it starts
# the program twice, each with "-root" in a window of its own that
# XSCREENSAVER_WINDOW names and that covers its monitor, and both burn on.
# (Xvfb has one monitor only; there e2e_xsecurelock.sh compares the picture.)
# Skipped (77) without sway, Xwayland, xsecurelock or x11-utils.
# Usage: tests/e2e_xsecurelock_monitors.sh FLACKERSHOW
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/lib.sh
source "$here/lib.sh" e2e_xsecurelock_monitors
need xsecurelock Xwayland xwininfo xrandr
# shellcheck source=tests/sway.sh
source "$here/sway.sh" e2e_xsecurelock_monitors
install -m 755 "$program" "$work/flackershow"
program=$work/flackershow
locker_pid=""
trap 'if [[ -n $locker_pid ]]; then kill "$locker_pid" 2>/dev/null || true; fi; cleanup' EXIT
# shellcheck disable=SC2154,SC2034

sway_msg create_output >/dev/null
sway_msg output HEADLESS-2 mode 1280x1024 position 1920 0 >/dev/null
two_monitors() { [[ $(as_nobody env DISPLAY="$xdisplay" xrandr --listmonitors | head -1) == "Monitors: 2" ]]; }
wait_for 5 two_monitors || fail "Xwayland shows no two monitors"

# The programs xsecurelock started, one pid a line.
savers() { ps -u nobody -o pid=,args= | awk -v p="$program" '$2 == p && $3 == "-root" { print $1 }'; }
two_savers() { (($(savers | wc -l) == 2)); }

# xsecurelock locks the X11 part of a session only where it sees no Wayland.
extra_env=(XSECURELOCK_SAVER="$program")
nobody env -u WAYLAND_DISPLAY xsecurelock >"$work/out/xsecurelock.txt" 2>&1 &
locker_pid=$!
extra_env=()
wait_for 10 two_savers || fail "xsecurelock runs $(savers | wc -l) programs: $(cat "$work/out/xsecurelock.txt")"
sleep 1
two_savers || fail "a program ended: $(cat "$work/out/xsecurelock.txt")"

# Each in its own window, the size and place of one monitor.
places=()
for pid in $(savers); do
  window=$(tr '\0' '\n' <"/proc/$pid/environ" | sed -n 's/^XSCREENSAVER_WINDOW=//p')
  [[ -n $window ]] || fail "program $pid has no XSCREENSAVER_WINDOW"
  place=$(as_nobody env DISPLAY="$xdisplay" xwininfo -id "$window" | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print w "x" h "+" x "+" y }')
  places+=("$place")
done
[[ $(printf '%s\n' "${places[@]}" | sort | tr '\n' ' ') == "1280x1024+1920+0 1920x1080+0+0 " ]] ||
  fail "the programs' windows are ${places[*]}, not one on each monitor"
echo "e2e_xsecurelock_monitors: one program on each monitor, in windows ${places[*]}"

kill -TERM "$locker_pid"
none_left() { [[ -z $(savers) ]]; }
wait_for 2 none_left || fail "the programs still run 2 s after the lock ended"
wait "$locker_pid" 2>/dev/null || true
locker_pid=""
finish_checks passed
