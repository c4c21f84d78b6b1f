#!/usr/bin/env bash
# What both executables do when the world around them fails, each case as a
# user or a script would meet it:
# - standard output on a full device: --help and --version end with status 1
#   and the reason;
# - a file-size limit (ulimit -f) for every kind of output: status 4, the
#   reason, and nothing left behind;
# - a pipe whose reader quits: status 4, "the reader of ... went away", and
#   the other outputs removed;
# - the signals that end a recording: the stop signals complete the outputs
#   up to the frame and say where they stopped, the others leave nothing;
#   one that comes as soon as the recorder can catch it still gets its line;
#   a FIFO with no reader does not swallow it;
# - the signals of a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS,
#   SIGABRT) end it by that signal, and leave nothing;
# - a memory limit too small for the run: one line, status 4, and nothing
#   left, not even the --out folder it made.
# Usage: record_safety.sh FLACKERSHOW_RECORD FLACKERSHOW
set -uo pipefail

recorder=${1:?usage: record_safety.sh FLACKERSHOW_RECORD FLACKERSHOW}
program=${2:?usage: record_safety.sh FLACKERSHOW_RECORD FLACKERSHOW}
recorder=$(realpath "$recorder")
program=$(realpath "$program")
scratch=$(mktemp -d)
children=()
cleanup() {
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$scratch"
}
trap cleanup EXIT
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh" record_safety
keep_going=1
# A fresh folder for a case; cd into it.
fresh() {
  local dir
  dir=$(mktemp -d "$scratch/case.XXXXXX")
  cd "$dir" || exit 1
}
# The names in the current folder but err.txt, on one line.
left() { find . -mindepth 1 -maxdepth 1 ! -name err.txt -printf '%f\n' | sort | tr '\n' ' '; }

# 1. Standard output on a full device.
for command in "$program --help" "$program --version" "$recorder --help" "$recorder --version"; do
  $command >/dev/full 2>"$scratch/err.txt"
  status=$?
  ((status == 1)) || fail "$command >/dev/full: status $status"
  grep -q "cannot write .* to standard output: No space left on device" "$scratch/err.txt" ||
    fail "$command >/dev/full said: $(cat "$scratch/err.txt")"
done
echo "record_safety: --help and --version on a full device: status 1 and the reason"

# 2. Every kind of output past the file-size limit (1 KiB).
for outputs in "--video v.mp4" "--video v.webm" "--gif g.gif" "--trace t.csv" "--title t.txt" \
  "--frames 1-3" "--frames 1-3 --aspect" "--title-png t.png"; do
  fresh
  # shellcheck disable=SC2086  # the options are words
  (ulimit -f 1 && exec "$recorder" --until 400 $outputs 2>err.txt)
  status=$?
  ((status == 4)) || fail "$outputs under ulimit -f: status $status: $(cat err.txt)"
  grep -q "File too large" err.txt || fail "$outputs under ulimit -f said: $(cat err.txt)"
  [[ -z $(left) ]] || fail "$outputs under ulimit -f left: $(left)"
done
echo "record_safety: past the file-size limit: status 4, the reason, nothing left, for every output"

# 3. A pipe whose reader quits after 1000 bytes, beside two other outputs.
fresh
mkfifo out.webm
head -c 1000 out.webm >/dev/null &
children+=($!)
timeout 60 "$recorder" --until 3000 --video out.webm --gif g.gif --trace t.csv 2>err.txt
status=$?
((status == 4)) || fail "a reader that quits: status $status: $(cat err.txt)"
grep -q "cannot write the video out.webm: the reader of out.webm went away" err.txt ||
  fail "a reader that quits: $(cat err.txt)"
[[ $(left) == "out.webm " ]] || fail "a reader that quits left: $(left)"
echo "record_safety: a reader that quits: status 4, '$(cat err.txt)'"

# Starts the recorder in the background with every signal at its default
# (a script's background job would ignore SIGINT and SIGQUIT), and waits
# until its handler for SIGINT is in place. Sets $pid.
start_caught() {
  env --default-signal=INT,QUIT "$recorder" "$@" 2>err.txt &
  pid=$!
  children+=("$pid")
  local tries
  for ((tries = 0; tries < 500; ++tries)); do
    local caught
    caught=$(sed -n 's/^SigCgt:\s*//p' "/proc/$pid/status" 2>/dev/null)
    [[ -n $caught ]] && (((16#$caught >> 1) & 1)) && return 0
    sleep 0.01
  done
  fail "the recorder never caught SIGINT"
}

# 4. The signals that end a recording mid-run.
long=(--until 100000000 --gif g.gif --trace t.csv --video v.webm --video-height 350)
ulimit -c 0 # the crash signals' core dumps
for signal in INT TERM HUP QUIT USR1 USR2 ALRM SEGV BUS FPE ILL TRAP SYS ABRT; do
  fresh
  start_caught "${long[@]}"
  sleep 0.3
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  number=$(kill -l "$signal")
  ((status == 128 + number)) || fail "SIG$signal: status $status: $(cat err.txt)"
  case $signal in
  INT | TERM | HUP)
    grep -q "interrupted at frame [0-9]*: outputs hold frames 1 to" err.txt ||
      fail "SIG$signal said: $(cat err.txt)"
    [[ $(left) == "g.gif t.csv v.webm " ]] || fail "SIG$signal left: $(left)"
    ;;
  *) [[ -z $(left) ]] || fail "SIG$signal left: $(left)" ;;
  esac
done
echo "record_safety: SIGINT, SIGTERM, SIGHUP complete the outputs; SIGQUIT, SIGUSR1, SIGUSR2," \
  "SIGALRM and the crash signals SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT leave nothing"

# 5. A SIGINT as soon as the recorder can catch it gets the usual line.
fresh
start_caught "${long[@]}"
kill -s INT "$pid"
wait "$pid"
status=$?
((status == 130)) || fail "an early SIGINT: status $status: $(cat err.txt)"
grep -q "interrupted" err.txt || fail "an early SIGINT said nothing"

# 6. A FIFO with no reader: the first SIGINT ends the wait.
fresh
mkfifo t.fifo
start_caught --until 30 --title t.fifo --gif g.gif
sleep 0.3
kill -s INT "$pid"
if ! timeout 5 tail --pid="$pid" -f /dev/null; then
  fail "a SIGINT did not end the wait for a FIFO's reader"
  kill -s KILL "$pid"
fi
wait "$pid"
status=$?
((status == 130)) || fail "a FIFO with no reader, SIGINT: status $status: $(cat err.txt)"
grep -q "interrupted while waiting for a reader of t.fifo" err.txt ||
  fail "a FIFO with no reader, SIGINT said: $(cat err.txt)"
[[ $(left) == "t.fifo " ]] || fail "a FIFO with no reader, SIGINT left: $(left)"
echo "record_safety: an early SIGINT and one during a wait for a FIFO's reader get their line"

# 7. A memory limit (10 MB of address space) too small for the run. (A
#    sanitizer build maps terabytes of shadow memory at its start: not there.)
if ldd "$recorder" | grep -q 'lib[a-z]*san\.'; then
  echo "record_safety: a memory limit: not under a sanitizer build"
else
  fresh
  (ulimit -v 9766 && exec "$recorder" --gif g.gif --aspect --frames 1-50 --out fr 2>err.txt)
  status=$?
  ((status == 4)) || fail "a memory limit: status $status: $(cat err.txt)"
  { [[ $(wc -l <err.txt) == 1 ]] && grep -q "out of memory" err.txt; } ||
    fail "a memory limit said: $(cat err.txt)"
  [[ -z $(left) ]] || fail "a memory limit left: $(left)"
  echo "record_safety: a memory limit: status 4, '$(cat err.txt)', nothing left"
fi

finish_checks passed
