#!/usr/bin/env bash
# The window on a real compositor (sway, headless, software rendering), both
# as a native Wayland client and over Xwayland: the title page and the scene
# as the recorder draws them, Space, Alt+Enter to fullscreen and back, Esc;
# the compositor killed (status 1 and one line naming it); Xwayland killed
# alone (the display server gone, not the window killed from outside); the
# native window's picture after a time on a workspace not shown, and its
# processor use while the candle burns staying far below what a whole-window
# redraw through software GL costs.
# Skipped (77) without sway, wtype, grim or Xwayland.
# Usage: tests/e2e_window_sway.sh FLACKERSHOW FLACKERSHOW_RECORD
set -euo pipefail
program=$1
recorder=$2
here=$(cd "$(dirname "$0")" && pwd)
check="$here/e2e_window_check.py"
font="$here/../picture/font_8x14.cpp"
# shellcheck source=tests/lib.sh
source "$here/lib.sh" e2e_window_sway
need wtype grim Xwayland python3
# shellcheck source=tests/sway.sh
source "$here/sway.sh" e2e_window_sway
# A copy nobody can run wherever the build tree is (a home folder, say).
install -m 755 "$program" "$work/flackershow"
program=$work/flackershow
# shellcheck disable=SC2154,SC2034

fail_context() {
  if [[ -f $work/out/out.txt ]]; then echo "its output: $(cat "$work/out/out.txt")"; fi
}

"$recorder" --frames 30 --out "$work/ref" --title "$work/title.txt" >/dev/null ||
  fail "flackershow-record failed"

# The program's window in sway's tree: "shell x y w h fullscreen", or nothing.
window_info() {
  sway_msg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if (node.get("name") or "").startswith("flackershow") and node.get("pid"):
        r = node["rect"]
        print(node.get("shell"), r["x"], r["y"], r["width"], r["height"], node.get("fullscreen_mode", 0))
        sys.exit()
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}

# Waits up to $1 s until the frame log has $2 lines of event $3.
wait_log() {
  local i
  for ((i = 0; i < $1 * 50; i++)); do
    count=$(grep -c "^$3 " "$log" 2>/dev/null) || true
    ((${count:-0} >= $2)) && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "flackershow ended early"
    sleep 0.02
  done
  fail "no $2 '$3' lines in the frame log within $1 s"
}

# Waits up to $1 s until the window's info matches the pattern $2; sets info.
wait_window() {
  local i
  for ((i = 0; i < $1 * 20; i++)); do
    info=$(window_info)
    # shellcheck disable=SC2053
    [[ $info == $2 ]] && return 0
    sleep 0.05
  done
  fail "the window is '$info', not '$2', after $1 s"
}

# Waits up to $1 s for the program to end; sets status.
wait_end() {
  local i
  for ((i = 0; i < $1 * 50; i++)); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      status=0
      wait "$app_pid" || status=$?
      app_pid=""
      return 0
    fi
    sleep 0.02
  done
  fail "flackershow still runs $1 s later"
}

# Starts flackershow with the video driver $1 and waits for its title page in
# a window of shell $2.
start() {
  log=$work/out/frames.log
  rm -f "$log"
  extra_env=(SDL_VIDEODRIVER="$1" FLACKERSHOW_FRAME_LOG="$log")
  nobody "$program" >"$work/out/out.txt" 2>&1 &
  app_pid=$!
  extra_env=()
  wait_log 5 1 text
  wait_window 5 "$2 * * 933 700 0"
}

# The window's picture now, as a PNG.
shot() {
  read -r _ x y w h _ <<<"$(window_info)"
  as_nobody grim -g "$x,$y ${w}x$h" "$work/out/shot.png" || fail "grim failed"
  cp "$work/out/shot.png" "$1"
}

# SDL 2.26 on Wayland can crash when a keyboard's keymap changes while it
# runs, and each wtype is a new virtual keyboard whose keymap grows with each
# new key. So one wtype, started before the program with its keymap complete
# (the keys typed to no window), types every key of a run on a timeline.
# Since: milliseconds from its start.
keyboard_start=0
type_keys() {
  nobody wtype -k space -k Escape -k Return -k Alt_L -s 6000 -k space -s 4000 \
    -P Alt_L -k Return -p Alt_L -s 2000 -P Alt_L -k Return -p Alt_L -s 2000 -k Escape \
    >/dev/null 2>&1 &
  keyboard_pid=$!
  keyboard_start=$(date +%s%3N)
  sleep 0.5
}
# Fails if it is $1 ms or more after the keyboard's start.
before_ms() {
  local late=$(($(date +%s%3N) - keyboard_start - $1))
  ((late < 0)) || fail "the checks fell behind the keys typed (${late} ms)"
}
# Waits until $1 ms after the keyboard's start.
until_ms() {
  local left=$(($1 - ($(date +%s%3N) - keyboard_start)))
  ((left > 0)) || fail "the checks fell behind the keys typed (${left} ms)"
  sleep "$(printf '%d.%03d' $((left / 1000)) $((left % 1000)))"
}

# $1: the video driver, $2: sway's name for its shell.
run_through() {
  type_keys
  start "$1" "$2"
  sleep 0.3
  shot "$work/title-$1.png"
  python3 "$check" title "$work/title-$1.png" "$font" "$work/title.txt" ||
    fail "$1: the title page differs"
  until_ms 5900
  [[ $(grep -c '^page ' "$log" || true) == 0 ]] || fail "$1: the candle burns before Space"
  wait_log 5 1 page
  sleep 1
  shot "$work/scene-$1.png"
  python3 "$check" scene "$work/scene-$1.png" "$work/ref/frame-000030.png" ||
    fail "$1: the scene differs"
  if [[ $1 == wayland ]]; then
    local before after since until percent
    since=$(date +%s%N)
    before=$(cpu_ns "$app_pid")
    sleep 1
    after=$(cpu_ns "$app_pid")
    until=$(date +%s%N)
    cpu_percent percent "$before" "$after" $((until - since)) "$1: the candle burning"
    # A whole-window redraw through software GL costs 13% or more here.
    ((${percent%.*} < 5)) || fail "the native window used $percent% of a core while the candle burns"
    echo "e2e_window_sway: $1: $percent% of a core while the candle burns"
  fi
  before_ms 9900
  wait_window 3 "$2 * * 1920 1080 1"
  wait_window 3 "$2 * * 933 700 0"
  until_ms 13800
  kill -0 "$app_pid" || fail "$1: Alt+Enter ended the run"
  wait_end 3
  [[ $status == 0 ]] || fail "$1: Esc: exit status $status"
  wait "$keyboard_pid" || true
  echo "e2e_window_sway: $1 ($2): picture, Space, Alt+Enter and Esc right"
}

run_through wayland xdg_shell
run_through x11 xwayland

# Xwayland killed alone: the compositor lives on, the X server is gone.
start x11 xwayland
xwayland_pid=$(pgrep -u nobody -f "^Xwayland $xdisplay( |\$)" || true)
[[ -n $xwayland_pid ]] || fail "no Xwayland under sway"
kill -KILL "$xwayland_pid"
wait_end 5
[[ $status == 1 ]] || fail "Xwayland killed: exit status $status"
grep -q "^flackershow: the connection to the display .* was lost (the display server has gone)$" \
  "$work/out/out.txt" || fail "Xwayland killed: not the line for a server gone"
echo "e2e_window_sway: Xwayland killed: status 1, $(cat "$work/out/out.txt")"

# The compositor killed, with the candle burning: a fresh sway each time.
for driver in wayland x11; do
  if [[ -n $sway_pid ]]; then
    kill "$sway_pid"
    wait "$sway_pid" 2>/dev/null || true
    sway_pid=""
  fi
  start_sway
  nobody wtype -k space -s 1000 -k space >/dev/null 2>&1 &
  keyboard_pid=$!
  sleep 0.5
  if [[ $driver == wayland ]]; then start wayland xdg_shell; else start x11 xwayland; fi
  wait_log 5 1 page
  wait "$keyboard_pid" || true
  if [[ $driver == wayland ]]; then
    # On a workspace not shown the compositor asks for no frames; back on the
    # one shown, the window shows the candle as it burns now.
    sway_msg '[title="^flackershow"] move to workspace 2' >/dev/null
    sleep 1
    sway_msg '[title="^flackershow"] move to workspace 1' >/dev/null
    sleep 0.5
    shot "$work/back.png"
    python3 "$check" scene "$work/back.png" "$work/ref/frame-000030.png" ||
      fail "the scene differs after the window was on a workspace not shown"
  fi
  killed=$sway_pid
  kill -KILL "$sway_pid"
  wait "$sway_pid" 2>/dev/null || true
  sway_pid=""
  sway_killed "$killed"
  wait_end 5
  [[ $status == 1 ]] || fail "$driver: compositor killed: exit status $status"
  if [[ $driver == wayland ]]; then
    line="^flackershow: the connection to the Wayland compositor $wayland was lost (.*the compositor has gone)$"
  else
    line="^flackershow: the connection to the display .* was lost (the display server has gone)$"
  fi
  grep -q "$line" "$work/out/out.txt" || fail "$driver: compositor killed: not the line expected"
  echo "e2e_window_sway: $driver: compositor killed: status 1, $(cat "$work/out/out.txt")"
done

echo "e2e_window_sway: passed"
