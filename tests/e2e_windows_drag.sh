#!/usr/bin/env bash
# flackershow.exe under Wine in a private Xvfb with Windows' own window frame
# (Wine draws it where its X11 driver is not decorated, as Windows does),
# driven as a person would: the candle burns on, on the tick, while the title
# bar is dragged and while the border is dragged, the picture following the
# new size; Alt+Space opens the window menu; a minimised window draws
# nothing while the clock goes on, and shows the candle again on restore; its
# small icon is the drawn 16 x 16, not the 32 x 32 scaled down.
# Usage: e2e_windows_drag.sh FLACKERSHOW_EXE ICON_16_PNG
# Exit status 77 (skipped) when Wine, Xvfb, openbox or xdotool is missing.
set -euo pipefail

exe=${1:?usage: e2e_windows_drag.sh FLACKERSHOW_EXE ICON_16_PNG}
icon=${2:?usage: e2e_windows_drag.sh FLACKERSHOW_EXE ICON_16_PNG}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/lib.sh
source "$here/lib.sh" e2e_windows_drag
source "$here/wine.sh"

[[ -x $wine ]] || skip "no 64-bit Wine ($wine; scripts/install-deps installs wine64)"
need Xvfb openbox xprop xdotool xwininfo convert python3
[[ -f $exe ]] || fail "no $exe (make windows builds it)"

source "$here/xvfb.sh" e2e_windows_drag
source "$here/e2e_window_lib.sh"
new_wine_prefix
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f \
  >"$work/reg.txt" 2>&1 || fail "the Wine registry could not be set: $(cat "$work/reg.txt")"
"$wineserver" -w
start_openbox
program=$wine

geometry() { eval "$(xdotool getwindowgeometry --shell "$window")"; }

# The largest gap between two "page" lines of the log after line $1, in ms.
largest_gap() {
  awk -v skip="$1" '$1 == "page" && ++n > skip { if (last) { g = ($2 - last) / 1e6; if (g > max) max = g } last = $2 }
    END { printf "%.0f", max }' "$log"
}

# Holds the button down at $1 $2 (screen), moves in steps to $3 $4 over
# about $5 seconds, holds still a moment, lets go.
drag() {
  local x0=$1 y0=$2 x1=$3 y1=$4 steps=$(($5 * 20)) i
  xdotool mousemove "$x0" "$y0"
  sleep 0.2
  xdotool mousedown 1
  for ((i = 1; i <= steps; i++)); do
    xdotool mousemove $((x0 + (x1 - x0) * i / steps)) $((y0 + (y1 - y0) * i / steps))
    sleep 0.05
  done
  sleep 0.5
  xdotool mouseup 1
  sleep 0.3
}

start run "$exe"
xdotool key space
wait_log "$log" 5 5 page
geometry
echo "e2e_windows_drag: window at $X,$Y, ${WIDTH}x$HEIGHT"

# The small icon as the window manager gets it (_NET_WM_ICON, each icon its
# width, height and ARGB pixels): the 16 x 16 one is the drawn one where it
# is not transparent.
xprop -id "$window" -notype 32c _NET_WM_ICON >"$work/icons.txt"
convert "$icon" -depth 8 rgba:"$work/icon16.rgba"
python3 - "$work/icons.txt" "$work/icon16.rgba" <<'PYTHON' || fail "the small icon is not the drawn 16 x 16"
import sys
words = [int(w) for w in open(sys.argv[1]).read().split("=", 1)[1].replace(",", " ").split()]
drawn = open(sys.argv[2], "rb").read()
i, small = 0, None
while i + 2 <= len(words):
    w, h = words[i], words[i + 1]
    if (w, h) == (16, 16):
        small = words[i + 2 : i + 2 + 256]
    i += 2 + w * h
if small is None:
    sys.exit("no 16 x 16 icon")
for n, argb in enumerate(small):
    r, g, b, a = drawn[4 * n : 4 * n + 4]
    if a == 255 and (argb & 0xFFFFFF) != (r << 16 | g << 8 | b):
        sys.exit(f"pixel {n % 16},{n // 16}: {argb & 0xFFFFFF:06x}, drawn {r:02x}{g:02x}{b:02x}")
PYTHON
echo "e2e_windows_drag: the small icon is the drawn 16 x 16"

# The title bar, 2 s to the right and down.
pages=$(log_count "$log" page)
drag $((X + WIDTH / 2)) $((Y + 10)) $((X + WIDTH / 2 + 200)) $((Y + 110)) 2
gap=$(largest_gap "$pages")
moved_x=$X
geometry
((X != moved_x)) || fail "the title bar's drag did not move the window (still at $X,$Y)"
echo "e2e_windows_drag: moving the window: largest frame gap $gap ms"
((gap < 250)) || fail "moving the window: a frame gap of $gap ms"

# The bottom right corner, 2 s larger.
pages=$(log_count "$log" page)
sizes=$(log_count "$log" size)
old="${WIDTH}x$HEIGHT"
drag $((X + WIDTH - 2)) $((Y + HEIGHT - 2)) $((X + WIDTH + 150)) $((Y + HEIGHT + 100)) 2
gap=$(largest_gap "$pages")
geometry
[[ "${WIDTH}x$HEIGHT" != "$old" ]] || fail "the border's drag did not resize the window ($old)"
new_sizes=$(($(log_count "$log" size) - sizes))
echo "e2e_windows_drag: resizing the window to ${WIDTH}x$HEIGHT: largest frame gap $gap ms, $new_sizes sizes on the way"
((gap < 250)) || fail "resizing the window: a frame gap of $gap ms"
((new_sizes >= 2)) || fail "the picture did not follow the size during the drag ($new_sizes new sizes)"

# Alt+Space: the window menu, a new window of the program's own at the
# window's corner, gone again after Esc, which the program does not see.
top_windows() { xwininfo -root -children | sed -n 's/^ *\([0-9]*\) child.*/\1/p'; }
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
sleep 0.3
windows_before=$(top_windows)
pages=$(log_count "$log" page)
xdotool key alt+space
sleep 0.8
(($(top_windows) > windows_before)) || fail "Alt+Space opened no window menu"
xwininfo -root -children | grep -q "+$X+$Y " || fail "no window menu at the window's corner"
gap=$(largest_gap "$pages")
xdotool key Escape
sleep 0.5
(($(top_windows) == windows_before)) || fail "Esc did not close the window menu"
kill -0 "$app_pid" || fail "the Esc that closed the menu ended the program"
echo "e2e_windows_drag: Alt+Space opened the window menu (largest frame gap meanwhile $gap ms)"
((gap < 250)) || fail "with the window menu open: a frame gap of $gap ms"

# Minimised: no frames; restored: frames again.
xdotool windowminimize "$window"
wait_log "$log" 3 1 minimised
sleep 0.3
pages=$(log_count "$log" page)
sleep 1.5
(($(log_count "$log" page) == pages)) || fail "frames were drawn while minimised"
xdotool windowactivate "$window" 2>/dev/null || xdotool windowmap "$window"
sleep 1
(($(log_count "$log" page) > pages + 5)) || fail "no frames after the window was restored"
echo "e2e_windows_drag: minimised, no frames for 1.5 s; restored, frames again"

xdotool key Escape
wait_end 5
[[ $status == 0 ]] || fail "Esc: exit status $status"
echo "e2e_windows_drag: passed"
