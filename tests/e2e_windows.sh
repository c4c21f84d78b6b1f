#!/usr/bin/env bash
# flackershow.exe under Wine in a private Xvfb, driven as a person would: the
# title page stands at its cells, Space starts the candle and 1.5 s later its
# static parts are the recorder's exactly, the frames come at the PC tick for
# little processor, Alt+Enter goes fullscreen and back, a resized window keeps
# its picture 4:3 and sharp, a key makes the candle burn faster, Pause holds
# it, Esc and closing the window end it with status 0; --scale and
# --fullscreen give their windows, --version its line, a bad option status 2.
# Usage: e2e_windows.sh FLACKERSHOW_EXE FLACKERSHOW_RECORD
# Exit status 77 (skipped) when Wine, Xvfb, openbox, xdotool, ImageMagick or
# python3 is missing.
set -euo pipefail

exe=${1:?usage: e2e_windows.sh FLACKERSHOW_EXE FLACKERSHOW_RECORD}
recorder=${2:?usage: e2e_windows.sh FLACKERSHOW_EXE FLACKERSHOW_RECORD}
here=$(cd "$(dirname "$0")" && pwd)
check="$here/e2e_window_check.py"
check_windows="$here/e2e_windows_check.py"
font="$here/../picture/font_8x14.cpp"
# shellcheck source=tests/lib.sh
source "$here/lib.sh" e2e_windows
source "$here/wine.sh"

[[ -x $wine ]] || skip "no 64-bit Wine ($wine; scripts/install-deps installs wine64)"
need Xvfb openbox xprop xdotool import convert identify python3
[[ -f $exe ]] || fail "no $exe (make windows builds it)"

source "$here/xvfb.sh" e2e_windows
source "$here/e2e_window_lib.sh"

# A window manager, as on every desktop (without one, Wine waits 2 s for a
# window to be withdrawn), and a Wine prefix of this run's own.
new_wine_prefix
start_openbox

"$recorder" --frames 27 --out "$work/ref" --title "$work/title.txt" >/dev/null ||
  fail "flackershow-record failed"
reference="$work/ref/frame-000027.png"

program=$wine
shot() { import -window "$window" "$work/$1.png"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "${WIDTH}x${HEIGHT}"
}

# The title page, at its cells.
start run "$exe"
grep -q "^start [0-9]* pid [0-9]* host win32$" "$log" ||
  fail "the frame log does not start with the Windows host's start line: $(head -1 "$log")"
name=$(xdotool getwindowname "$window")
[[ $name == flackershow ]] || fail "window title is '$name'"
[[ $(geometry) == 933x700 ]] || fail "window is $(geometry), not 933x700"
shot title
python3 "$check" title "$work/title.png" "$font" "$work/title.txt"

# Space; 1.5 s later the candle as recorded.
xdotool key space
wait_log "$log" 5 1 page
sleep 1.5
shot scene
python3 "$check" scene "$work/scene.png" "$reference"

# Pacing and processor over 3 s of animation.
pages_before=$(log_count "$log" page)
cpu_before=$(cpu_ticks "$app_pid")
t0=$(now_ms)
sleep 3
cpu_after=$(cpu_ticks "$app_pid")
t1=$(now_ms)
read -r frames mean < <(awk -v skip="$pages_before" '
  $1 == "page" { if (++n > skip) { t[m++] = $2 } }
  END { printf "%d %.4f\n", m - 1, (t[m - 1] - t[0]) / (m - 1) / 1e6 }' "$log")
cpu=$(awk -v t="$((cpu_after - cpu_before))" -v ms="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" \
  'BEGIN { printf "%.2f", 100 * t / hz / (ms / 1000) }')
timer=$(sed -n 's/^timer [0-9]* //p' "$log")
echo "e2e_windows: $frames frame intervals, mean $mean ms (goal 54.925 +- 0.5%); CPU $cpu% of a core (goal <= 3%); $timer timer"
awk -v m="$mean" 'BEGIN { exit !(m > 54.925 * 0.995 && m < 54.925 * 1.005) }' ||
  fail "mean frame interval $mean ms"
awk -v c="$cpu" 'BEGIN { exit !(c <= 3) }' || fail "CPU $cpu% of a core"

# Alt+Enter: fullscreen on the whole screen, and back to the window.
xdotool key alt+Return
wait_log "$log" 3 1 fullscreen
sleep 0.5
[[ $(geometry) == 1920x1080 ]] || fail "fullscreen window is $(geometry), not 1920x1080"
shot full
python3 "$check_windows" bars "$work/full.png"
python3 "$check_windows" holder "$work/full.png" "$reference"
xdotool key alt+Return
wait_log "$log" 3 2 fullscreen
sleep 0.5
[[ $(geometry) == 933x700 ]] || fail "the window after fullscreen is $(geometry), not 933x700"

# A resized window keeps its picture 4:3 and sharp.
xdotool windowsize "$window" 1000 600
sleep 0.5
grep -q "^size [0-9]* 1000 600$" "$log" || fail "no new size 1000 x 600 in the frame log"
shot resized
python3 "$check_windows" bars "$work/resized.png"
python3 "$check_windows" holder "$work/resized.png" "$reference"
xdotool windowsize "$window" 933 700
sleep 0.5
[[ $(geometry) == 933x700 ]] || fail "the window resized back is $(geometry), not 933x700"
shot resized-back

# A key makes the candle burn faster: two rows down within a second and a
# half, where it otherwise burns a row every 5 s.
before=$(python3 "$check_windows" depth "$work/resized-back.png")
xdotool key a
for _ in $(seq 30); do
  shot depth
  depth=$(python3 "$check_windows" depth "$work/depth.png")
  ((depth >= before + 2)) && break
  sleep 0.05
done
((depth >= before + 2)) || fail "a key did not make the candle burn faster (rows $before, then $depth)"
echo "e2e_windows: a key burnt the candle down from row $before to $depth"


# Pause holds the picture, saying so in the title, until the next key, which
# is dropped.
xdotool key Pause
wait_title 2 "flackershow - paused"
pages=$(log_count "$log" page)
sleep 0.5
(($(log_count "$log" page) == pages)) || fail "frames went on while paused"
xdotool key Escape
wait_title 2 flackershow
sleep 0.3
kill -0 "$app_pid" || fail "the Esc that ended the pause ended the program"
(($(log_count "$log" page) > pages)) || fail "no frames after the pause"

# Esc: status 0.
t0=$(now_ms)
xdotool key Escape
wait_end 5
elapsed=$(($(now_ms) - t0))
[[ $status == 0 ]] || fail "Esc: exit status $status: $(cat "$work/out-run.txt")"
# A tick or two, xdotool's start and Wine's end of a process.
((elapsed <= 1000)) || fail "Esc: the program took $elapsed ms to end (limit 1000 ms)"
echo "e2e_windows: Esc ended the run in $elapsed ms with status 0"

# The options' windows; closing one: status 0.
start scale "$exe" --scale 1
[[ $(geometry) == 467x350 ]] || fail "--scale 1: the window is $(geometry), not 467x350"
python3 "$check" close "$window"
wait_end 5
[[ $status == 0 ]] || fail "closing the window: exit status $status"
start fullscreen "$exe" --fullscreen
[[ $(geometry) == 1920x1080 ]] || fail "--fullscreen: the window is $(geometry), not 1920x1080"
shot fullscreen-title
python3 "$check" title "$work/fullscreen-title.png" "$font" "$work/title.txt"
python3 "$check" close "$window"
wait_end 5
[[ $status == 0 ]] || fail "closing the fullscreen window: exit status $status"

# --version on standard output.
"$wine" "$exe" --version >"$work/out-version.txt" 2>&1 || fail "--version: status $?"
grep -qx "flackershow [0-9.]* (win32)"$'\r'"\?" "$work/out-version.txt" ||
  fail "--version: $(cat "$work/out-version.txt")"

# A bad option: status 2 and a line on standard error.
status=0
"$wine" "$exe" --bogus >"$work/out-usage.txt" 2>&1 || status=$?
[[ $status == 2 ]] || fail "--bogus: exit status $status"
grep -q "unknown option '--bogus'" "$work/out-usage.txt" ||
  fail "--bogus: $(cat "$work/out-usage.txt")"

echo "e2e_windows: passed"
