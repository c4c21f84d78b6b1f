# shellcheck shell=bash
# Sourced by the screensaver's end-to-end tests after tests/xvfb.sh and
# tests/e2e_window_lib.sh: a screenshot of a window held still, compared with
# the recorder's frames, and the end of a program another process started.
# Needs: app_pid (the program), log (its frame log), work, check
# (e2e_saver_check.py), and the recorder's frames in $work/ref.
# Sets for the caller: frame.
# shellcheck disable=SC2154,SC2034

# shows WINDOW WHAT [X0 Y0 X1 Y1]: with the program held still, a screenshot
# of WINDOW is the recorder's frame of that moment. A machine busy with other
# work may leave the display behind the program: three tries.
shows() {
  local window=$1 what=$2 pages try
  shift 2
  for try in 1 2 3; do
    kill -STOP "$app_pid"
    pages=$(log_count "$log" page)
    # What it sent before it stopped reaches the screen first.
    sleep 0.1
    import -window "$window" "$work/shot.png"
    kill -CONT "$app_pid"
    if frame=$(python3 "$check" frame "$work/shot.png" "$work/ref" \
      $((pages > 4 ? pages - 4 : 1)) "$pages" "$@" 2>"$work/check.txt"); then
      echo "${test_name}: $what: $(identify -format '%wx%h' "$work/shot.png"), frame $frame" \
        "exactly (after $pages pictures)"
      return 0
    fi
    echo "${test_name}: $what, try $try: $(cat "$work/check.txt")" >&2
    sleep 0.5
  done
  fail "$what: not the recorder's frame of its moment"
}


# ended_within SECONDS: whether the program another process started (whose
# zombie its parent may not have reaped yet) has ended within SECONDS.
ended_within() {
  local i
  for ((i = 0; i < $1 * 100; i++)); do
    [[ $(ps -o stat= -p "$app_pid") == Z* || -z $(ps -o stat= -p "$app_pid") ]] && return 0
    sleep 0.01
  done
  return 1
}
