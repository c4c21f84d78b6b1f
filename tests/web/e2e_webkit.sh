#!/usr/bin/env bash
# The web page in WebKitGTK (e2e_webkit.mjs: MiniBrowser through Debian's
# WebKitWebDriver) on a private Xvfb, with what it needs (setup.sh).
# Usage: e2e_webkit.sh SOURCE_DIR FLACKERSHOW_RECORD
# Exit status 77 (skipped) when WebKitWebDriver, Xvfb, Emscripten, node or npm
# is missing.
set -euo pipefail
usage="usage: e2e_webkit.sh SOURCE_DIR FLACKERSHOW_RECORD"
source_dir=$(cd "${1:?$usage}" && pwd)
recorder=${2:?$usage}
# shellcheck source=tests/lib.sh
source "$source_dir/tests/lib.sh" e2e_webkit
need WebKitWebDriver Xvfb emcc node npm python3
source "$source_dir/tests/web/setup.sh"
setup_web
source "$source_dir/tests/xvfb.sh" e2e_webkit
node "$source_dir/tests/web/e2e_webkit.mjs" "$source_dir/build-web/site" "$recorder" \
  "$source_dir/picture/font_8x14.cpp" "$work" "$(command -v WebKitWebDriver)"
