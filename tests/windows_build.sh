#!/usr/bin/env bash
# What make windows made: flackershow.exe and flackershow.scr import no DLL
# beyond those every Windows has (no C++ runtime, libgcc or winpthread DLL),
# carry their icon, version, copyright and manifest (per-monitor DPI
# awareness v2, the UTF-8 code page, common controls 6), and the .zip holds
# both with the Windows README and both licences.
# Usage: windows_build.sh BUILD_WINDOWS_DIR VERSION
# Exit status 77 (skipped) when MinGW-w64's objdump is missing.
set -euo pipefail

dir=${1:?usage: windows_build.sh BUILD_WINDOWS_DIR VERSION}
version=${2:?usage: windows_build.sh BUILD_WINDOWS_DIR VERSION}
objdump=x86_64-w64-mingw32-objdump
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh" windows_build
need "$objdump"
for exe in "$dir/flackershow.exe" "$dir/flackershow.scr"; do
  [[ -f $exe ]] || fail "no $exe (make windows builds it)"
  headers=$("$objdump" -p "$exe")
  mapfile -t dlls < <(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr '[:lower:]' '[:upper:]' | sort)
  ((${#dlls[@]} > 0)) || fail "no import table in $exe"
  for dll in "${dlls[@]}"; do
    case $dll in
      KERNEL32.DLL | USER32.DLL | GDI32.DLL | WINMM.DLL | MSVCRT.DLL | API-MS-WIN-*) ;;
      *) fail "$exe imports $dll, which Windows does not have by itself" ;;
    esac
  done
  grep -qE '^Subsystem\s+00000002' <<<"$headers" || fail "$exe is not a Windows GUI program"
  "$objdump" -h "$exe" | grep -q '\.rsrc' || fail "$exe has no resources (icon, version)"
  strings -el "$exe" | grep -qx "$version" || fail "$exe carries no version $version"
  strings -el "$exe" | grep -q "^Copyright (c) [0-9]* The flackershow authors" ||
    fail "$exe carries no copyright"
  # The manifest: resource type 24 (RT_MANIFEST), its text as written.
  grep -qE 'Entry: ID: 0x000018' <<<"$headers" || fail "$exe has no manifest resource"
  manifest=$(strings -n 8 "$exe")
  for setting in '>PerMonitorV2, PerMonitor</dpiAwareness>' '>UTF-8</activeCodePage>' \
    'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'; do
    grep -qF "$setting" <<<"$manifest" || fail "$exe's manifest lacks $setting"
  done
done
zip="$dir/flackershow-$version-windows-x86_64.zip"
[[ -f $zip ]] || fail "no $zip"
listing=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
for file in flackershow.exe flackershow.scr README.txt LICENSE.txt FONT-LICENSE.txt; do
  grep -qx "flackershow-$version/$file" <<<"$listing" || fail "$zip lacks flackershow-$version/$file"
done
python3 -c 'import sys, zipfile; t = zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode(); sys.exit(not ("flackershow.scr" in t and "SmartScreen" in t and "\r\n" in t))' \
  "$zip" "flackershow-$version/README.txt" || fail "the zip's README.txt is not the Windows one"
echo "windows_build: imports ${dlls[*]}; icon, version $version, copyright and manifest; the zip holds the exe, the .scr, README.txt and licences"
