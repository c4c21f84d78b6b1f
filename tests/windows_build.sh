#!/usr/bin/env bash
# What make windows made: flackershow.exe imports no DLL beyond those every
# Windows has (no C++ runtime, libgcc or winpthread DLL), carries its icon and
# version, and the .zip holds it with the README and both licences.
# Usage: windows_build.sh BUILD_WINDOWS_DIR VERSION
# Exit status 77 (skipped) when MinGW-w64's objdump is missing.
set -euo pipefail

dir=${1:?usage: windows_build.sh BUILD_WINDOWS_DIR VERSION}
version=${2:?usage: windows_build.sh BUILD_WINDOWS_DIR VERSION}
objdump=x86_64-w64-mingw32-objdump
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh" windows_build
need "$objdump"
exe="$dir/flackershow.exe"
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

zip="$dir/flackershow-$version-windows-x86_64.zip"
[[ -f $zip ]] || fail "no $zip"
listing=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
for file in flackershow.exe README.md LICENSE FONT-LICENSE; do
  grep -qx "flackershow-$version/$file" <<<"$listing" || fail "$zip lacks flackershow-$version/$file"
done
echo "windows_build: imports ${dlls[*]}; icon and version $version; the zip holds the exe, README and licences"
