#!/usr/bin/env bash
# Measures the native Wayland window on sway (headless backend, pixman
# renderer: software rendering, as without a GPU) at its default size: the
# processor time while the candle burns, against its target, and while it
# burns on a workspace not shown. Called by
# bench/window.sh beside the figure under Xvfb; skipped (status 0) where sway
# cannot run. Usage: bench/window_wayland.sh FLACKERSHOW
set -euo pipefail
program=$1
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/../tests/lib.sh" "window on Wayland"
skip_status=0
need wtype
status=0
(
  # shellcheck source=tests/sway.sh
  source "$(dirname "$0")/../tests/sway.sh" "window on Wayland"
  # A copy nobody can run wherever the build tree is (a home folder, say).
  install -m 755 "$program" "$work/flackershow"
  program=$work/flackershow
  # The keyboard's keymap complete before the program starts (see
  # tests/e2e_window_sway.sh); Space a second later.
  nobody wtype -k space -s 1500 -k space >/dev/null 2>&1 &
  keyboard=$!
  sleep 0.5
  extra_env=(SDL_VIDEODRIVER=wayland FLACKERSHOW_FRAME_LOG="$work/out/frames.log")
  nobody "$program" >"$work/out/out.txt" 2>&1 &
  app_pid=$!
  wait "$keyboard" || true
  sleep 2
  grep -q '^page ' "$work/out/frames.log" || fail "no page presented"
  c0=$(cpu_ns "$app_pid")
  t0=$(date +%s%N)
  sleep 20
  c1=$(cpu_ns "$app_pid")
  t1=$(date +%s%N)
  # The window on a workspace not shown: the compositor asks for no frames.
  sway_msg '[title="^flackershow"] move to workspace 2' >/dev/null
  sleep 1
  h0=$(cpu_ns "$app_pid")
  s0=$(date +%s%N)
  sleep 10
  h1=$(cpu_ns "$app_pid")
  s1=$(date +%s%N)
  sway_msg '[title="^flackershow"] move to workspace 1' >/dev/null
  size=$(sway_msg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if (node.get("name") or "").startswith("flackershow") and node.get("pid"):
        print(str(node["rect"]["width"]) + "x" + str(node["rect"]["height"]))
        sys.exit()
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))')
  kill -TERM "$app_pid"
  wait "$app_pid" || true
  app_pid=""
  cpu_percent cpu "$c0" "$c1" $((t1 - t0)) "the candle burning"
  cpu_percent hidden "$h0" "$h1" $((s1 - s0)) "the candle on a workspace not shown"
  # shellcheck disable=SC2154 # the figures cpu_percent set
  python3 - "$cpu" "$hidden" "$size" <<'PY'
import sys
cpu, hidden = float(sys.argv[1]), float(sys.argv[2])
ok = cpu <= 3
print(f"window {sys.argv[3]} on sway (native Wayland, software rendering):")
print(f"  processor while the candle burns: {cpu:.2f}% of one core   (target at most 3%)"
      f"{'' if ok else '   MISSED'}")
print(f"  the same on a workspace not shown: {hidden:.2f}% of one core")
sys.exit(0 if ok else 1)
PY
) || status=$?
# The sway helper skips with 77 where sway cannot run.
[[ $status == 77 ]] && status=0
exit $status
