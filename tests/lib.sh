# shellcheck shell=bash
# What the shell tests and benchmarks share. Source it first, with the name
# that starts the script's messages (the script's file name when none):
#   source "$(dirname "$0")/lib.sh" NAME            (a script in tests/)
#   source "$(dirname "$0")/../tests/lib.sh" NAME   (a script in bench/)
# Sourcing only sets test_name, failures, keep_going and skip_status and
# defines the functions below: it starts nothing, sets no shell option and
# traps nothing. A script that sources it again (through another sourced
# file) keeps its name and its count of failures.

if [[ -z ${test_lib_loaded:-} ]]; then
  test_lib_loaded=1
  test_name=${1:-$(basename "$0" .sh)}
  # How many fail calls there were while keep_going was 1.
  failures=0
  # 1: fail counts and the script goes on; 0: fail ends the script.
  keep_going=0
  # The status that skip ends with: ctest's SKIP_RETURN_CODE for a test; a
  # benchmark sets 0, as a tool it lacks is no failure of scripts/bench.
  skip_status=77
elif [[ -n ${1:-} ]]; then
  test_name=$1
fi

# fail MESSAGE...: "NAME: FAIL: MESSAGE" on standard error, and the script
# ends with status 1. With keep_going=1 the script goes on instead, failures
# counts it, and finish_checks gives the status at the end. A script that
# defines a function fail_context has its output follow the message (what
# explains a failure: the program's own output, say).
fail() {
  echo "$test_name: FAIL: $*" >&2
  if declare -F fail_context >/dev/null; then fail_context >&2; fi
  if ((keep_going)); then
    failures=$((failures + 1))
    return 0
  fi
  exit 1
}

# finish_checks [MESSAGE...]: the script's last command, whose status is the
# script's: 1 when fail was called with keep_going=1 ("NAME: N failed"), else
# 0 after "NAME: MESSAGE" (when given).
finish_checks() {
  if ((failures > 0)); then
    echo "$test_name: $failures failed" >&2
    return 1
  fi
  (($# == 0)) || echo "$test_name: $*"
}

# skip REASON...: "NAME: skipped: REASON" on standard error, and the script
# ends with skip_status (77, or 0 in a benchmark).
skip() {
  echo "$test_name: skipped: $*" >&2
  exit "$skip_status"
}

# have TOOL...: whether every TOOL is a command on PATH.
have() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || return 1
  done
}

# need TOOL...: skips the script ("TOOL is missing") unless every TOOL is a
# command on PATH.
need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is missing"
  done
}

# wait_for SECONDS COMMAND...: runs COMMAND every 0.05 s until it succeeds;
# false once SECONDS have passed without.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# start_xvfb SCREEN FOLDER: starts an Xvfb with one screen of SCREEN
# (WIDTHxHEIGHTxDEPTH) on a display number it picks itself, without TCP, its
# log in FOLDER. Once it accepts clients, sets started_pid (which the caller
# stops) and started_display (":N") and returns 0; when it ends first or
# gives no display within 10 s, says so on standard error and returns 1.
# shellcheck disable=SC2034 # started_pid and started_display are the caller's
start_xvfb() {
  local screen=$1 fdfile
  fdfile=$(mktemp -p "$2" xvfb.XXXXXX)
  # Xvfb writes the display number to the descriptor once it is ready.
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$fdfile" >"$fdfile.log" 2>&1 &
  started_pid=$!
  started_display=""
  local deadline=$((SECONDS + 10))
  until [[ -s $fdfile ]]; do
    if ! kill -0 "$started_pid" 2>/dev/null; then
      echo "$test_name: Xvfb did not start: $(cat "$fdfile.log")" >&2
      return 1
    fi
    if ((SECONDS >= deadline)); then
      echo "$test_name: Xvfb gave no display within 10 s" >&2
      return 1
    fi
    sleep 0.05
  done
  started_display=":$(cat "$fdfile")"
}

# cpu_ns PID: the processor time PID's threads have had so far, in
# nanoseconds (each thread's schedstat), summed in bash's 64-bit arithmetic
# (awk's printf "%d" stops at 2^31 - 1 ns, 2.1 s, in Debian's mawk). A thread
# that has ended no longer counts. False, printing nothing, when PID has no
# threads (it has ended).
cpu_ns() {
  local file run total=0 threads=0
  for file in /proc/"$1"/task/*/schedstat; do
    { read -r run _ <"$file"; } 2>/dev/null || continue
    total=$((total + run))
    threads=$((threads + 1))
  done
  ((threads > 0)) || return 1
  echo "$total"
}

# cpu_percent VARIABLE BEFORE AFTER WALL_NS WHAT: sets VARIABLE to the
# processor time from BEFORE to AFTER (two cpu_ns) over WALL_NS nanoseconds
# of wall time, in percent of one core with three decimals ("2.750"). A figure
# that cannot be is a failure (fail, naming WHAT) rather than a number: no
# wall time, less processor time than none (a thread that ended took its
# time along), or more than all the machine's processors can give. (Its own
# variables start with cpu_, so that VARIABLE is the caller's.)
cpu_percent() {
  local cpu_used=$(($3 - $2)) cpu_wall=$4 cpu_cores cpu_thousandths
  cpu_cores=$(nproc)
  if ((cpu_wall <= 0)); then
    fail "$5: processor time over no wall time ($cpu_wall ns)"
  elif ((cpu_used < 0)); then
    fail "$5: the processor time went back by $((-cpu_used)) ns"
  elif ((cpu_used > cpu_cores * cpu_wall)); then
    fail "$5: $cpu_used ns of processor time in $cpu_wall ns of wall time, more than $cpu_cores processors give"
  else
    cpu_thousandths=$((cpu_used * 100000 / cpu_wall))
    printf -v "$1" '%d.%03d' $((cpu_thousandths / 1000)) $((cpu_thousandths % 1000))
    return 0
  fi
  printf -v "$1" '%s' ""
}
