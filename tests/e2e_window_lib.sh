# shellcheck shell=bash
# Sourced by the window's end-to-end tests after tests/xvfb.sh: starting
# flackershow in the private Xvfb and waiting on its frame log and its end.
# Needs: program (the executable), work and app_pid (from xvfb.sh),
# and fail (tests/lib.sh, which xvfb.sh sources).
# Sets for the caller: app_pid, window, log (start), status (wait_end), wm_pid
# (start_openbox).
# shellcheck disable=SC2154,SC2034

now_ms() { date +%s%3N; }

# Waits until the frame log $1 has $3 lines of event $4: up to $2 seconds on
# an idle machine, four times that while a loaded one runs the whole suite at
# once (a wait that succeeds ends at once, so only a failure takes longer).
wait_log() {
  local limit=$(($2 * 4))
  local deadline=$((SECONDS + limit))
  while ((SECONDS <= deadline)); do
    if [[ -f $1 ]] && (($(grep -c "^$4 " "$1" || true) >= $3)); then return 0; fi
    if [[ -n $app_pid ]] && ! kill -0 "$app_pid" 2>/dev/null; then
      fail "flackershow ended early: $(cat "$work"/out-*.txt 2>/dev/null)"
    fi
    sleep 0.02
  done
  fail "no $3 '$4' lines in $1 within $limit s"
}

# Lines of event $2 in frame log $1 so far.
log_count() { grep -c "^$2 " "$1" || true; }

# Starts flackershow with the arguments after $1 and waits for its title page
# and window; sets app_pid, window, and log (its frame log). Output goes to
# $work/out-$1.txt. (A background job of a script starts with SIGINT and
# SIGQUIT ignored; env gives them back.)
start() {
  local name=$1
  shift
  log="$work/frames-$name.log"
  FLACKERSHOW_FRAME_LOG="$log" env --default-signal=INT,QUIT "$program" "$@" \
    >"$work/out-$name.txt" 2>&1 &
  app_pid=$!
  wait_log "$log" 5 1 text
  window=$(timeout 5 xdotool search --sync --all --pid "$app_pid" --name '^flackershow' | head -1) ||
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

# The window's title now.
title_of() { xdotool getwindowname "$window"; }

# Waits up to $1 seconds until the window's title matches the pattern $2.
wait_title() {
  local deadline=$((SECONDS + $1)) now
  while ((SECONDS <= deadline)); do
    now=$(title_of)
    # shellcheck disable=SC2053
    [[ $now == $2 ]] && return 0
    sleep 0.02
  done
  fail "the title is '$now', not '$2', after $1 s"
}

# Starts openbox on the display and waits until it runs; sets wm_pid, which
# the caller's clean-up kills.
start_openbox() {
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.05
  done
  fail "openbox did not start"
}
