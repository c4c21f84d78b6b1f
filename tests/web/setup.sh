# Sourced by the web page's test and benchmark: builds the page (the web
# preset, build-web/site) and installs playwright-core from the lock file
# (npm ci, only when the installed one differs). Needs $source_dir; calls
# `setup_failed MESSAGE` when a step fails.
setup_web() {
  local here="$source_dir/tests/web" pinned installed
  (
    cd "$source_dir"
    [[ -f build-web/CMakeCache.txt ]] || cmake --preset web >/dev/null
    cmake --build --preset web -j 4 >/dev/null
  ) || setup_failed "the page does not build (cmake --build --preset web)"
  pinned=$(node -p 'require(process.argv[1]).packages["node_modules/playwright-core"].version' \
    "$here/package-lock.json")
  installed=$(node -p 'try { require(process.argv[1]).version } catch { "" }' \
    "$here/node_modules/playwright-core/package.json")
  if [[ $installed != "$pinned" ]]; then
    (cd "$here" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) ||
      setup_failed "npm ci in tests/web failed"
  fi
}
