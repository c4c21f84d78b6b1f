#!/usr/bin/env bash
# The candle as XScreenSaver's display program, under Xvfb: XScreenSaver, with
# a settings file of the test's own that names only `flackershow --root`, is
# activated with xscreensaver-command; the root window then shows exactly the
# recorder's frame of that moment; deactivating it ends the program, by the
# SIGTERM XScreenSaver sends, which it logs as a normal end. Then the
# settings dialog's preview shows the same frames in its preview area.
# XScreenSaver refuses to run as root: as root, the test runs it (and so the
# program) as nobody through setpriv.
# Usage: e2e_xscreensaver.sh FLACKERSHOW FLACKERSHOW_RECORD
# Exit status 77 (skipped) when XScreenSaver, Xvfb, ImageMagick or python3 is
# missing, or nobody cannot run the program where it was built.
set -euo pipefail

program=${1:?usage: e2e_xscreensaver.sh FLACKERSHOW FLACKERSHOW_RECORD}
recorder=${2:?usage: e2e_xscreensaver.sh FLACKERSHOW FLACKERSHOW_RECORD}
here=$(cd "$(dirname "$0")" && pwd)
check="$here/e2e_saver_check.py"

# shellcheck source=tests/lib.sh
source "$here/lib.sh" e2e_xscreensaver
need xscreensaver xscreensaver-command Xvfb import convert identify python3 setpriv
as_user=()
if ((EUID == 0)); then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

source "$here/xvfb.sh" e2e_xscreensaver
source "$here/e2e_window_lib.sh"
source "$here/e2e_saver_lib.sh"
# nobody may not reach the build tree (a clone in a mktemp -d folder is
# closed to others): a copy of the program in the work folder, and that
# folder as everyone's current one.
if ((EUID == 0)); then
  mkdir "$work/bin"
  cp "$program" "$work/bin/flackershow"
  program=$work/bin/flackershow
  chmod 755 "$work" "$work/bin"
  "${as_user[@]}" test -x "$program" || skip "nobody cannot run $program"
fi
cd "$work"
saver_pid=""
trap 'if [[ -n $saver_pid ]]; then kill "$saver_pid" 2>/dev/null || true; fi; cleanup' EXIT

"$recorder" --frames 1-300 --out "$work/ref" >/dev/null || fail "flackershow-record failed"

# A home of its own for XScreenSaver, its settings file and the frame log.
home=$work/home
mkdir "$home"
cat >"$home/.xscreensaver" <<EOF
mode: one
selected: 0
timeout: 0:30:00
lock: False
splash: False
programs: $program --root \n
EOF
chmod 755 "$work"
chmod 777 "$home"
log=$home/frames.log
as() { "${as_user[@]}" env HOME="$home" FLACKERSHOW_FRAME_LOG="$log" "$@"; }
# The same in the background, as the process $! names.
as_bg() {
  local log=$1
  shift
  exec "${as_user[@]}" env HOME="$home" FLACKERSHOW_FRAME_LOG="$log" "$@"
}

as_bg "$log" xscreensaver -no-splash -verbose >"$work/xscreensaver.log" 2>&1 &
saver_pid=$!
# It takes some seconds to start on a busy machine.
ready=""
for _ in $(seq 400); do
  if as xscreensaver-command -time >/dev/null 2>&1; then
    ready=yes
    break
  fi
  sleep 0.05
done
[[ -n $ready ]] || fail "XScreenSaver did not start: $(cat "$work/xscreensaver.log")"
as xscreensaver-command -activate >/dev/null || fail "xscreensaver-command -activate failed"
wait_log "$log" 20 12 page
app_pid=$(sed -n 's/^start [0-9]* pid \([0-9]*\) host given-window$/\1/p' "$log")
[[ -n $app_pid ]] || fail "the frame log does not start with the given window's line"

shows root "activated: the root window" 180 20 420 349

as xscreensaver-command -deactivate >/dev/null || fail "xscreensaver-command -deactivate failed"
ended_within 2 || fail "flackershow still runs 2 s after -deactivate"
app_pid=""
# XScreenSaver's default fade is kept, so that its check of how its display
# program ended runs as it does for users: a program that exits, even with 0,
# after the SIGTERM that stops it is logged as having "exited abnormally".
if grep -Ei "abnormal|flackershow.*(crash|signal)" "$work/xscreensaver.log"; then
  fail "XScreenSaver saw flackershow end badly"
fi
echo "e2e_xscreensaver: deactivated: flackershow ended"

# The settings dialog's preview: the command with --window-id added, drawn in
# the dialog's preview area.
if command -v xscreensaver-settings >/dev/null; then
  log=$home/preview.log
  as_bg "$log" xscreensaver-settings >"$work/settings.log" 2>&1 &
  settings_pid=$!
  wait_log "$log" 20 12 page
  app_pid=$(sed -n 's/^start [0-9]* pid \([0-9]*\) host given-window$/\1/p' "$log")
  preview=$(tr '\0' '\n' <"/proc/$app_pid/cmdline" | sed -n '/^--window-id$/{n;p}')
  [[ -n $preview ]] || fail "the preview runs $(tr '\0' ' ' <"/proc/$app_pid/cmdline")"
  shows "$preview" "the settings dialog's preview ($(tr '\0' ' ' <"/proc/$app_pid/cmdline" |
    sed "s|$program|flackershow|; s/ $//"))"
  # Closed as a person closes it.
  dialog=$(timeout 5 xdotool search --sync --all --pid "$settings_pid" --onlyvisible --name . |
    head -1) || fail "no window of the settings dialog"
  python3 "$here/e2e_window_check.py" close "$dialog"
  for _ in $(seq 300); do
    kill -0 "$settings_pid" 2>/dev/null || break
    sleep 0.01
  done
  kill "$settings_pid" 2>/dev/null && fail "the settings dialog did not close"
  wait "$settings_pid" 2>/dev/null || true
  # The dialog's child, once ended, is a zombie until its new parent reaps it.
  for _ in $(seq 200); do
    [[ $(ps -o stat= -p "$app_pid") == Z* ]] && break
    sleep 0.01
  done
  [[ $(ps -o stat= -p "$app_pid") == Z* || -z $(ps -o stat= -p "$app_pid") ]] ||
    fail "the preview still runs 2 s after the dialog ended"
  ! grep -q '^flackershow' "$work/settings.log" ||
    fail "the preview said: $(grep '^flackershow' "$work/settings.log")"
  app_pid=""
else
  echo "e2e_xscreensaver: no xscreensaver-settings: the preview is not checked"
fi
as xscreensaver-command -exit >/dev/null || true
wait "$saver_pid" 2>/dev/null || true
saver_pid=""
echo "e2e_xscreensaver: passed"
