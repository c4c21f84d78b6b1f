#!/usr/bin/env bash
# The web page under a real keyboard (e2e_keyboard.mjs) in one browser, on a
# private Xvfb, with what it needs (setup.sh).
# Usage: e2e_keyboard.sh SOURCE_DIR chromium|firefox
# Exit status 77 (skipped) when the browser, Xvfb, xdotool, Emscripten, node
# or npm is missing.
set -euo pipefail
usage="usage: e2e_keyboard.sh SOURCE_DIR chromium|firefox"
source_dir=$(cd "${1:?$usage}" && pwd)
which=${2:?$usage}
case $which in
  chromium) browser=chromium ;;
  firefox) browser=firefox-esr ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
esac
# shellcheck source=tests/lib.sh
source "$source_dir/tests/lib.sh" e2e_keyboard
need "$browser" Xvfb xdotool emcc node npm python3
source "$source_dir/tests/web/setup.sh"
setup_web
source "$source_dir/tests/xvfb.sh" e2e_keyboard
node "$source_dir/tests/web/e2e_keyboard.mjs" "$source_dir/build-web/site" "$which" \
  "$(command -v "$browser")"
