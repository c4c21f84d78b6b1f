#!/usr/bin/env bash
# The program in the terminals people use, each under an X server (or a
# headless compositor) of its own: for each, the mode it chooses, the picture
# 1.5 s after Space against the recorder's frames, Esc and Ctrl-C ending it
# with the terminal put back (its settings, and the screen without the
# picture), and the bytes a frame from the frame log.
# Prints one line per client: CLIENT PICTURES COLOURS MATCH% MEAN_BYTES MOST_BYTES
# CPU% (of the program's process, animating, in % of one core).
# Usage: e2e_clients.sh FLACKERSHOW FLACKERSHOW_RECORD [CLIENT...]
#   CLIENTS: xterm xterm-vt340 mlterm kitty alacritty foot (default all)
set -uo pipefail
program=$(realpath "$1")
recorder=$(realpath "$2")
shift 2
clients=("$@")
((${#clients[@]})) || clients=(xterm xterm-vt340 mlterm kitty alacritty foot)
here=$(cd "$(dirname "$0")" && pwd)
check="$here/e2e_clients_check.py"

# shellcheck source=tests/lib.sh
source "$here/lib.sh" e2e_clients
need Xvfb xdotool import convert

top=$(mktemp -d)
chmod 755 "$top"
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$top"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# A failure is the client's (its name starts the message); the next check goes on.
keep_going=1
ran=0
has() { grep -q "^$2" "$1" 2>/dev/null; }

# An X server of the client's own; its pid in server.
start_x() {
  local started=0
  start_xvfb 1280x1024x24 "$work" || started=$?
  server=$started_pid
  pids+=("$server")
  ((started == 0)) || return 1
  DISPLAY=$started_display
  export DISPLAY
  unset WAYLAND_DISPLAY
}

# sway, headless, as nobody (it refuses root), with a runtime folder of its own.
start_sway() {
  local runtime="$work/runtime"
  mkdir -m 0700 "$runtime"
  [[ $(id -u) == 0 ]] && chown nobody:nogroup "$runtime" "$work"
  printf 'output HEADLESS-1 resolution 1280x1024\nxwayland disable\ndefault_border none\n' >"$work/sway.conf"
  chmod 644 "$work/sway.conf"
  as_user_background env -i PATH="$PATH" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
    WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c "$work/sway.conf" \
    >"$work/sway.log" 2>&1
  server=$!
  pids+=("$server")
  wait_for 10 bash -c "ls '$runtime'/wayland-* >/dev/null 2>&1" || return 1
  sleep 1 # its seat and keyboard come a little after the socket
  local socket wayland="" ipc=""
  for socket in "$runtime"/wayland-*; do
    [[ $socket == *.lock ]] || wayland=$(basename "$socket")
  done
  for socket in "$runtime"/sway-ipc.*; do ipc=$socket; done
  sway_env=(env -i PATH="$PATH" XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$wayland"
    SWAYSOCK="$ipc")
}
foot_focused() {
  as_user "${sway_env[@]}" swaymsg -t get_tree 2>/dev/null |
    python3 -c 'import json, sys
def walk(n):
    return (n.get("app_id") == "foot" and n.get("focused")) or any(map(walk, n.get("nodes", [])))
sys.exit(0 if walk(json.load(sys.stdin)) else 1)'
}
# Runs as nobody from the work folder: the folder the suite runs in may be
# closed to other users (a clone in a mktemp -d folder is).
as_user() {
  if [[ $(id -u) == 0 ]]; then
    (cd "$work" && exec setpriv --reuid=nobody --regid=nogroup --clear-groups "$@")
  else
    "$@"
  fi
}
# The same in the background, as the process whose id $! gives.
as_user_background() {
  if [[ $(id -u) == 0 ]]; then
    (cd "$work" && exec setpriv --reuid=nobody --regid=nogroup --clear-groups "$@") &
  else
    "$@" &
  fi
}

# The command that runs in the terminal: the program, then its status and the
# terminal's settings as it left them.
inner() {
  printf '%s' "trap : INT; env FLACKERSHOW_FRAME_LOG=$work/log LANG=C.UTF-8 $run_program --terminal; \
echo \$? >$work/status; stty -a >$work/stty; sleep 30"
}

# The terminal's command line, up to the shell command it runs.
terminal_command() {
  local title=flackertest
  case $client in
    xterm) terminal=(xterm -T "$title" -geometry 100x32 -e sh -c) ;;
    xterm-vt340) terminal=(xterm -ti vt340 -T "$title" -geometry 100x32 -e sh -c) ;;
    mlterm) terminal=(mlterm -T "$title" -g 100x32 -e sh -c) ;;
    kitty) terminal=(kitty -T "$title" -o remember_window_size=no -o initial_window_width=100c
      -o initial_window_height=32c sh -c) ;;
    alacritty) terminal=(alacritty -t "$title" -o window.dimensions.columns=100
      -o window.dimensions.lines=32 -e sh -c) ;;
    foot) terminal=(foot -W 100x32 sh -c) ;;
  esac
}

# Types KEYS (xdotool's names) into the terminal: through XTEST to the focused
# window under X (xterm ignores sent events), wtype under sway (each wtype is
# a new virtual keyboard, whose keymap foot must take in before its keys).
type_keys() {
  if [[ $client == foot ]]; then
    local k
    for k in "$@"; do
      case $k in
        space) as_user "${sway_env[@]}" wtype -s 200 ' ' ;;
        Escape) as_user "${sway_env[@]}" wtype -s 200 -k Escape ;;
        ctrl+c) as_user "${sway_env[@]}" wtype -s 200 -M ctrl c -m ctrl ;;
      esac
    done
  else
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key "$@"
  fi
}

screenshot() {
  if [[ $client == foot ]]; then
    as_user "${sway_env[@]}" grim "$work/shot-nobody.png" && cp "$work/shot-nobody.png" "$1"
  else
    import -window "$window" "$1"
  fi
}

# One run: start the terminal, wait for the title page; END is the key that
# ends it (Escape after Space, or ctrl+c); with a picture check on the first.
run() {
  local end=$1 picture=$2
  rm -f "$work/log" "$work/status" "$work/stty"
  terminal_command
  # A new window under sway does not always take the focus from one that was
  # closed: a compositor of its own for each run.
  if [[ $client == foot ]]; then
    rm -rf "$work/runtime"
    start_sway || { fail "sway did not start: $(tail -1 "$work/sway.log")"; return; }
  fi
  if [[ $client == foot ]]; then
    as_user_background "${sway_env[@]}" "${terminal[@]}" "$(inner)" >"$work/term.log" 2>&1
  else
    "${terminal[@]}" "$(inner)" >"$work/term.log" 2>&1 &
  fi
  term=$!
  pids+=("$term")
  wait_for 20 has "$work/log" text || { fail "no title page"; kill "$term"; return; }
  if [[ $client != foot ]]; then
    window=$(xdotool search --name flackertest | head -1)
  else
    # The window takes the keyboard's focus once sway has mapped it, a little
    # after the program has started; a key the title page passes over first.
    wait_for 10 foot_focused || fail "foot's window never took the focus"
    sleep 0.5
    as_user "${sway_env[@]}" wtype a
    sleep 0.3
  fi
  sed -n 's/^mode [0-9]* pictures \([a-z0-9]*\) colours \([a-z0-9]*\).*/\1 \2/p' "$work/log" \
    | head -1 >"$work/mode"
  if [[ $end == Escape ]]; then
    type_keys space
    wait_for 10 has "$work/log" page || fail "Space drew no candle"
    # Our process's CPU while it animates (the terminal's own is not ours).
    local pid ticks
    pid=$(sed -n 's/^start [0-9]* pid \([0-9]*\).*/\1/p' "$work/log")
    ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0)
    sleep 1.5
    cpu=$(awk -v before="$ticks" -v hz="$(getconf CLK_TCK)" \
      '{ printf "%.1f", 100 * ($14 + $15 - before) / hz / 1.5 }' "/proc/$pid/stat" 2>/dev/null)
    if [[ $picture == yes ]]; then
      local when attempt
      when=$(awk '/^page/ { print $2; exit }' "$work/log")
      rm -rf "$work/frames"
      "$recorder" --start "$(date -d "@$((when / 1000000000)).$(printf %09d $((when % 1000000000)))" +%H:%M:%S.%3N)" \
        --frames 1-90 --out "$work/frames" --quiet
      # A screenshot may catch the terminal halfway through drawing a frame
      # (on a loaded machine): up to three, a moment apart.
      for attempt in 1 2 3; do
        screenshot "$work/shot.png"
        match=$(python3 "$check" picture "$work/shot.png" "$work/log" "$work/frames" \
          "$(cut -d' ' -f1 "$work/mode")") && break
        ((attempt < 3)) || fail "$match"
        sleep 0.2
      done
      bytes=$(python3 "$check" bytes "$work/log")
    fi
  fi
  type_keys "$end"
  wait_for 10 test -s "$work/stty" || { fail "$end did not end the program"; kill "$term" 2>/dev/null; return; }
  local want=0
  [[ $end == ctrl+c ]] && want=130
  [[ $(cat "$work/status") == "$want" ]] || fail "$end: status $(cat "$work/status"), not $want"
  grep -qw -- "-icanon\|-echo" "$work/stty" && fail "$end: the terminal was not put back"
  sleep 0.3 # the terminal draws what it was given
  screenshot "$work/after.png"
  python3 "$check" cleared "$work/after.png" || fail "$end: the picture stayed on the screen"
  kill "$term" 2>/dev/null
  wait "$term" 2>/dev/null
  if [[ $client == foot ]]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
}

# One client's two runs (Esc, Ctrl-C) in a new work folder and server.
one_client() {
  work=$(mktemp -d -p "$top")
  chmod 755 "$work"
  if [[ $client != foot ]]; then
    start_x || { fail "Xvfb did not start"; return; }
  fi
  # Under sway the program runs as nobody, who may not reach the build tree.
  run_program=$program
  if [[ $client == foot ]]; then
    run_program=$work/flackershow
    cp "$program" "$run_program"
  fi
  match="-" bytes="- -" cpu="-"
  run Escape yes
  run ctrl+c no
  echo "$client $(cat "$work/mode") $match $bytes $cpu"
  if [[ $client != foot ]]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
}

for client in "${clients[@]}"; do
  test_name=$client
  binary=${client%-vt340}
  if ! have "$binary"; then
    echo "$client skipped: not installed"
    continue
  fi
  if [[ $client == foot ]] && ! have sway wtype grim; then
    echo "foot skipped: sway, wtype or grim missing"
    continue
  fi
  ran=$((ran + 1))
  # A machine loaded by the whole suite can catch a client mid-start (its
  # window not yet at its size): a failed client gets one more try from the
  # start, and fails only if that fails too.
  before=$failures
  one_client
  if ((failures > before)); then
    echo "$client: failed once; trying again from a new server"
    failures=$before
    one_client
  fi
done
((ran > 0)) || skip "none of ${clients[*]} is installed"
((failures == 0))
