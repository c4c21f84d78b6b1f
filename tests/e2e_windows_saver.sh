#!/usr/bin/env bash
# flackershow.scr under Wine in a private Xvfb, started as Windows starts a
# screensaver: /s covers the screen with the candle burning at once (the
# recorder's holder exactly, 4:3 with black bars), a second /s starts no
# second copy, a nudged mouse leaves it, a moved mouse, a key or a click ends
# it with status 0; /p draws the candle into a window another program made and ends
# with it; /c shows its box, which Enter closes.
# Usage: e2e_windows_saver.sh BUILD_WINDOWS_DIR FLACKERSHOW_RECORD
# Exit status 77 (skipped) when Wine, Xvfb, openbox, xdotool, ImageMagick or
# python3 is missing.
set -euo pipefail

dir=${1:?usage: e2e_windows_saver.sh BUILD_WINDOWS_DIR FLACKERSHOW_RECORD}
recorder=${2:?usage: e2e_windows_saver.sh BUILD_WINDOWS_DIR FLACKERSHOW_RECORD}
here=$(cd "$(dirname "$0")" && pwd)
check_windows="$here/e2e_windows_check.py"
# shellcheck source=tests/lib.sh
source "$here/lib.sh" e2e_windows_saver
source "$here/wine.sh"

[[ -x $wine ]] || skip "no 64-bit Wine ($wine; scripts/install-deps installs wine64)"
need Xvfb openbox xprop xdotool import convert identify python3
scr="$dir/flackershow.scr"
for file in "$scr" "$dir/preview_window.exe"; do
  [[ -f $file ]] || fail "no $file (make windows builds it)"
done

source "$here/xvfb.sh" e2e_windows_saver
source "$here/e2e_window_lib.sh"
new_wine_prefix
start_openbox
"$recorder" --frames 27 --out "$work/ref" >/dev/null || fail "flackershow-record failed"
reference="$work/ref/frame-000027.png"

# Starts the screensaver with /s and waits for its first frames.
saver() {
  log="$work/frames-$1.log"
  FLACKERSHOW_FRAME_LOG="$log" "$wine" "$scr" /s >"$work/out-$1.txt" 2>&1 &
  app_pid=$!
  wait_log "$log" 5 5 page
  window=$(timeout 5 xdotool search --sync --all --pid "$app_pid" --name '^flackershow$' | head -1) ||
    fail "no screensaver window"
}

# /s: the whole screen, burning at once (no title page).
saver move
(($(log_count "$log" text) == 0)) || fail "/s showed the title page"
eval "$(xdotool getwindowgeometry --shell "$window")"
[[ "${WIDTH}x$HEIGHT+$X+$Y" == 1920x1080+0+0 ]] ||
  fail "the screensaver's window is ${WIDTH}x$HEIGHT+$X+$Y, not the screen's 1920x1080+0+0"
sleep 1.5
import -window root "$work/saver.png"
python3 "$check_windows" bars "$work/saver.png"
python3 "$check_windows" holder "$work/saver.png" "$reference"

# Started again, as Windows may: no second copy.
t0=$(now_ms)
status=0
timeout 20 "$wine" "$scr" /s >"$work/out-second.txt" 2>&1 || status=$?
[[ $status == 0 ]] || fail "a second /s: exit status $status"
(($(xdotool search --all --name '^flackershow$' | wc -l) == 1)) || fail "a second /s opened a window"
kill -0 "$app_pid" || fail "a second /s ended the first"
echo "e2e_windows_saver: a second /s ended in $(($(now_ms) - t0)) ms, opening nothing"

# A mouse nudged by the desk leaves it; a real move ends it.
xdotool mousemove_relative 2 1
sleep 0.5
kill -0 "$app_pid" || fail "a 2-pixel nudge of the mouse ended the screensaver"
xdotool mousemove_relative 80 60
wait_end 5
[[ $status == 0 ]] || fail "a mouse move: exit status $status"

# A key or a click ends it too.
saver key
xdotool key a
wait_end 5
[[ $status == 0 ]] || fail "a key: exit status $status"
saver click
xdotool click 1
wait_end 5
[[ $status == 0 ]] || fail "a click: exit status $status"
echo "e2e_windows_saver: /s covers the screen at once; a moved mouse, a key and a click end it with status 0"

# /p: the candle in a window another program made, ended with that window.
log="$work/frames-preview.log"
FLACKERSHOW_FRAME_LOG="$log" "$wine" "$dir/preview_window.exe" "$scr" 4 >"$work/out-preview.txt" 2>&1 &
preview_pid=$!
parent=$(timeout 10 xdotool search --sync --name '^preview window$' | head -1) ||
  fail "the preview's window did not appear"
sleep 2
import -window "$parent" "$work/preview.png"
# The candle's red body (EGA red, 0xAA0000) and its yellow flame are there.
for colour in '#AA0000' '#FFFF55'; do
  count=$(convert "$work/preview.png" -fill black +opaque "$colour" -fill white -opaque "$colour" \
    -format '%[fx:int(mean*w*h+0.5)]' info:)
  ((count > 0)) || fail "the preview shows no $colour: $(identify "$work/preview.png")"
done
wait "$preview_pid" || fail "the preview: $(cat "$work/out-preview.txt")"
grep -q "preview ended with status 0" "$work/out-preview.txt" ||
  fail "the preview: $(cat "$work/out-preview.txt")"
grep -q "^size [0-9]* 304 224$" "$log" || fail "the preview is not the size of its window (304 x 224)"
(($(log_count "$log" text) == 0)) || fail "the preview showed the title page"
echo "e2e_windows_saver: /p drew the candle in the window it was given and ended with it"

# /c: a small box saying what it is; Enter closes it.
"$wine" "$scr" /c >"$work/out-config.txt" 2>&1 &
app_pid=$!
box=$(timeout 10 xdotool search --sync --name '^flackershow screensaver$' | head -1) ||
  fail "/c showed no box"
xdotool windowactivate "$box" 2>/dev/null || true
sleep 0.3
xdotool key Return
wait_end 5
[[ $status == 0 ]] || fail "/c: exit status $status"
echo "e2e_windows_saver: /c showed its box; Enter closed it"
echo "e2e_windows_saver: passed"
