#!/usr/bin/env bash
# The program in the terminals people use, each under an X server (or a
# headless compositor) of its own, run by an interactive shell with job
# control as a user runs it. For each client:
#   - the mode it chooses;
#   - the picture 1.5 s after Space and again after BURN seconds (default 20)
#     of burning, against the recorder's frames;
#   - Esc, then in a second run Ctrl-Z (the terminal handed back, nothing
#     drawn while stopped, fg drawing again) and Ctrl-C, each ending or
#     stopping it with the terminal put back: its settings, the screen as it
#     was before the program started (nothing of the picture nor of the
#     program's queries left on it), nothing left in the shell's input, and
#     the window's title (and tmux's or screen's own) unchanged;
#   - the bytes a frame from the frame log, over the whole run.
# Prints one line per client: CLIENT PICTURES COLOURS MATCH% LATER_MATCH%
# MEAN_BYTES MOST_BYTES CPU% (of the program's process, animating, in % of
# one core).
# A client with a known fault of the program, not yet mended, is named in
# `known` below with the fault: its checks run and are reported, and a failure
# there skips the test (status 77) rather than failing it.
# Usage: e2e_clients.sh FLACKERSHOW FLACKERSHOW_RECORD [CLIENT...]
#   CLIENTS: xterm xterm-vt340 mlterm kitty alacritty foot urxvt st konsole
#            xfce4-terminal terminology zutty tmux-xterm tmux-mlterm
#            screen-xterm (default all)
#   BURN=SECONDS in the environment: how long the first run burns (>= 20)
#   KEEP_SHOTS=DIR in the environment: the screenshots of failed checks and
#   each client's frame log kept there
set -uo pipefail
program=$(realpath "$1")
recorder=$(realpath "$2")
shift 2
clients=("$@")
((${#clients[@]})) || clients=(xterm xterm-vt340 mlterm kitty alacritty foot urxvt st konsole
  xfce4-terminal terminology zutty tmux-xterm tmux-mlterm screen-xterm)
burn=${BURN:-20}
here=$(cd "$(dirname "$0")" && pwd)
check="$here/e2e_clients_check.py"

# Faults of the program still open in a client: CLIENT -> what goes wrong.
declare -A known=()

# shellcheck source=tests/lib.sh
source "$here/lib.sh" e2e_clients
need Xvfb xdotool import convert

# What the calling terminal says of itself is not the client's to inherit.
unset COLORTERM TMUX TMUX_PANE STY WINDOW TERM_PROGRAM TERM_PROGRAM_VERSION VTE_VERSION \
  KONSOLE_VERSION KITTY_WINDOW_ID WT_SESSION

top=$(mktemp -d)
chmod 755 "$top"
pids=()
# The multiplexers' servers outlive the terminal they were started in.
stop_multiplexer() {
  [[ -S ${work:-}/tmux.socket ]] && tmux -S "$work/tmux.socket" kill-server 2>/dev/null
  [[ -d ${work:-}/screens ]] && SCREENDIR=$work/screens screen -S flackertest -X quit >/dev/null 2>&1
  return 0
}
cleanup() {
  local p
  stop_multiplexer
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
pages() { grep -c '^page' "$work/log" 2>/dev/null; }
more_pages() { (($(pages) > $1)); }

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

# The shell's start-up file: job control on, as at a prompt; once the test
# says go, the program; its status and the terminal's settings as it left
# them; after a stop (147 or 148), on resume, fg and the same again; then,
# after a moment for late replies, whatever the terminal left in the shell's
# input. The shell is dash, which leaves the terminal's settings as a job
# leaves them (bash and zsh put their own back after a job stops or dies by a
# signal, which would hide what the program left).
write_rc() {
  local w=$work
  cat >"$w/rc" <<EOF
set -m
trap : INT
while [ ! -e $w/go ]; do sleep 0.05; done
env FLACKERSHOW_FRAME_LOG=$w/log LANG=C.UTF-8 $(printf %q "$run_program") --terminal
echo \$? >$w/status
stty -a >$w/stty
if [ "\$(cat $w/status)" -ge 147 ] && [ "\$(cat $w/status)" -le 148 ]; then
  while [ ! -e $w/resume ]; do sleep 0.05; done
  fg >/dev/null
  echo \$? >$w/status2
  stty -a >$w/stty2
fi
sleep 0.5
stty -icanon min 0 time 0
cat >$w/input
stty icanon
touch $w/done
while :; do sleep 1; done
EOF
  chmod 644 "$w/rc"
}

# The terminal's command line, ending in the shell (an interactive dash with
# the start-up file above).
terminal_command() {
  local title=flackertest
  local shell=(env ENV="$work/rc" dash -i)
  # Inside a multiplexer, the shell is the multiplexer's first window's.
  case $client in
    tmux-*)
      # 24-bit colour through to the outer terminal, as the developer
      # document tells tmux's users; the status line shows the pane's title.
      cat >"$work/tmux.conf" <<'EOF'
set -g default-terminal tmux-256color
set -as terminal-features ',xterm*:RGB,mlterm*:RGB'
set -g automatic-rename off
set -g status-left ''
set -g status-right '#{pane_title}'
set -g window-status-format ''
set -g window-status-current-format ''
EOF
      shell=(tmux -S "$work/tmux.socket" -f "$work/tmux.conf" new-session "${shell[@]}")
      ;;
    screen-*)
      mkdir -p "$work/screens"
      chmod 700 "$work/screens"
      # 256 colours, as the developer document tells screen's users (its
      # own terminal type has 8, and the outer xterm's below names its 256);
      # its default of no bce.
      printf 'startup_message off\nterm screen-256color\n' >"$work/screenrc"
      shell=(env SCREENDIR="$work/screens" screen -S flackertest -c "$work/screenrc" "${shell[@]}")
      ;;
  esac
  case $client in
    xterm | tmux-xterm) terminal=(xterm -T "$title" -geometry 100x32 -e "${shell[@]}") ;;
    screen-xterm) terminal=(xterm -bg white -fg black -tn xterm-256color -T "$title" -geometry 100x32
      -e "${shell[@]}") ;;
    xterm-vt340) terminal=(xterm -ti vt340 -T "$title" -geometry 100x32 -e "${shell[@]}") ;;
    mlterm | tmux-mlterm) terminal=(mlterm -T "$title" -g 100x32 -e "${shell[@]}") ;;
    kitty) terminal=(kitty -T "$title" -o remember_window_size=no -o initial_window_width=100c
      -o initial_window_height=32c "${shell[@]}") ;;
    alacritty) terminal=(alacritty -t "$title" -o window.dimensions.columns=100
      -o window.dimensions.lines=32 -e "${shell[@]}") ;;
    foot) terminal=(foot -W 100x32 "${shell[@]}") ;;
    urxvt) terminal=(urxvt -title "$title" -geometry 100x32 -e "${shell[@]}") ;;
    st) terminal=(stterm -t "$title" -g 100x32 -e "${shell[@]}") ;;
    # Its tab's title (and so the window's) fixed, rather than the name of
    # whatever runs in it.
    konsole) terminal=(konsole --nofork --hide-menubar --hide-tabbar -p TerminalColumns=100
      -p TerminalRows=32 -p LocalTabTitleFormat="$title" -e "${shell[@]}") ;;
    xfce4-terminal) terminal=(xfce4-terminal --disable-server -T "$title" --dynamic-title-mode=none
      --geometry 100x32 --hide-menubar --hide-toolbar --hide-scrollbar -x "${shell[@]}") ;;
    terminology) terminal=(terminology -T "$title" --geometry=100x32 -e "${shell[*]}") ;;
    zutty) terminal=(zutty -title "$title" -geometry 100x32 -font DejaVuSansMono
      -fontpath /usr/share/fonts/truetype/dejavu -e "${shell[@]}") ;;
  esac
}

# The client's executables.
needs() {
  echo dash
  case $client in
    xterm-vt340) echo xterm ;;
    st) echo stterm ;;
    tmux-*) echo tmux "${client#tmux-}" ;;
    screen-*) echo screen "${client#screen-}" ;;
    foot) echo foot sway wtype grim ;;
    terminology) echo terminology openbox xprop ;;
    *) echo "$client" ;;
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
        ctrl+z) as_user "${sway_env[@]}" wtype -s 200 -M ctrl z -m ctrl ;;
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
    xdotool windowfocus --sync "$window" 2>/dev/null
    import -window "$window" "$1"
  fi
}

# The titles the program must leave as they were: the window's, and the
# multiplexer's own for the pane or window it runs in.
titles() {
  case $client in
    foot) as_user "${sway_env[@]}" swaymsg -t get_tree 2>/dev/null | python3 -c 'import json, sys
def walk(n):
    return [n.get("name")] if n.get("app_id") == "foot" else sum((walk(c) for c in n.get("nodes", [])), [])
print(walk(json.load(sys.stdin)))' ;;
    *) printf 'window "%s"' "$(xdotool getwindowname "$window" 2>/dev/null)" ;;
  esac
  case $client in
    tmux-*) printf ', pane "%s"' "$(tmux -S "$work/tmux.socket" display -p '#{pane_title}' 2>/dev/null)" ;;
    screen-*) printf ', screen "%s"' "$(SCREENDIR=$work/screens screen -S flackertest -Q title 2>/dev/null)" ;;
  esac
}

# The picture now against the recorder's frames FIRST to LAST of a run from
# the time of the first page: the best share in $share (a failure below it).
# KEEP_SHOTS=DIR in the environment keeps the screenshots of failures there.
picture_check() {
  local first=$1 last=$2 what=$3 when
  when=$(awk '/^page/ { print $2; exit }' "$work/log")
  rm -rf "$work/frames"
  "$recorder" --start "$(date -d "@$((when / 1000000000)).$(printf %09d $((when % 1000000000)))" +%H:%M:%S.%3N)" \
    --frames "$first-$last" --out "$work/frames" --quiet
  # A screenshot may catch the terminal halfway through drawing a frame
  # (on a loaded machine): up to three, a moment apart.
  for _ in 1 2 3; do
    screenshot "$work/shot.png"
    share=$(python3 "$check" picture "$work/shot.png" "$work/log" "$work/frames" \
      "$(cut -d' ' -f1 "$work/mode")" 2>&1) && return
    sleep 0.2
  done
  fail "$what: $share"
  keep "$work/shot.png" "$what"
  share=$(sed -n 's/.* matches \([0-9.]*\)%.*/\1/p' <<<"$share")
}
keep() {
  [[ -n ${KEEP_SHOTS:-} ]] && cp "$1" "$KEEP_SHOTS/$client-${2// /-}.png"
  return 0
}

# Starts the terminal with the shell and waits for its window; the titles
# and the screen as they are before the program starts.
launch() {
  rm -f "$work"/{log,status,stty,status2,stty2,input,done,go,resume}
  write_rc
  terminal_command
  # A new window under sway does not always take the focus from one that was
  # closed: a compositor of its own for each run.
  if [[ $client == foot ]]; then
    rm -rf "$work/runtime"
    start_sway || { not_started=1; fail "sway did not start: $(tail -1 "$work/sway.log")"; return 1; }
    as_user_background "${sway_env[@]}" "${terminal[@]}" >"$work/term.log" 2>&1
  else
    "${terminal[@]}" >"$work/term.log" 2>&1 &
  fi
  term=$!
  pids+=("$term")
  if [[ $client == foot ]]; then
    # The window takes the keyboard's focus once sway has mapped it.
    wait_for 10 foot_focused || { not_started=1; fail "foot's window never took the focus"; return 1; }
  else
    # (mapped: terminology names its window before it shows it; on a loaded
    # machine it may take half a minute to start with its caches cold)
    wait_for 45 bash -c 'xdotool search --onlyvisible --name flackertest >/dev/null 2>&1' ||
      { not_started=1; fail "no window: $(tail -3 "$work/term.log")"; return 1; }
    window=$(xdotool search --onlyvisible --name flackertest | head -1)
  fi
  # The shell (and the multiplexer) at its start-up file, the window drawn.
  sleep 1.5
  # (the screenshot first: screen shows a query of its title on its message
  # line for a few seconds)
  screenshot "$work/before.png"
  titles >"$work/titles-before"
  touch "$work/go"
  wait_for 20 has "$work/log" text || { fail "no title page"; return 1; }
  if [[ $client == foot ]]; then
    # A key the title page passes over first: wtype's first keyboard.
    as_user "${sway_env[@]}" wtype a
    sleep 0.3
  fi
  sed -n 's/^mode [0-9]* pictures \([a-z0-9]*\) colours \([a-z0-9]*\).*/\1 \2/p' "$work/log" |
    head -1 >"$work/mode"
}

# The terminal as it was: STTY its settings, the titles, the shell's input
# empty; with SAME, the screen exactly as before the program, else only no
# candle on it.
put_back() {
  local what=$1 stty=$2 screen=$3
  grep -qw -- "-icanon\|-echo" "$stty" && fail "$what: the terminal's settings were not put back"
  sleep 0.3 # the terminal draws what it was given
  screenshot "$work/after.png"
  if [[ $screen == same ]]; then
    python3 "$check" same "$work/before.png" "$work/after.png" "$work/log" ||
      { fail "$what: the screen is not as it was"; keep "$work/before.png" "$what-before"; keep "$work/after.png" "$what-after"; }
  else
    python3 "$check" cleared "$work/after.png" || fail "$what: the picture stayed on the screen"
  fi
  [[ $(titles) == "$(cat "$work/titles-before")" ]] ||
    fail "$what: the titles changed from $(cat "$work/titles-before") to $(titles)"
}

# Ends a run: the terminal (and any multiplexer) closed.
close() {
  stop_multiplexer
  kill "$term" 2>/dev/null
  wait "$term" 2>/dev/null
  if [[ $client == foot ]]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
}

# The first run: Space, the picture at 1.5 s and after BURN s, our CPU, the
# bytes a frame; Esc ends it.
run_esc() {
  launch || { close; return; }
  type_keys space
  wait_for 10 has "$work/log" page || { fail "Space drew no candle"; close; return; }
  # Our process's CPU while it animates (the terminal's own is not ours).
  local pid ticks start=$SECONDS
  pid=$(sed -n 's/^start [0-9]* pid \([0-9]*\).*/\1/p' "$work/log")
  ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0)
  sleep 1.5
  cpu=$(awk -v before="$ticks" -v hz="$(getconf CLK_TCK)" \
    '{ printf "%.1f", 100 * ($14 + $15 - before) / hz / 1.5 }' "/proc/$pid/stat" 2>/dev/null)
  picture_check 1 90 "at 1.5 s"
  match=$share
  sleep $((burn - (SECONDS - start)))
  # The frame shown now, give or take the frames a loaded machine drops or
  # the terminal has still to draw.
  local k
  k=$(($(pages) - 1))
  picture_check $((k > 60 ? k - 60 : 1)) $((k + 20)) "after $burn s"
  later=$share
  bytes=$(python3 "$check" bytes "$work/log")
  type_keys Escape
  wait_for 10 test -e "$work/done" || { fail "Esc did not end the program"; close; return; }
  [[ $(cat "$work/status") == 0 ]] || fail "Esc: status $(cat "$work/status"), not 0"
  put_back Esc "$work/stty" same
  [[ -s $work/input ]] && fail "Esc: left in the shell's input: $(od -c "$work/input" | head -3)"
  close
}

# The second run: Space, Ctrl-Z (the terminal handed back, nothing drawn
# while stopped), fg (drawing again), Ctrl-C ending it.
run_stop() {
  launch || { close; return; }
  type_keys space
  wait_for 10 has "$work/log" page || { fail "Space drew no candle"; close; return; }
  sleep 1
  type_keys ctrl+z
  wait_for 10 test -s "$work/status" || { fail "Ctrl-Z did not stop the program"; close; return; }
  [[ $(cat "$work/status") == 14[78] ]] ||
    fail "Ctrl-Z: status $(cat "$work/status"), not 147 or 148 (stopped)"
  put_back Ctrl-Z "$work/stty" cleared
  local before
  before=$(pages)
  sleep 0.5
  (($(pages) == before)) || fail "Ctrl-Z: drawing on while stopped"
  touch "$work/resume"
  wait_for 10 more_pages "$before" || fail "fg: nothing drawn"
  sleep 0.5
  type_keys ctrl+c
  wait_for 10 test -e "$work/done" || { fail "Ctrl-C did not end the program"; close; return; }
  [[ $(cat "$work/status2" 2>/dev/null) == 130 ]] ||
    fail "Ctrl-C: status $(cat "$work/status2" 2>/dev/null), not 130"
  put_back Ctrl-C "$work/stty2" cleared
  [[ -s $work/input ]] && fail "Ctrl-C: left in the shell's input: $(od -c "$work/input" | head -3)"
  close
}

# One client's two runs in a new work folder and server.
one_client() {
  work=$(mktemp -d -p "$top")
  chmod 755 "$work"
  if [[ $client != foot ]]; then
    start_x || { not_started=1; fail "Xvfb did not start"; return; }
  fi
  # terminology draws nothing until a window manager has configured its window
  # (nor shows one it made before the manager was there).
  wm=""
  if [[ $client == terminology ]]; then
    openbox >"$work/openbox.log" 2>&1 &
    wm=$!
    pids+=("$wm")
    wait_for 20 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
      { not_started=1; fail "openbox did not start: $(tail -1 "$work/openbox.log")"; }
  fi
  # Under sway the program runs as nobody, who may not reach the build tree.
  run_program=$program
  if [[ $client == foot ]]; then
    run_program=$work/flackershow
    cp "$program" "$run_program"
  fi
  match="-" later="-" bytes="- -" cpu="-"
  run_esc
  run_stop
  [[ -n ${KEEP_SHOTS:-} ]] && cp "$work/log" "$KEEP_SHOTS/$client.log"
  echo "$client $(cat "$work/mode" 2>/dev/null) $match $later $bytes $cpu"
  local p
  for p in $wm $([[ $client != foot ]] && echo "$server"); do
    kill "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
}

known_failed=()
for client in "${clients[@]}"; do
  test_name=$client
  # shellcheck disable=SC2046 # one word a command
  if ! have $(needs); then
    echo "$client skipped: one of $(needs) is not installed"
    continue
  fi
  ran=$((ran + 1))
  # A machine loaded by the whole suite can catch a client mid-start (its
  # window not yet at its size): a failed client gets one more try from the
  # start, and fails only if that fails too (one with a known fault, none).
  before=$failures
  tries=1
  not_started=0
  one_client
  # A shared machine's other X servers can take a display from under ours
  # (an Xvfb started with -displayfd holds no lock file): a client whose
  # window never came is tried a third time.
  while ((failures > before)) && [[ -z ${known[$client]:-} ]] &&
    ((tries == 1 || (tries == 2 && not_started))); do
    echo "$client: failed; trying again from a new server"
    failures=$before
    tries=$((tries + 1))
    not_started=0
    one_client
  done
  if [[ -n ${known[$client]:-} ]]; then
    if ((failures > before)); then
      echo "$client: known fault (${known[$client]}): the failures above are reported, not counted"
      known_failed+=("$client")
      failures=$before
    else
      echo "$client: passes, though listed with a known fault (${known[$client]}): take it off the list"
    fi
  fi
done
((ran > 0)) || skip "none of ${clients[*]} is installed"
test_name=e2e_clients
((${#known_failed[@]} == 0 || failures > 0)) || skip "known faults in ${known_failed[*]}"
finish_checks "${clients[*]}: every check passed"
