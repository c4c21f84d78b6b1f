#!/usr/bin/env bash
# The web page's end-to-end test (e2e.mjs) with what it needs: the page built
# (the web preset, build-web/site), playwright-core installed from the lock
# file (npm ci, only when the installed one differs), Debian's Chromium.
# Usage: e2e_web.sh SOURCE_DIR FLACKERSHOW_RECORD
# Exit status 77 (skipped) when Chromium, Emscripten, node or npm is missing.
set -euo pipefail

source_dir=$(cd "${1:?usage: e2e_web.sh SOURCE_DIR FLACKERSHOW_RECORD}" && pwd)
recorder=${2:?usage: e2e_web.sh SOURCE_DIR FLACKERSHOW_RECORD}
here="$source_dir/tests/web"

for tool in chromium emcc node npm python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "e2e_web: $tool is missing; skipped" >&2
    exit 77
  fi
done

setup_failed() {
  echo "e2e_web: FAIL: $*" >&2
  exit 1
}
source "$here/setup.sh"
setup_web

work=$(mktemp -d "${TMPDIR:-/tmp}/e2e_web.XXXXXX")
trap 'rm -rf "$work"' EXIT
node "$here/e2e.mjs" "$source_dir/build-web/site" "$recorder" \
  "$source_dir/picture/font_8x14.cpp" "$work"
