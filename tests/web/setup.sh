# shellcheck shell=bash
# Sourced by the web page's tests and benchmark: builds the page (its icons in
# the release build, then the web preset, build-web/site) and installs
# playwright-core and puppeteer-core from the lock file
# (npm ci, only when the installed one differs). Needs $source_dir, and fail
# (tests/lib.sh) for a step that fails.
# shellcheck disable=SC2154 # source_dir is the caller's
setup_web() {
  local here="$source_dir/tests/web" package pinned installed
  (
    cd "$source_dir"
    [[ -f build/CMakeCache.txt ]] || cmake --preset release >/dev/null
    [[ -f build-web/CMakeCache.txt ]] || cmake --preset web >/dev/null
    cmake --build --preset release --target flackershow_web_icons -j 4 >/dev/null
    cmake --build --preset web -j 4 >/dev/null
  ) || fail "the page does not build (cmake --build --preset web)"
  for package in playwright-core puppeteer-core; do
    pinned=$(node -p 'require(process.argv[1]).packages["node_modules/" + process.argv[2]].version' \
      "$here/package-lock.json" "$package")
    installed=$(node -p 'try { require(process.argv[1]).version } catch { "" }' \
      "$here/node_modules/$package/package.json")
    if [[ $installed != "$pinned" ]]; then
      # Both drive the browsers of the machine: nothing downloads one.
      (cd "$here" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error \
        >/dev/null) || fail "npm ci in tests/web failed"
      break
    fi
  done
}
