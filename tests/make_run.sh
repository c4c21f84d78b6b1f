#!/usr/bin/env bash
# `make run` in a fresh copy of the tree, with a package manager that has
# nothing installed and only notes what it is asked for: it must ask for what
# building and running need (no browser, Wine, Emscripten, MinGW, compositor,
# terminal emulator, FFmpeg or test library), build the program and nothing
# else (no test, benchmark or recorder), and end as make run does where there
# is nothing to show on.
# Usage: make_run.sh SOURCE_DIR
set -euo pipefail
src=$1
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh" make_run
git -C "$src" rev-parse --git-dir >/dev/null 2>&1 || skip "$src is not a Git checkout"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree" "$work/bin"
# The tree as it stands, uncommitted changes included, without any build.
git -C "$src" ls-files -z -c -o --exclude-standard |
  tar -C "$src" --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -C "$work/tree" -xf -

# dpkg-query finds nothing installed; apt-get notes its arguments; sudo runs
# what it is given.
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat >"$work/bin/apt-get" <<STUB
#!/bin/sh
echo "\$*" >>"$work/apt.log"
STUB
cat >"$work/bin/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
chmod +x "$work/bin/"*

status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u MAKEFLAGS -u MFLAGS -u MAKELEVEL PATH="$work/bin:$PATH" \
  make -C "$work/tree" run JOBS="${JOBS:-3}" </dev/null >"$work/out.txt" 2>&1 || status=$?
((status == 0)) || { cat "$work/out.txt" >&2; fail "make run ended with $status"; }
grep -q "nothing to show the candle on" "$work/out.txt" || { cat "$work/out.txt" >&2; fail "make run did not say there is nothing to show on"; }

asked=$(grep '^install' "$work/apt.log" || true)
[[ -n $asked ]] || fail "make run asked the package manager for nothing"
for package in chromium firefox-esr wine wine64 emscripten g++-mingw-w64-x86-64-posix sway \
  xwayland kitty xterm mlterm alacritty foot xscreensaver libgtest-dev libbenchmark-dev \
  libavcodec-dev libavformat-dev ffmpeg clang lintian xvfb; do
  [[ " $asked " == *" $package "* ]] && fail "make run asked for $package ($asked)"
done
for package in g++ cmake libsdl2-dev libchafa-dev; do
  [[ " $asked " == *" $package "* ]] || fail "make run did not ask for $package ($asked)"
done

build=$work/tree/build
[[ -x $build/flackershow ]] || fail "make run built no $build/flackershow"
built=$(find "$build" -type f -executable \( -name '*_test' -o -name '*_bench' \
  -o -name flackershow-record -o -name '*.so' \) -printf '%P\n')
[[ -z $built ]] || fail "make run built more than the program: $built"
read -ra words <<<"${asked#install}"
packages=0
for word in "${words[@]}"; do [[ $word == -* ]] || packages=$((packages + 1)); done
echo "make_run: asked apt-get for $packages packages; built only the program"
