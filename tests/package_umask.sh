#!/usr/bin/env bash
# The Debian packages made from a checkout taken under umask 002 (the
# default of many systems' users), whose files are 0664 and folders 0775:
# a copy of the tree's files with those modes, built and packaged under that
# umask, must give the same packages, modes and lintian's verdict as
# tests/package.sh checks. Skipped (77) where git or the packaging tools are
# missing, or the source is not a git checkout.
# Usage: package_umask.sh SOURCE_DIR VERSION [JOBS]
set -euo pipefail
source=$1
version=$2
jobs=${3:-3}
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh" package_umask
need git cmake cpack dpkg-deb lintian
git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1 || skip "$source is not a git checkout"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

umask 002
clone=$scratch/clone
mkdir "$clone"
# The tree's files as they stand (tracked, and new ones git does not ignore),
# with the modes a checkout under umask 002 gives them.
(cd "$source" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
  tar --null -T - -cf -) | tar -xf - -C "$clone" --no-same-owner
find "$clone" -type d -exec chmod 0775 {} +
find "$clone" -type f -perm /u+x -exec chmod 0775 {} +
find "$clone" -type f ! -perm /u+x -exec chmod 0664 {} +
[[ $(stat -c %a "$clone/packaging/copyright.in") == 664 ]] || fail "the copy's modes were not set"

build=$clone/build
cmake -S "$clone" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFLACKERSHOW_VIDEO=ON \
  -DFLACKERSHOW_TESTS=OFF -DFLACKERSHOW_BENCH=OFF >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log"; fail "configuring the copy failed"; }
cmake --build "$build" -j "$jobs" >"$scratch/build.log" 2>&1 ||
  { tail -n 40 "$scratch/build.log"; fail "building the copy failed"; }
"$(dirname "$0")/package.sh" "$build" "$clone" "$version" "$build/recorder/flackershow-record"
