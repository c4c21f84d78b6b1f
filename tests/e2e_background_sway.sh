#!/usr/bin/env bash
# --root on Wayland: the candle as the desktop's background on a real
# compositor (sway, headless): a surface in the background layer of every
# output and no window in sway's tree; each output's screenshot is exactly
# the recorder's frame of that moment, and an output added gets the candle too
# (sway 1.7 cannot take a headless output away again, so an output removed is
# not tried here); while a fullscreen window covers
# the background nothing is drawn, and the candle is back as it burns now once
# the window has gone; at scale 2 the picture is as sharp; SIGTERM ends it; no
# compositor is one line, status 1.
# Skipped (77) without sway, grim or python3.
# Usage: tests/e2e_background_sway.sh FLACKERSHOW FLACKERSHOW_RECORD
set -euo pipefail
program=$1
recorder=$2
here=$(cd "$(dirname "$0")" && pwd)
check="$here/e2e_saver_check.py"
# shellcheck source=tests/lib.sh
source "$here/lib.sh" e2e_background_sway
need grim python3
# shellcheck source=tests/sway.sh
source "$here/sway.sh" e2e_background_sway
# A sway without a wallpaper program of its own (swaybg), whose background
# would be drawn over ours.
kill "$sway_pid"
wait "$sway_pid" 2>/dev/null || true
sway_pid=""
sed -i 's/ bg #000000 solid_color//' "$work/config"
start_sway
# A copy nobody can run wherever the build tree is (a home folder, say).
install -m 755 "$program" "$work/flackershow"
program=$work/flackershow
cover_pid=""
trap 'if [[ -n $cover_pid ]]; then kill -9 "$cover_pid" 2>/dev/null || true; fi; cleanup' EXIT
# shellcheck disable=SC2154,SC2034

fail_context() {
  if [[ -f $work/out/out.txt ]]; then echo "its output: $(cat "$work/out/out.txt")"; fi
}

"$recorder" --frames 1-800 --out "$work/ref" >/dev/null || fail "flackershow-record failed"
log=$work/out/frames.log

# Lines of event $1 in the frame log, with fields matching $2 if given.
count() {
  local n
  if [[ -n ${2:-} ]]; then
    n=$(grep -c "^$1 [0-9]* $2\$" "$log" 2>/dev/null) || true
  else
    n=$(grep -c "^$1 " "$log" 2>/dev/null) || true
  fi
  echo "${n:-0}"
}

# Waits up to $1 s until the frame log has $2 lines of event $3 (fields $4).
wait_log() {
  local i
  for ((i = 0; i < $1 * 50; i++)); do
    (($(count "$3" "${4:-}") >= $2)) && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "flackershow ended early"
    sleep 0.02
  done
  fail "no $2 '$3${4:+ $4}' lines in the frame log within $1 s"
}

# The outputs drawn on so far, by the compositor's names for them.
output_names() { sed -n 's/^draw [0-9]* output \([0-9]*\)$/\1/p' "$log" | sort -un; }

# shows OUTPUT WHAT: with the program held still, a screenshot of OUTPUT is
# the recorder's frame of that moment (the candle's part of it, to keep the
# check short). A loaded machine may leave the compositor behind: three tries.
shows() {
  local output=$1 what=$2 pages try frame
  for try in 1 2 3; do
    kill -STOP "$app_pid"
    pages=$(count page)
    sleep 0.2
    as_nobody grim -o "$output" "$work/out/shot.png" || fail "grim failed"
    kill -CONT "$app_pid"
    if frame=$(python3 "$check" frame "$work/out/shot.png" "$work/ref" \
      $((pages > 6 ? pages - 6 : 1)) "$pages" 180 20 420 349 2>"$work/check.txt"); then
      echo "e2e_background_sway: $what: $(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$work/out/shot.png"), frame $frame exactly (after $pages pages)"
      return 0
    fi
    echo "e2e_background_sway: $what, try $try: $(cat "$work/check.txt")" >&2
    sleep 0.5
  done
  fail "$what: not the recorder's frame of its moment"
}

# No node of sway's tree belongs to the program: it has no window.
no_window() {
  sway_msg -t get_tree | python3 -c '
import json, sys
pid = int(sys.argv[1])
def walk(node):
    if node.get("pid") == pid:
        sys.exit("a window of the program in the tree: %s" % node.get("name"))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))' "$app_pid" || fail "$1: the program has a window"
}

processor_ns() { awk '{ sum += $1 } END { printf "%d", sum }' /proc/"$app_pid"/task/*/schedstat; }

extra_env=(FLACKERSHOW_FRAME_LOG="$log")
nobody "$program" --root >"$work/out/out.txt" 2>&1 &
app_pid=$!
extra_env=()
wait_log 10 12 page
wait_log 10 5 draw
grep -q "^start [0-9]* pid $app_pid host wayland-background$" "$log" ||
  fail "the frame log does not start with the background's line: $(head -1 "$log")"
(($(count text) == 0)) || fail "the title page was shown"
no_window "one output"
shows HEADLESS-1 "HEADLESS-1, the only output"
first=$(output_names)

before=$(processor_ns)
sleep 2
after=$(processor_ns)
per_mille=$(((after - before) / 2000000))
echo "e2e_background_sway: $((per_mille / 10)).$((per_mille % 10))% of a core while the candle burns on one 1920x1080 output"

# A second output, of another shape: the candle at its size too.
sway_msg create_output >/dev/null
sway_msg output HEADLESS-2 mode 1280x1024 position 1920 0 >/dev/null
two_outputs() { (($(output_names | wc -l) >= 2)); }
wait_for 5 two_outputs || true
second=$(output_names | grep -vx "$first" | head -1)
[[ -n $second ]] || fail "no frame drawn on the output added"
wait_log 5 5 draw "output $second"
sleep 0.5
shows HEADLESS-2 "HEADLESS-2, added while it burns"
shows HEADLESS-1 "HEADLESS-1, beside it"
no_window "two outputs"

# Covered by a fullscreen window: nothing drawn, until it has gone.
extra_env=(SDL_VIDEODRIVER=wayland)
nobody "$program" --window --fullscreen --no-title >"$work/out/cover.txt" 2>&1 &
cover_pid=$!
extra_env=()
# The output the fullscreen window is on, once it is fullscreen.
fullscreen_on() {
  sway_msg -t get_tree | python3 -c '
import json, sys
def fullscreen(node):
    return (node.get("pid") and node.get("fullscreen_mode") == 1) or any(
        fullscreen(c) for c in node.get("nodes", []) + node.get("floating_nodes", []))
for output in json.load(sys.stdin)["nodes"]:
    if output.get("type") == "output" and fullscreen(output):
        print(output["name"])'
}
covered() { [[ -n $(fullscreen_on) ]]; }
wait_for 5 covered || fail "the covering window did not go fullscreen"
covered=$(fullscreen_on)
if [[ $covered == HEADLESS-1 ]]; then hidden=$first shown=$second; else hidden=$second shown=$first; fi
sleep 0.5
drawn=$(count draw "output $hidden")
beside=$(count draw "output $shown")
pages=$(count page)
sleep 2
echo "e2e_background_sway: $covered covered for 2 s: $(($(count draw "output $hidden") - drawn)) frames drawn there, $(($(count draw "output $shown") - beside)) on the other output, of $(($(count page) - pages)) pages"
(($(count draw "output $hidden") - drawn <= 1)) ||
  fail "$(($(count draw "output $hidden") - drawn)) frames drawn while covered"
kill -TERM "$cover_pid"
wait "$cover_pid" 2>/dev/null || true
cover_pid=""
wait_log 5 $((drawn + 3)) draw "output $hidden"
shows "$covered" "$covered, uncovered"

# A HiDPI output (scale 2): buffers of its pixels, as sharp as at scale 1.
sway_msg output HEADLESS-1 scale 2 >/dev/null
drawn=$(count draw "output $first")
wait_log 5 $((drawn + 5)) draw "output $first"
sleep 0.3
shows HEADLESS-1 "HEADLESS-1 at scale 2"

# SIGTERM ends it quietly.
kill -TERM "$app_pid"
ended() { ! kill -0 "$app_pid" 2>/dev/null || [[ $(ps -o stat= -p "$app_pid") == Z* ]]; }
wait_for 2 ended || fail "flackershow still runs 2 s after SIGTERM"
status=0
wait "$app_pid" || status=$?
app_pid=""
((status == 143)) || fail "SIGTERM: status $status"
[[ ! -s $work/out/out.txt ]] || fail "SIGTERM: it said $(cat "$work/out/out.txt")"
echo "e2e_background_sway: SIGTERM: status 143, nothing said"

# No compositor: one line, status 1.
status=0
env -u DISPLAY WAYLAND_DISPLAY=no-such-compositor XDG_RUNTIME_DIR="$run" "$work/flackershow" --root \
  >"$work/out/none.txt" 2>&1 || status=$?
if ((status != 1)) || [[ $(wc -l <"$work/out/none.txt") != 1 ]]; then
  fail "no compositor: status $status, $(cat "$work/out/none.txt")"
fi
echo "e2e_background_sway: no compositor: $(cat "$work/out/none.txt")"
finish_checks passed
