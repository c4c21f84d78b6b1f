# shellcheck shell=bash
# Sourced by the window's end-to-end test and its benchmark: a work folder, a
# private Xvfb on a free display (DISPLAY exported), and clean-up on every way
# out, which also kills the program whose pid the caller keeps in app_pid.
# Usage: source tests/xvfb.sh NAME   (NAME starts the messages)
# Gives what tests/lib.sh gives, too.
# shellcheck source=tests/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$1"
# The name the messages start with (test_name), as the scripts named it first.
# shellcheck disable=SC2034
xvfb_name=$1
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  if [[ -n $app_pid ]]; then kill -9 "$app_pid" 2>/dev/null || true; fi
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

start_xvfb 1920x1080x24 "$work" || {
  xvfb_pid=$started_pid
  exit 1
}
xvfb_pid=$started_pid
DISPLAY=$started_display
export DISPLAY
unset WAYLAND_DISPLAY
