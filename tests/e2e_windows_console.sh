#!/usr/bin/env bash
# flackershow.exe started from a console, as from cmd: under Wine's cmd on a
# pseudo-terminal (script), --version, /? and a bad option write to that
# console and the status is seen (by cmd /c and by %ERRORLEVEL% in a batch
# file); words beyond ASCII are echoed as typed. Started with no console and
# no streams, as from Explorer, it shows its help in a message box instead.
# Usage: e2e_windows_console.sh FLACKERSHOW_EXE
# Exit status 77 (skipped) when Wine, Xvfb or script is missing.
set -euo pipefail

exe=${1:?usage: e2e_windows_console.sh FLACKERSHOW_EXE}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/lib.sh
source "$here/lib.sh" e2e_windows_console
source "$here/wine.sh"

[[ -x $wine ]] || skip "no 64-bit Wine ($wine; scripts/install-deps installs wine64)"
need Xvfb script openbox xprop xdotool
[[ -f $exe ]] || fail "no $exe (make windows builds it)"

source "$here/xvfb.sh" e2e_windows_console
source "$here/e2e_window_lib.sh"
new_wine_prefix
start_openbox
cp "$exe" "$work/flackershow.exe"
cd "$work"

# Runs `cmd /c` with the words given in a console on a pseudo-terminal; sets
# status, and text (what the console showed, escapes and carriage returns
# taken out).
in_console() {
  local command
  printf -v command '%q ' "$wine" cmd /c "$@"
  status=0
  timeout 30 script -qec "$command" /dev/null >console.txt 2>&1 || status=$?
  text=$(sed -e 's/\x1b\[[0-9;?]*[a-zA-Z]//g' -e 's/\r//g' console.txt)
}

in_console flackershow.exe --version
[[ $status == 0 ]] || fail "--version: status $status"
grep -qx "flackershow [0-9.]* (win32)" <<<"$text" || fail "--version in the console: $text"

in_console flackershow.exe /?
[[ $status == 0 ]] || fail "/?: status $status"
for line in "Usage: flackershow \[OPTION\]\.\.\." "  --no-title .*" "  Alt+Space .*"; do
  grep -qx "$line" <<<"$text" || fail "/? in the console lacks '$line': $text"
done

in_console flackershow.exe --fullscreen=abc
[[ $status == 2 ]] || fail "--fullscreen=abc: status $status"
grep -qx "flackershow: --fullscreen takes no value, not 'abc' (try --help)" <<<"$text" ||
  fail "--fullscreen=abc in the console: $text"

# The status as a batch file sees it.
printf 'flackershow.exe --bogus\r\necho status %%ERRORLEVEL%%\r\n' >status.bat
in_console status.bat
grep -qx "flackershow: unknown option '--bogus' (try --help)" <<<"$text" ||
  fail "--bogus in the console: $text"
grep -qx "status 2" <<<"$text" || fail "a batch file did not see status 2: $text"

# Words beyond ASCII, as typed: Latin, Cyrillic, CJK; and an emoji through a
# pipe (Wine's console on a terminal shows a character beyond 16 bits as two).
for word in "ü" "ж" "日本"; do
  in_console flackershow.exe "$word"
  [[ $status == 2 ]] || fail "'$word': status $status"
  grep -qx "flackershow: unknown argument '$word' (try --help)" <<<"$text" ||
    fail "'$word' is not echoed as typed: $text"
done
status=0
"$wine" cmd /c flackershow.exe "🕯" >piped.txt 2>&1 || status=$?
[[ $status == 2 ]] || fail "'🕯': status $status"
grep -qx "flackershow: unknown argument '🕯' (try --help)"$'\r' piped.txt ||
  fail "'🕯' is not echoed as typed: $(cat piped.txt)"
# As from Explorer: no console to attach to, no standard streams.
"$wine" flackershow.exe --help >&- 2>&- &
app_pid=$!
box=$(timeout 10 xdotool search --sync --name '^flackershow$' | head -1) ||
  fail "--help without a console showed no message box"
eval "$(xdotool getwindowgeometry --shell "$box")"
((HEIGHT > 200 && WIDTH < 600)) || fail "the help's box is ${WIDTH}x$HEIGHT, not a list"
xdotool windowactivate "$box" 2>/dev/null || true
sleep 0.3
xdotool key Return
wait_end 5
[[ $status == 0 ]] || fail "--help in a message box: status $status"
echo "e2e_windows_console: without a console, --help came in a ${WIDTH}x$HEIGHT message box"

echo "e2e_windows_console: --version, /? and bad options in the console with their statuses; ü, ж, 日本 and 🕯 echoed as typed"
echo "e2e_windows_console: passed"
