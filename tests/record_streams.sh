#!/usr/bin/env bash
# Outputs of flackershow-record named as a descriptor, as a user's shell sets
# them up: /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N are
# written through the descriptor itself, so that what the shell's `>>` or a
# `{ ...; } >` group put there before and after stays, byte for byte, and
# what the recorder adds is exactly the file it writes by name. A FIFO gets
# the same bytes; an MP4, which needs a file of its own, is refused without
# touching the descriptor's file.
# Usage: record_streams.sh FLACKERSHOW_RECORD
set -uo pipefail

recorder=$(realpath "${1:?usage: record_streams.sh FLACKERSHOW_RECORD}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh" record_streams
keep_going=1
cd "$scratch" || exit 1
run=(--until 3 --key 0:space)
"$recorder" "${run[@]}" --trace ref.csv --title ref.txt --gif ref.gif --title-png ref.png ||
  fail "the reference run failed"
printf 'line 1\n' >one.txt
{
  echo before
  cat ref.csv
  echo after
} >group.txt

# Each case: what it is; the shell command ($R is the recorder, $run its
# usual options); the file it makes; what that file must hold afterwards
# (files joined in order).
# shellcheck disable=SC2016 # the commands are bash -c's, their $R and $run its own
cases=(
  '>> keeps what the file held|echo "line 1" >f; "$R" $run --trace /dev/stdout >>f|f|one.txt ref.csv'
  'a group keeps the lines before and after|{ echo before; "$R" $run --trace /dev/stdout; echo after; } >f|f|group.txt'
  '2>> keeps the log|echo "line 1" >f; "$R" $run --title /dev/stderr 2>>f|f|one.txt ref.txt'
  'a GIF on /dev/fd/3|echo "line 1" >f; "$R" $run --gif /dev/fd/3 3>>f|f|one.txt ref.gif'
  'a PNG on /proc/self/fd/4|echo "line 1" >f; "$R" $run --title-png /proc/self/fd/4 4>>f|f|one.txt ref.png'
  'a FIFO|mkfifo p; cat p >f & "$R" $run --gif p; wait|f|ref.gif'
)
for row in "${cases[@]}"; do
  IFS='|' read -r what command made want <<<"$row"
  dir=$(mktemp -d "$scratch/case.XXXXXX")
  read -ra files <<<"$want"
  (cd "$dir" && cat "${files[@]/#/$scratch/}" >want)
  (cd "$dir" && R=$recorder run="${run[*]}" bash -c "$command" 2>"$dir/err.txt")
  status=$?
  [[ -s $dir/err.txt ]] && fail "$what said: $(cat "$dir/err.txt")"
  ((status == 0)) || fail "$what: status $status"
  cmp -s "$dir/$made" "$dir/want" || fail "$what: $made is not what it should hold"
  leftover=$(find "$dir" -name '.*unfinished*')
  [[ -z $leftover ]] || fail "$what: left $leftover"
done
echo "record_streams: ${#cases[@]} outputs on descriptors and a FIFO hold exactly what they should"

# A video appended to a file through standard output (a link gives it its
# ending): a WebM streams there after what the file held; an MP4 is refused
# and the file keeps what it held.
ln -s /dev/stdout out.webm
ln -s /dev/stdout out.mp4
printf 'line 1\n' >v.webm
"$recorder" "${run[@]}" --video out.webm --video-height 350 --quiet >>v.webm 2>err.txt ||
  fail "a WebM on >>: status $?: $(cat err.txt)"
[[ $(head -n 1 v.webm) == "line 1" && $(tail -c +8 v.webm | head -c 4 | od -An -tx1 | tr -d ' ') == 1a45dfa3 ]] ||
  fail "a WebM on >> does not follow the line the file held"
printf 'line 1\n' >v.mp4
"$recorder" "${run[@]}" --video out.mp4 --quiet >>v.mp4 2>err.txt
status=$?
((status == 4)) || fail "an MP4 on >>: status $status"
grep -q "an MP4 needs a file it can seek in" err.txt || fail "an MP4 on >> said: $(cat err.txt)"
cmp -s v.mp4 one.txt || fail "an MP4 on >> changed the file"
echo "record_streams: a WebM streams after what the file held; an MP4 is refused, status 4"

finish_checks passed
