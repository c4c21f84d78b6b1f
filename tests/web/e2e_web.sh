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

cd "$source_dir"
if [[ ! -f build-web/CMakeCache.txt ]]; then
  cmake --preset web >/dev/null
fi
cmake --build --preset web -j 4 >/dev/null || {
  echo "e2e_web: FAIL: the page does not build (cmake --build --preset web)" >&2
  exit 1
}

pinned=$(node -p 'require(process.argv[1]).packages["node_modules/playwright-core"].version' \
  "$here/package-lock.json")
installed=$(node -p 'try { require(process.argv[1]).version } catch { "" }' \
  "$here/node_modules/playwright-core/package.json")
if [[ $installed != "$pinned" ]]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) || {
    echo "e2e_web: FAIL: npm ci in tests/web failed" >&2
    exit 1
  }
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/e2e_web.XXXXXX")
trap 'rm -rf "$work"' EXIT
node "$here/e2e.mjs" "$source_dir/build-web/site" "$recorder" \
  "$source_dir/hosts/common/font_8x14.cpp" "$work"
