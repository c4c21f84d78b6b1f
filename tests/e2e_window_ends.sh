#!/usr/bin/env bash
# Every way a run in the window ends, under Xvfb, as a table (on the title
# page, while the candle burns, during a pause): Esc and closing the window are
# status 0; SIGINT, SIGTERM, SIGHUP and SIGQUIT close the window
# and end with 128 + the signal's number, saying nothing; a window killed from
# outside and a display server that goes away give one line naming what
# happened and status 1.
# Usage: e2e_window_ends.sh FLACKERSHOW
# Exit status 77 (skipped) when Xvfb, xdotool or python3 is missing.
set -euo pipefail

program=${1:?usage: e2e_window_ends.sh FLACKERSHOW}
here=$(cd "$(dirname "$0")" && pwd)
check="$here/e2e_window_check.py"

# shellcheck source=tests/lib.sh
source "$here/lib.sh" e2e_window_ends
need Xvfb xdotool python3

source "$here/xvfb.sh" e2e_window_ends
source "$here/e2e_window_lib.sh"

# Ends the run by $1 (esc, close, a signal's name, kill, server).
end_by() {
  case $1 in
    esc) xdotool key Escape ;;
    close) python3 "$check" close "$window" ;;
    kill) xdotool windowkill "$window" ;;
    server)
      kill "$xvfb_pid"
      wait "$xvfb_pid" 2>/dev/null || true
      xvfb_pid=""
      ;;
    *) kill -s "$1" "$app_pid" ;;
  esac
}

# how          where  status  what standard error says (a pattern; empty: nothing)
cases=(
  "esc         scene  0"
  "close       title  0"
  "close       scene  0"
  "INT         title  130"
  "INT         scene  130"
  "TERM        scene  143"
  "HUP         scene  129"
  "QUIT        title  131"
  "close       paused 0"
  "TERM        paused 143"
  "kill        scene  1    flackershow: the window was killed from outside*"
  # Last: the display goes with it.
  "server      scene  1    flackershow: the connection to the display*was lost*"
)
for row in "${cases[@]}"; do
  read -r how where want message <<<"$row"
  name="$how-$where"
  case $where in
    title) place="on the title page" ;;
    scene) place="while the candle burns" ;;
    paused) place="during a pause" ;;
  esac
  start "$name"
  if [[ $where != title ]]; then
    xdotool key space
    wait_log "$log" 5 5 page
  fi
  if [[ $where == paused ]]; then
    xdotool key Pause
    wait_title 2 'flackershow - paused'
  fi
  t0=$(now_ms)
  end_by "$how"
  wait_end 3
  elapsed=$(($(now_ms) - t0))
  errors=$(cat "$work/out-$name.txt")
  [[ $status == "$want" ]] || fail "$how $place: status $status, not $want: $errors"
  if [[ -z $message ]]; then
    [[ -z $errors ]] || fail "$how $place: said: $errors"
  else
    # shellcheck disable=SC2053  # a pattern
    [[ $(wc -l <"$work/out-$name.txt") == 1 && $errors == $message ]] ||
      fail "$how $place: not the one line '$message': $errors"
  fi
  echo "e2e_window_ends: $how $place: status $status in $elapsed ms${errors:+: $errors}"
done
echo "e2e_window_ends: passed"
