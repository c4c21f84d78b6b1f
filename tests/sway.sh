# shellcheck shell=bash
# Sourced by the window's tests and benchmark on a compositor: a work folder, a
# private sway (headless backend, pixman renderer, Xwayland on demand) run as
# nobody, since sway refuses root, and clean-up on every way out, which also
# kills the program whose pid the caller keeps in app_pid. Exits 77 (skipped)
# where sway cannot run.
# Usage: source tests/sway.sh NAME   (NAME starts the messages)
# Sets: work (writable by nobody), sway_pid, run (the runtime folder),
# wayland (WAYLAND_DISPLAY), xdisplay (Xwayland's DISPLAY).
# Gives: nobody and as_nobody (below); sway_msg ARGS... (swaymsg to this sway);
# start_sway (a new sway once the last was stopped).
# Gives what tests/lib.sh gives, too.
# shellcheck source=tests/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$1"
need sway setpriv
getent passwd nobody >/dev/null || skip "no user nobody"
work=$(mktemp -d)
chmod 755 "$work"
sway_pid=""
app_pid=""
cleanup() {
  if [[ -n $app_pid ]]; then kill -9 "$app_pid" 2>/dev/null || true; fi
  if [[ -n $sway_pid ]]; then
    kill "$sway_pid" 2>/dev/null || true
    wait "$sway_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

run=$work/run
mkdir -m 700 "$run"
mkdir "$work/out"
[[ $(id -u) == 0 ]] && chown nobody:nogroup "$run" "$work/out"
# Becomes CMD run as nobody (when root) on this sway only, with the variables
# of extra_env: `nobody CMD &` has the program's pid; as_nobody CMD runs it.
nobody() {
  local user=() kept=() name
  [[ $(id -u) == 0 ]] && user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  # The sanitizers' settings of a sanitizer build's run; a suppressions file
  # is copied into the work folder, as nobody may not reach the source tree
  # (nor a current folder inside it).
  for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    local value=${!name:-}
    [[ -n $value ]] || continue
    if [[ $value =~ (^|:)suppressions=([^:]+) ]]; then
      local file=${BASH_REMATCH[2]} copy=$work/${name,,}.supp
      cp "$file" "$copy" && chmod 644 "$copy" && value=${value/suppressions=$file/suppressions=$copy}
    fi
    kept+=("$name=$value")
  done
  cd "$work" || exit 1
  exec env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$run" WAYLAND_DISPLAY="$wayland" \
    DISPLAY="$xdisplay" HOME="$work/out" "${kept[@]}" "${extra_env[@]}" "${user[@]}" "$@"
}
as_nobody() { (nobody "$@"); }
extra_env=()
wayland=""
xdisplay=""
# Windows float at the size they ask for; nothing else on the screen.
cat >"$work/config" <<'CONFIG'
output HEADLESS-1 mode 1920x1080 position 0 0 bg #000000 solid_color
default_border none
default_floating_border none
for_window [title="^flackershow"] floating enable
xwayland enable
CONFIG
chmod 644 "$work/config"
sway_msg() { as_nobody swaymsg -s "$swaysock" "$@"; }

# Starts sway (again, once the last one has been stopped); sets sway_pid,
# wayland, swaysock and xdisplay.
start_sway() {
  local _
  find "$run" -mindepth 1 -delete
  rm -f "$work/out/display"
  extra_env=(WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1)
  nobody sway -c "$work/config" >"$work/sway.log" 2>&1 &
  sway_pid=$!
  extra_env=()
  for _ in $(seq 100); do
    wayland=$(find "$run" -maxdepth 1 -name 'wayland-*' -type s -printf '%f\n' 2>/dev/null | head -1)
    swaysock=$(find "$run" -maxdepth 1 -name 'sway-ipc.*' -type s 2>/dev/null | head -1)
    [[ -n $wayland && -n $swaysock ]] && break
    if ! kill -0 "$sway_pid" 2>/dev/null; then
      sway_pid=""
      skip "sway did not start: $(tail -3 "$work/sway.log")"
    fi
    sleep 0.05
  done
  [[ -n $wayland && -n $swaysock ]] || fail "sway gave no socket within 5 s"
  # Xwayland's display, as sway gives it to the programs it starts.
  sway_msg exec "printenv DISPLAY >$work/out/display" >/dev/null
  for _ in $(seq 100); do
    [[ -s $work/out/display ]] && break
    sleep 0.05
  done
  xdisplay=$(cat "$work/out/display" 2>/dev/null || true)
}
start_sway

# After sway was killed: its Xwayland display's lock and socket, which a
# killed sway leaves behind.
sway_killed() {
  local n=${xdisplay#:} owner=""
  [[ -n $n ]] && { read -r owner <"/tmp/.X$n-lock" || true; } 2>/dev/null
  [[ ${owner//[^0-9]/} == "$1" ]] || return 0
  rm -f "/tmp/.X$n-lock" "/tmp/.X11-unix/X$n"
}
