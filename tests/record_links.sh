#!/usr/bin/env bash
# Outputs of flackershow-record through links planted by another user, run as
# two unprivileged users: in a sticky world-writable folder (as /tmp) a link,
# the output's own or a folder's on its path, is followed only when it
# belongs to the user or to the folder's owner, as the kernel's
# protected_symlinks rule has it, and no file of another user is ever
# replaced; a refusal is status 4 with the reason, and the file the link
# names stays as it was. In a folder anyone may write (no sticky bit), a
# neighbour who swaps the temporary file for a link while the recorder
# writes it never gets a file of the user written, run after run.
# Usage: record_links.sh FLACKERSHOW_RECORD
# Exit status 77 (skipped) when not run as root, or without setpriv, or when
# an unprivileged user cannot run the recorder where it is.
set -uo pipefail

recorder=$(realpath "${1:?usage: record_links.sh FLACKERSHOW_RECORD}")
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh" record_links
((EUID == 0)) || skip "needs root to act as two users"
need setpriv
user_a=65534 # nobody: the one who records
user_b=65533 # a free id: the neighbour who plants links
getent passwd "$user_b" >/dev/null && skip "uid $user_b is taken"
as() {
  local uid=$1
  shift
  setpriv --reuid="$uid" --regid="$uid" --clear-groups "$@"
}
as "$user_a" "$recorder" --version >/dev/null 2>&1 || skip "uid $user_a cannot run $recorder"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
keep_going=1

# Each case: what it is; who plants what in the shared folder (owner, name,
# the link's target or "file"); the recorder's options; the status; what the
# message says.
cases=(
  "another's link to my file, --gif|b|candle.gif|mine|--gif candle.gif|4|symbolic link of another user"
  "another's link to my file, --out|b|frame-000001.png|mine|--frames 1 --out .|4|symbolic link of another user"
  "another's link to my file, --trace|b|t.csv|mine|--trace t.csv|4|symbolic link of another user"
  "another's link to my file, --video|b|v.webm|mine|--video v.webm --video-height 350|4|symbolic link of another user"
  "another's link to my folder, --gif|b|out|home|--gif out/notes.txt|4|symbolic link of another user"
  "another's link to my folder, --out|b|out|home|--frames 1 --out out|4|symbolic link of another user"
  "another's link to my folder, deeper|b|out|home|--trace out/sub/../notes.txt|4|symbolic link of another user"
  "another's file|b|b.gif|file|--gif b.gif|4|belongs to another user"
  "my own link to my file|a|own.gif|mine|--gif own.gif|0|"
  "the folder owner's link to my file|root|root.gif|mine|--gif root.gif|0|"
)
for row in "${cases[@]}"; do
  IFS='|' read -r what owner name target options want says <<<"$row"
  home=$(mktemp -d "$scratch/home.XXXXXX")
  shared=$(mktemp -d "$scratch/shared.XXXXXX")
  chmod 1777 "$shared"
  echo "my notes" >"$home/notes.txt"
  echo "my notes" >"$home/frame-000001.png"
  mkdir "$home/sub"
  chown -R "$user_a:$user_a" "$home"
  case $owner in a) uid=$user_a ;; b) uid=$user_b ;; root) uid=0 ;; esac
  if [[ $target == file ]]; then
    # shellcheck disable=SC2016 # $1 is the inner shell's
    as "$uid" sh -c 'echo "not mine" >"$1"' sh "$shared/$name"
    guarded=$shared/$name
    before="not mine"
  elif [[ $target == home ]]; then
    as "$uid" ln -s "$home" "$shared/$name"
    guarded=$home/notes.txt
    before="my notes"
  else
    as "$uid" ln -s "$home/notes.txt" "$shared/$name"
    guarded=$home/notes.txt
    before="my notes"
  fi
  # shellcheck disable=SC2086  # the options are words
  (cd "$shared" && as "$user_a" "$recorder" --until 3 $options 2>"$scratch/err.txt")
  status=$?
  err=$(cat "$scratch/err.txt")
  ((status == want)) || fail "$what: status $status, not $want: $err"
  if ((want == 0)); then
    [[ -L $shared/$name && $(head -c 3 "$guarded") == GIF ]] ||
      fail "$what: the file the link names is not the GIF"
  else
    [[ $err == *"$says"* ]] || fail "$what: said '$err'"
    [[ $(cat "$guarded") == "$before" ]] || fail "$what: $guarded was changed"
    [[ $(cat "$home/frame-000001.png") == "my notes" ]] || fail "$what: my frame-000001.png was changed"
    leftover=$(find "$shared" "$home" -name '.*unfinished*')
    [[ -z $leftover ]] || fail "$what: left $leftover"
  fi
done

# Never a rename over another's file, even through my own link in my own folder.
home=$(mktemp -d "$scratch/home.XXXXXX")
theirs=$(mktemp -d "$scratch/theirs.XXXXXX")
chmod 777 "$theirs"
# shellcheck disable=SC2016 # $1 is the inner shell's
as "$user_b" sh -c 'echo "not mine" >"$1"' sh "$theirs/b.gif"
chown "$user_a:$user_a" "$home"
as "$user_a" ln -s "$theirs/b.gif" "$home/link.gif"
(cd "$home" && as "$user_a" "$recorder" --until 3 --gif link.gif 2>"$scratch/err.txt")
status=$?
((status == 4)) || fail "my link to another's file: status $status"
grep -q "belongs to another user" "$scratch/err.txt" ||
  fail "my link to another's file said: $(cat "$scratch/err.txt")"
[[ $(cat "$theirs/b.gif") == "not mine" ]] || fail "my link to another's file: it was replaced"

# The race: in a folder anyone may write, the neighbour watches for the
# recorder's temporary file and swaps it for a link to my notes. Whoever
# wins, my notes stay, the output is never the neighbour's link, and a lost
# output is status 4 with the reason.
races=40
swapped=()
echo "my notes" >"$scratch/notes.ref"
for options in "--gif g.gif --until 300" "--video v.webm --video-height 350 --until 60" \
  "--trace t.csv --until 2000" "--frames 1-40 --aspect --out ."; do
  open=$(mktemp -d "$scratch/open.XXXXXX")
  home=$(mktemp -d "$scratch/home.XXXXXX")
  chmod 777 "$open"
  echo "my notes" >"$home/notes.txt"
  chown -R "$user_a:$user_a" "$home"
  # Not through as(): $! must be the swapper itself, to end it.
  # shellcheck disable=SC2016 # the swapper's own script, its $1 and $2 its own
  setpriv --reuid="$user_b" --regid="$user_b" --clear-groups bash -c '
    shopt -s nullglob
    while :; do
      for f in "$1"/.*.unfinished.*; do
        [[ -L $f ]] || { ln -sfn "$2" "$f.swap" 2>/dev/null && mv -fT "$f.swap" "$f" 2>/dev/null; }
      done
    done' swapper "$open" "$home/notes.txt" &
  swapper=$!
  won=0
  for ((run = 0; run < races; ++run)); do
    # shellcheck disable=SC2086  # the options are words
    (cd "$open" && as "$user_a" "$recorder" --quiet $options 2>"$scratch/err.txt")
    status=$?
    err=$(cat "$scratch/err.txt")
    cmp -s "$home/notes.txt" "$scratch/notes.ref" || {
      fail "a race, $options: my notes were written (run $run, status $status)"
      echo "my notes" >"$home/notes.txt"
    }
    if ((status == 4)); then
      won=$((won + 1))
      [[ $err == *"taken away or replaced while being written"* ]] ||
        fail "a race, $options: said '$err'"
    elif ((status != 0)); then
      fail "a race, $options: status $status: $err"
    fi
    for out in "$open"/g.gif "$open"/v.webm "$open"/t.csv "$open"/t.txt "$open"/frame-*.png; do
      [[ -L $out ]] && fail "a race, $options: $out is the neighbour's link (status $status)"
    done
    rm -f "$open"/g.gif "$open"/v.webm "$open"/t.csv "$open"/t.txt "$open"/frame-*.png
  done
  kill "$swapper"
  wait "$swapper" 2>/dev/null
  swapped+=("${options%% *} $won/$races")
done
echo "record_links: races with a neighbour swapping the temporary file, swapped in time" \
  "(status 4): ${swapped[*]}; my notes unchanged every time"

# A python3 the neighbour can run, for the exchange below.
python=
for candidate in /usr/bin/python3 "$(command -v python3)"; do
  if as "$user_b" "$candidate" -c '' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[[ -n $python ]] || fail "no python3 that uid $user_b can run, for the folder exchange"

# The same for the --out folder the recorder makes: the neighbour moves it
# away and puts a link to my folder in its place while the frames are
# written. No frame lands in my folder; the run says its folder was replaced.
won=0
for ((run = 0; run < races; ++run)); do
  open=$(mktemp -d "$scratch/open.XXXXXX")
  home=$(mktemp -d "$scratch/home.XXXXXX")
  chmod 777 "$open"
  echo "my notes" >"$home/notes.txt"
  chown -R "$user_a:$user_a" "$home"
  # One atomic exchange of the folder and a link (renameat2), so that fr is
  # never missing.
  setpriv --reuid="$user_b" --regid="$user_b" --clear-groups "$python" -c '
import ctypes, os, sys
folder = os.path.join(sys.argv[1], "fr")
while not os.path.isdir(folder) or os.path.islink(folder):
    pass
os.symlink(sys.argv[2], folder + ".swap")
libc = ctypes.CDLL(None, use_errno=True)
libc.renameat2(-100, (folder + ".swap").encode(), -100, folder.encode(), 2)' "$open" "$home" &
  swapper=$!
  (cd "$open" && as "$user_a" "$recorder" --quiet --frames 1-400 --out fr 2>"$scratch/err.txt")
  status=$?
  kill "$swapper" 2>/dev/null
  wait "$swapper" 2>/dev/null
  [[ $(ls -A "$home") == notes.txt ]] || fail "a swapped --out folder: my folder got $(ls -A "$home")"
  if ((status == 4)); then
    won=$((won + 1))
    grep -Eq "(its folder|a folder on its path) was replaced" "$scratch/err.txt" ||
      fail "a swapped --out folder said: $(cat "$scratch/err.txt")"
  elif ((status != 0)); then
    fail "a swapped --out folder: status $status: $(cat "$scratch/err.txt")"
  fi
done
echo "record_links: a neighbour swapping the --out folder for a link, in time $won/$races:" \
  "no frame in my folder"

finish_checks "${#cases[@]} planted-link cases, a rename over another's file and the races: passed"
