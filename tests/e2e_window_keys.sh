#!/usr/bin/env bash
# The window's own keys under Xvfb, pressed with xdotool as a person would:
# PrintScreen saves the screen as the program holds it (the title page drawn
# in the font, the candle's page) as an indexed PNG in the pictures folder
# (xdg-user-dir's, else $HOME; a second in the same second gets a suffix), the
# title naming it for two seconds, and an unwritable folder says so in the
# title while the run goes on, as does one past the file-size limit (which
# leaves no file); Pause holds the picture, the title says
# "paused", and the key that ends it does not reach the program. An
# xdg-user-dir that never answers (a wrapper whose child lingers too) does
# not stop the frames: no gap over 100 ms in the frame log, the screenshot
# goes to $HOME after the two seconds, and nothing of the wrapper is left.
# Usage: e2e_window_keys.sh FLACKERSHOW FLACKERSHOW_RECORD
# Exit status 77 (skipped) when Xvfb, xdotool, xdg-user-dir, ImageMagick or
# python3 is missing.
set -euo pipefail

program=${1:?usage: e2e_window_keys.sh FLACKERSHOW FLACKERSHOW_RECORD}
recorder=${2:?usage: e2e_window_keys.sh FLACKERSHOW FLACKERSHOW_RECORD}
here=$(cd "$(dirname "$0")" && pwd)
check="$here/e2e_window_check.py"
font="$here/../picture/font_8x14.cpp"

# shellcheck source=tests/lib.sh
source "$here/lib.sh" e2e_window_keys
need Xvfb xdotool xdg-user-dir import convert identify python3

source "$here/xvfb.sh" e2e_window_keys
source "$here/e2e_window_lib.sh"

"$recorder" --frames 1 --out "$work/ref" --title "$work/title.txt" >/dev/null ||
  fail "flackershow-record failed"

# A home of its own, whose pictures folder the XDG user-dirs file names.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME/Pictures" "$XDG_CONFIG_HOME"
pictures_in() { echo "XDG_PICTURES_DIR=\"$1\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"; }
# shellcheck disable=SC2016  # $HOME as the user-dirs file writes it
pictures_in '$HOME/Pictures'
[[ $(xdg-user-dir PICTURES) == "$HOME/Pictures" ]] || fail "xdg-user-dir does not follow the file"

# An xdg-user-dir in front of the real one that, once asked to, hangs with a
# child of its own; the sleeps' lengths mark them.
mkdir "$work/bin"
cat >"$work/bin/xdg-user-dir" <<EOF
#!/bin/sh
if [ -e "$work/hang" ]; then
  sleep 617 &
  sleep 618
fi
exec $(command -v xdg-user-dir) "\$@"
EOF
chmod +x "$work/bin/xdg-user-dir"
export PATH="$work/bin:$PATH"

stamp='flackershow-[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]-[0-9][0-9][0-9][0-9][0-9][0-9]'

# Presses PrintScreen and waits for the frame log's note; prints the title.
screenshot() {
  local before
  before=$(log_count "$log" screenshot)
  xdotool key Print
  wait_log "$log" 3 $((before + 1)) screenshot
  title_of
}

# The files in folder $1, and the newest of them.
files_in() { find "$1" -maxdepth 1 -type f -printf '%f\n'; }
newest() { find "$1" -maxdepth 1 -type f -printf '%T@ %f\n' | sort -n | tail -1 | cut -d' ' -f2-; }

start keys

# 1. PrintScreen on the title page, twice at once.
xdotool key Print Print
wait_log "$log" 3 2 screenshot
# In name order a suffix comes first ('-' before '.'); sort by the stamp.
mapfile -t shots < <(files_in "$HOME/Pictures" | sed 's/\.png$//' | sort | sed 's/$/.png/')
((${#shots[@]} == 2)) || fail "two PrintScreens saved ${#shots[@]} files: ${shots[*]}"
# shellcheck disable=SC2053
[[ ${shots[0]} == $stamp.png ]] || fail "a screenshot is named ${shots[0]}"
first=${shots[0]%.png}
[[ ${shots[1]} == "$first-2.png" || ${shots[1]} == $stamp.png ]] ||
  fail "the second screenshot is named ${shots[1]}, not $first-2.png"
name=$(title_of)
[[ $name == "flackershow - saved ${shots[1]}" ]] || fail "after PrintScreen the title is '$name'"
for shot in "${shots[@]}"; do
  python3 "$check" shot-title "$HOME/Pictures/$shot" "$font" "$work/title.txt"
done
wait_title 4 flackershow
echo "e2e_window_keys: PrintScreen saved ${shots[*]}; the title named it, then was flackershow again"

# 2. Pause on the title page: Space ends the pause and does not start the candle.
xdotool key Pause
wait_title 2 'flackershow - paused'
xdotool key space
wait_title 2 flackershow
sleep 0.5
(($(log_count "$log" page) == 0)) || fail "the Space that ended the pause started the candle"
xdotool key space
wait_log "$log" 5 5 page
echo "e2e_window_keys: the key that ended a pause on the title page did not reach the program"

# 3. Pause while the candle burns: the picture holds, a screenshot is what the
#    window shows, Esc ends the pause and not the run.
xdotool key Pause
wait_title 2 'flackershow - paused'
held=$(log_count "$log" page)
sleep 1
(($(log_count "$log" page) == held)) || fail "pages were presented during the pause"
name=$(screenshot)
[[ $name == "flackershow - paused - saved "$stamp*.png ]] || fail "title during the pause: '$name'"
import -window "$window" "$work/paused.png"
python3 "$check" shot-window "$HOME/Pictures/$(newest "$HOME/Pictures")" "$work/paused.png"
xdotool key Escape
wait_title 4 flackershow
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "the Esc that ended the pause ended the run"
(($(log_count "$log" page) > held + 3)) || fail "the candle did not go on after the pause"
echo "e2e_window_keys: Pause held the picture; the Esc that ended it did not reach the program"

# 4. Where the pictures folder is missing, $HOME; where it cannot be written,
#    the title says so and the run goes on.
# shellcheck disable=SC2016
pictures_in '$HOME/missing'
name=$(screenshot)
[[ $name == "flackershow - saved "$stamp*.png && -f $HOME/${name#flackershow - saved } ]] ||
  fail "without the pictures folder: title '$name', home holds: $(ls "$HOME")"
pictures_in /sys
name=$(screenshot)
[[ $name == "flackershow - cannot save a screenshot in /sys: "* ]] ||
  fail "with an unwritable folder the title is '$name'"
pages=$(log_count "$log" page)
sleep 0.5
(($(log_count "$log" page) > pages + 3)) || fail "the run stopped after the failed screenshot"
echo "e2e_window_keys: missing folder: saved in \$HOME; unwritable: '$name'"

# 5. Past the file-size limit the screenshot fails as a write: the title says
#    why, no file is left, and the run goes on. (The limit holds the frame log
#    back too, so the title tells, and the log is looked at once it is lifted.)
pictures_in "$HOME/Pictures"
before=$(files_in "$HOME/Pictures" | sort)
prlimit --pid "$app_pid" --fsize=1000:unlimited
xdotool key Print
wait_title 3 'flackershow - cannot write *: File too large'
name=$(title_of)
sleep 0.3
prlimit --pid "$app_pid" --fsize=unlimited:unlimited
kill -0 "$app_pid" 2>/dev/null || fail "a screenshot past the file-size limit ended the run"
[[ $(files_in "$HOME/Pictures" | sort) == "$before" ]] ||
  fail "a failed screenshot left $(files_in "$HOME/Pictures" | tr '\n' ' ')"
pages=$(log_count "$log" page)
sleep 0.5
(($(log_count "$log" page) > pages + 3)) || fail "the run did not go on after the failed screenshot"
echo "e2e_window_keys: past the file-size limit: '$name'"

# 6. An xdg-user-dir that never answers: the frames go on, the screenshot
#    lands in $HOME once the two seconds are up, and its whole group ends.
touch "$work/hang"
before=$(log_count "$log" screenshot)
pressed=$(($(date +%s%N) / 1000000))
xdotool key Print
wait_log "$log" 4 $((before + 1)) screenshot
rm "$work/hang"
name=$(title_of)
[[ $name == "flackershow - saved "$stamp*.png && -f $HOME/${name#flackershow - saved } ]] ||
  fail "with a hanging xdg-user-dir: title '$name', home holds: $(ls "$HOME")"
gap=$(awk -v from="$pressed" '$1 == "page" && $2 / 1e6 >= from {
    if (last) { d = ($2 - last) / 1e6; if (d > most) most = d }
    last = $2
  } $1 == "screenshot" && $2 / 1e6 >= from { exit }
  END { printf "%d", most }' "$log")
((gap < 100)) || fail "with a hanging xdg-user-dir the frames stopped for $gap ms"
sleep 0.2
left=$(pgrep -f 'sleep 61[78]' || true)
[[ -z $left ]] || fail "the hanging xdg-user-dir left: $(ps -o pid=,args= -p "${left//$'\n'/,}")"
echo "e2e_window_keys: a hanging xdg-user-dir: longest frame gap $gap ms, saved in \$HOME, nothing left"

xdotool key Escape
wait_end 3
[[ $status == 0 ]] || fail "Esc: status $status: $(cat "$work/out-keys.txt")"
[[ ! -s $work/out-keys.txt ]] || fail "flackershow said: $(cat "$work/out-keys.txt")"
echo "e2e_window_keys: passed"
