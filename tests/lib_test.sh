#!/usr/bin/env bash
# tests/lib.sh itself, as the scripts use it: each row a script that sources
# it, the status it must end with, and a pattern its standard error must
# match. A fail that did not fail would pass every test that relies on it; a
# processor time summed as awk's %d does would stop at 2.1 s.
# Usage: lib_test.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/lib.sh
source "$here/lib.sh" lib_test
keep_going=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# script body (after sourcing lib.sh as "t")   status   standard error (a pattern)
# shellcheck disable=SC2016 # the bodies are bash -c's, their $lib its own
cases=(
  'fail "broken"; echo went on|1|t: FAIL: broken'
  'set -e; fail "broken"; echo went on|1|t: FAIL: broken'
  'keep_going=1; fail one; fail two; finish_checks done|1|*t: FAIL: two*t: 2 failed'
  'keep_going=1; finish_checks done|0|'
  'set -e; keep_going=1; fail one; finish_checks; echo went on|1|*t: 1 failed'
  'fail_context() { echo "the log says why"; }; fail broken|1|t: FAIL: broken*the log says why'
  'skip "no X"|77|t: skipped: no X'
  'skip_status=0; skip "no X"|0|t: skipped: no X'
  'need bash no-such-tool-here|77|t: skipped: no-such-tool-here is missing'
  'need bash sh; have bash sh && ! have bash no-such-tool-here|0|'
  'wait_for 2 test -e /; ! wait_for 0 false|0|'
  'source "$lib" other; fail x|1|other: FAIL: x'
  'keep_going=1; fail one; source "$lib"; finish_checks|1|*t: 1 failed'
  'cpu_percent p 0 3000000000 100000000000 x; echo "<$p>" >&2|0|<3.000>'
  'cpu_percent p 1000 1275 10000 x; echo "<$p>" >&2|0|<2.750>'
  'cpu_percent p 5 4 1000 x; echo went on|1|t: FAIL: x: the processor time went back by 1 ns'
  'cpu_percent p 0 $(($(nproc) * 1000 + 1)) 1000 x|1|t: FAIL: x: *more than * processors give'
  'cpu_percent p 0 0 0 x|1|t: FAIL: x: processor time over no wall time (0 ns)'
  'keep_going=1; cpu_percent p 5 4 1000 x; echo "<$p>" >&2; finish_checks|1|*FAIL*<>*1 failed'
  'n=$(cpu_ns $$); ((n > 0)) && ! cpu_ns 999999999|0|'
)
for row in "${cases[@]}"; do
  IFS='|' read -r body want pattern <<<"$row"
  status=0
  lib="$here/lib.sh" bash -c "source \"\$lib\" t; $body" >"$work/out" 2>"$work/err" || status=$?
  err=$(cat "$work/err")
  [[ $status == "$want" ]] || fail "$body: status $status, not $want ($err)"
  # shellcheck disable=SC2053 # the row's pattern is a pattern
  [[ $err == $pattern ]] || fail "$body: standard error '$err' is not '$pattern'"
  ! grep -q "went on" "$work/out" || fail "$body: the script went on after it failed"
done
finish_checks "${#cases[@]} cases"
