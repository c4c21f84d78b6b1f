# shellcheck shell=bash
# Sourced by what runs flackershow.exe under Wine (its test, its benchmark,
# the README's picture). Debian keeps the 64-bit loader in its library
# folder, not on PATH: sets wine and wineserver. After tests/xvfb.sh (work, fail,
# cleanup), new_wine_prefix makes a fresh prefix in the work folder (wineboot,
# a few seconds) and stops its server, and the window manager of wm_pid if
# any, on every way out. Wine's own dialogs for .NET and HTML support are not
# wanted.
# shellcheck disable=SC2154
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
wm_pid=""

stop_wine() {
  if [[ -d ${WINEPREFIX:-} ]]; then "$wineserver" -k 2>/dev/null || true; fi
  if [[ -n $wm_pid ]]; then kill "$wm_pid" 2>/dev/null || true; fi
  cleanup
}

new_wine_prefix() {
  export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  trap stop_wine EXIT
  if ! "$wine" wineboot -i >"$work/wineboot.txt" 2>&1; then
    fail "wineboot failed: $(cat "$work/wineboot.txt")"
  fi
  "$wineserver" -w
}
