#!/usr/bin/env bash
# flackershow where there is nothing to show on: without a display and a
# terminal it ends at once with one clear line and status 3 (also when DISPLAY
# names a server that is not there), and `make run` (scripts/run) then only
# says so and succeeds. A DISPLAY holding escape sequences reaches the
# terminal escaped, whichever message shows it. (The options:
# e2e_window_options.sh.)
# Usage: e2e_window_no_display.sh FLACKERSHOW
set -uo pipefail
program=${1:?usage: e2e_window_no_display.sh FLACKERSHOW}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/lib.sh
source "$here/lib.sh" e2e_window_no_display
keep_going=1

# Runs the program with its standard input and output not terminals; sets
# status, and out and err to what it wrote.
run() {
  timeout 10 "$@" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

# A display number with no server behind it.
absent=500
while [[ -e /tmp/.X11-unix/X$absent ]]; do absent=$((absent + 1)); done

for display in unset ":$absent"; do
  if [[ $display == unset ]]; then
    run env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$program"
  else
    run env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY="$display" "$program"
  fi
  [[ $status == 3 ]] || fail "DISPLAY $display: status $status, not 3"
  [[ $(wc -l <"$work/err") == 1 ]] || fail "DISPLAY $display: not one line on stderr: $err"
  [[ $err == flackershow:*display*flackershow-record* ]] ||
    fail "DISPLAY $display: the line does not name the missing display and the recorder: $err"
  [[ -z $out ]] || fail "DISPLAY $display: wrote to standard output: $out"
  # Asked for, the window that cannot be had is status 1.
  if [[ $display == unset ]]; then
    run env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$program" --window
  else
    run env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY="$display" "$program" --window
  fi
  [[ $status == 1 && $err == "flackershow: --window: "*display* ]] ||
    fail "DISPLAY $display, --window: status $status: $err"
done

# A DISPLAY that would retitle the terminal and ring its bell, for every
# message that names the display: shown as \x1b and \x07, never sent.
hostile=$'\e]0;owned\a:'$absent
for options in "" --window --root "--window-id 0x1"; do
  # shellcheck disable=SC2086  # the options are words
  run env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY="$hostile" "$program" $options
  [[ $status == 1 || $status == 3 ]] || fail "a hostile DISPLAY, '$options': status $status: $err"
  [[ $err != *$'\e'* && $err != *$'\a'* ]] ||
    fail "a hostile DISPLAY, '$options': its escape sequence reached the terminal"
  [[ $err == *'\x1b]0;owned\x07:'$absent* ]] ||
    fail "a hostile DISPLAY, '$options': not shown escaped: $(printf %q "$err")"
done

for display in unset ":$absent"; do
  if [[ $display == unset ]]; then
    run env -u DISPLAY -u WAYLAND_DISPLAY "$here/../scripts/run" "$(dirname "$program")"
  else
    run env -u WAYLAND_DISPLAY DISPLAY="$display" "$here/../scripts/run" "$(dirname "$program")"
  fi
  [[ $status == 0 ]] || fail "scripts/run, DISPLAY $display: status $status, not 0"
  [[ $out == *"nothing to show"*flackershow-record* ]] ||
    fail "scripts/run, DISPLAY $display, says: $out"
done

finish_checks passed
