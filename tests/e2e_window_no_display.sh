#!/usr/bin/env bash
# flackershow where there is nothing to show on, and its command line: without
# a display and a terminal it ends at once with one clear line and status 1
# (also when DISPLAY names a server that is not there); `make run` then only
# says so; --help and --version answer, an unknown option is status 2.
# Usage: e2e_window_no_display.sh FLACKERSHOW
set -uo pipefail
program=${1:?usage: e2e_window_no_display.sh FLACKERSHOW}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

fail() {
  echo "e2e_window_no_display: FAIL: $*" >&2
  failed=1
}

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
  [[ $status == 1 ]] || fail "DISPLAY $display: status $status, not 1"
  [[ $(wc -l <"$work/err") == 1 ]] || fail "DISPLAY $display: not one line on stderr: $err"
  [[ $err == flackershow:*display*flackershow-record* ]] ||
    fail "DISPLAY $display: the line does not name the missing display and the recorder: $err"
  [[ -z $out ]] || fail "DISPLAY $display: wrote to standard output: $out"
done

run env -u DISPLAY -u WAYLAND_DISPLAY "$here/../scripts/run" "$(dirname "$program")"
[[ $status == 0 ]] || fail "scripts/run without a display: status $status, not 0"
[[ $out == *flackershow-record* ]] || fail "scripts/run without a display says: $out"

run "$program" --help
[[ $status == 0 && $out == Usage:* ]] || fail "--help: status $status: $out"
run "$program" -h
[[ $status == 0 && $out == Usage:* ]] || fail "-h: status $status: $out"
run "$program" --version
[[ $status == 0 && $out == "flackershow "* ]] || fail "--version: status $status: $out"
for bad in --bogus -x extra; do
  run "$program" "$bad"
  [[ $status == 2 ]] || fail "$bad: status $status, not 2"
  [[ $err == *"'$bad'"*--help* && -z $out ]] || fail "$bad: says: $err"
done

((failed == 0)) && echo "e2e_window_no_display: passed"
exit $failed
