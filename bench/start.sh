#!/usr/bin/env bash
# The recorder as a whole process, start-up included, side by side in one run
# with its floors, each pair run in turn so that the machine's drift moves
# both: a whole candle's life (--start 08:15:00 --until 16300) against a
# program that does 16,300 page memsets and nothing else (page_memsets), and
# the shortest run (--until 1) against flackershow --version. Medians of 21
# pairs; the libraries each maps.
# Targets: the life at most 2 x the memsets; --until 1 within 5 ms of
# --version; no FFmpeg library mapped without --video. Exit 1 if one is missed.
# Usage: bench/start.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
recorder="$build/recorder/flackershow-record"
program="$build/flackershow"
memsets="$build/bench/page_memsets"
pairs=21
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/../tests/lib.sh" start
for file in "$recorder" "$program" "$memsets"; do
  [[ -x $file ]] || fail "$file is not built"
done

# Microseconds of wall time that "$@" takes, its output thrown away.
micros() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || fail "$* failed"
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# side_by_side NAME -- A... -- B...: prints "A_median B_median ratio_median diff_median" in µs.
side_by_side() {
  local a=() b=() in_b=0 arg
  for arg in "$@"; do
    if [[ $arg == -- ]]; then in_b=1; continue; fi
    if ((in_b)); then b+=("$arg"); else a+=("$arg"); fi
  done
  micros "${a[@]}" >/dev/null # warms the caches
  micros "${b[@]}" >/dev/null
  local ta tb rows=()
  for ((i = 0; i < pairs; ++i)); do
    ta=$(micros "${a[@]}")
    tb=$(micros "${b[@]}")
    rows+=("$ta $tb")
  done
  local ma mb ratio diff
  ma=$(printf '%s\n' "${rows[@]}" | awk '{ print $1 }' | median)
  mb=$(printf '%s\n' "${rows[@]}" | awk '{ print $2 }' | median)
  ratio=$(printf '%s\n' "${rows[@]}" | awk '{ printf "%.4f\n", $1 / $2 }' | median)
  diff=$(printf '%s\n' "${rows[@]}" | awk '{ print $1 - $2 }' | median)
  echo "$ma $mb $ratio $diff"
}
status=0
verdict() { # verdict OK-CONDITION TEXT
  if awk "BEGIN { exit !($1) }"; then echo "  $2   ok"; else echo "  $2   MISSED"; status=1; fi
}
ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }

read -r life floor ratio _ < <(side_by_side "$recorder" --start 08:15:00 --until 16300 -- \
  "$memsets" 16300)
read -r short version _ difference < <(side_by_side "$recorder" --until 1 -- "$program" --version)
libraries=$(ldd "$recorder" | grep -c '=>' || true)
ffmpeg=$(ldd "$recorder" | grep -c -E 'libav|libx264|libvpx' || true)

echo "the recorder as a whole process, medians of $pairs pairs run in turn:"
echo "  a whole life: $(ms "$life") ms; 16,300 page memsets: $(ms "$floor") ms; ${ratio} x"
echo "  --until 1: $(ms "$short") ms; flackershow --version: $(ms "$version") ms"
echo "  libraries linked: $libraries, of them FFmpeg's: $ffmpeg"
verdict "$ratio <= 2" "a whole life at most 2 x 16,300 page memsets (${ratio} x)"
verdict "$difference <= 5000" "--until 1 within 5 ms of flackershow --version ($(ms "$difference") ms more)"
verdict "$ffmpeg == 0" "no FFmpeg library without --video ($ffmpeg)"
exit $status
