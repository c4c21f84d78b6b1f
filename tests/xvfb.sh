# shellcheck shell=bash
# Sourced by the window's end-to-end test and its benchmark: a work folder, a
# private Xvfb on a free display (DISPLAY exported), and clean-up on every way
# out, which also kills the program whose pid the caller keeps in app_pid.
# Usage: source tests/xvfb.sh NAME   (NAME starts the messages)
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

# Xvfb picks a free display number and writes it once it accepts clients.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "$xvfb_name: Xvfb did not start: $(cat "$work/xvfb.log")" >&2
    exit 1
  fi
  sleep 0.05
done
if [[ ! -s $work/display ]]; then
  echo "$xvfb_name: Xvfb gave no display within 5 s" >&2
  exit 1
fi
DISPLAY=":$(cat "$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY
