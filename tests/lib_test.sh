#!/usr/bin/env bash
# tests/lib.sh itself, as the scripts use it: each row a script that sources
# it, the status it must end with, and a pattern its standard error must
# match. A fail that did not fail would pass every test that relies on it.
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
