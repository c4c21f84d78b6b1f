#!/usr/bin/env bash
# The web page's end-to-end tests with what they need: the page built (its
# icons by the release build, then the web preset, build-web/site),
# playwright-core and puppeteer-core installed from the lock file (npm ci,
# only when an installed one differs), and the browser of the test.
# Usage: e2e_web.sh SOURCE_DIR FLACKERSHOW_RECORD TEST
#   TEST: chromium (e2e.mjs), page (e2e_page.mjs, Chromium) or firefox
#   (e2e_firefox.mjs, Firefox ESR).
# Exit status 77 (skipped) when the browser, Emscripten, node or npm is missing.
set -euo pipefail

usage="usage: e2e_web.sh SOURCE_DIR FLACKERSHOW_RECORD chromium|page|firefox"
source_dir=$(cd "${1:?$usage}" && pwd)
recorder=${2:?$usage}
test=${3:?$usage}
here="$source_dir/tests/web"
case $test in
  chromium | page) browser=chromium ;;
  firefox) browser=firefox-esr ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
esac

# shellcheck source=tests/lib.sh
source "$source_dir/tests/lib.sh" e2e_web
need "$browser" emcc node npm python3

source "$here/setup.sh"
setup_web

work=$(mktemp -d "${TMPDIR:-/tmp}/e2e_web.XXXXXX")
trap 'rm -rf "$work"' EXIT
site="$source_dir/build-web/site"
font="$source_dir/picture/font_8x14.cpp"
case $test in
  chromium) node "$here/e2e.mjs" "$site" "$recorder" "$font" "$work" ;;
  page) node "$here/e2e_page.mjs" "$site" ;;
  firefox) node "$here/e2e_firefox.mjs" "$site" "$recorder" "$font" "$work" "$(command -v firefox-esr)" ;;
esac
