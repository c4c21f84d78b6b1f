#!/usr/bin/env bash
# The Debian package: made by CPack from this build into a folder of its own,
# checked by its linters (scripts/check-package), its files and control fields
# as Debian expects them, its changelogs and AppStream release naming this
# version; then unpacked into a scratch root where both programs run: both say
# their version, a frame that the packaged recorder writes equals the
# build's, and it writes a video through the packaged video module.
# Skipped (77) where the packaging tools are missing.
# Usage: package.sh BUILD_DIR SOURCE_DIR VERSION BUILD_RECORDER
set -euo pipefail
build=$1
source=$2
version=$3
recorder=$4
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh" package
need cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli mandoc man
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
debs=("$scratch"/out/*.deb)
((${#debs[@]} == 1)) || fail "cpack made ${#debs[@]} packages"
deb=${debs[0]}
deb_version=$(dpkg-deb -f "$deb" Version)
[[ $deb_version == "$version"-* ]] || fail "package version $deb_version is not $version-REVISION"
[[ $(basename "$deb") == "flackershow_${deb_version}_amd64.deb" ]] ||
  fail "the package is named $(basename "$deb")"

"$source/scripts/check-package" "$deb" || fail "the linters found problems in the package"

# Its files, as Debian lays them out.
expected=(
  usr/bin/flackershow
  usr/bin/flackershow-record
  usr/lib/x86_64-linux-gnu/flackershow/flackershow-video.so
  usr/libexec/xscreensaver/flackershow
  usr/share/applications/flackershow.desktop
  usr/share/applications/screensavers/flackershow.desktop
  usr/share/doc/flackershow/README.md
  usr/share/doc/flackershow/changelog.Debian.gz
  usr/share/doc/flackershow/changelog.gz
  usr/share/doc/flackershow/copyright
  usr/share/icons/hicolor/128x128/apps/flackershow.png
  usr/share/icons/hicolor/16x16/apps/flackershow.png
  usr/share/icons/hicolor/256x256/apps/flackershow.png
  usr/share/icons/hicolor/32x32/apps/flackershow.png
  usr/share/icons/hicolor/48x48/apps/flackershow.png
  usr/share/icons/hicolor/64x64/apps/flackershow.png
  usr/share/man/man1/flackershow-record.1.gz
  usr/share/man/man6/flackershow.6.gz
  usr/share/metainfo/flackershow.metainfo.xml
  usr/share/xscreensaver/config/flackershow.xml
)
actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort)
if [[ $actual != "$(printf '%s\n' "${expected[@]}" | sort)" ]]; then
  diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$actual") >&2 || true
  fail "the package's files differ from the expected ones (< expected, > packaged)"
fi
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2-2.0-0 libpng16-16 libgif7 libchafa0 libc6; do
  [[ $depends == *"$library "* ]] || fail "Depends ($depends) does not name $library"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for package in xdg-user-dirs libdecor-0-plugin-1-cairo; do
  [[ ", $recommends, " == *", $package, "* ]] || fail "Recommends ($recommends) does not name $package"
done
# The video module's own libraries, which the programs do not link.
[[ $depends == *libavformat* && $depends == *libavcodec* ]] ||
  fail "Depends ($depends) does not name FFmpeg's libraries"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
doc=$root/usr/share/doc/flackershow
[[ $(zcat "$doc/changelog.Debian.gz" | head -n 1) == "flackershow ($deb_version) "* ]] ||
  fail "changelog.Debian.gz does not start with this version"
zcat "$doc/changelog.gz" | grep -q "^## $version " || fail "changelog.gz has no entry for $version"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/flackershow.metainfo.xml" ||
  fail "the AppStream metadata has no release $version"
for license in Expat OFL-1.1; do
  grep -q "^License: $license\$" "$doc/copyright" || fail "copyright lacks the $license licence"
done

# XScreenSaver finds the program among its display programs.
[[ $("$root/usr/libexec/xscreensaver/flackershow" --version) == "flackershow $version "* ]] ||
  fail "usr/libexec/xscreensaver/flackershow does not run flackershow"

# Both programs run from the unpacked root, without the build folder.
[[ $("$root/usr/bin/flackershow" --version) == "flackershow $version "* ]] ||
  fail "the packaged flackershow does not say version $version"
[[ $("$root/usr/bin/flackershow-record" --version) == "flackershow-record $version" ]] ||
  fail "the packaged flackershow-record does not say version $version"
mkdir "$scratch/packaged" "$scratch/built"
"$root/usr/bin/flackershow-record" --frames 2400 --out "$scratch/packaged" ||
  fail "the packaged recorder failed"
"$recorder" --frames 2400 --out "$scratch/built"
cmp "$scratch/packaged/frame-002400.png" "$scratch/built/frame-002400.png" ||
  fail "the packaged recorder's frame differs from the build's"
"$root/usr/bin/flackershow-record" --until 3 --video "$scratch/packaged/v.mp4" ||
  fail "the packaged recorder did not find its video module"
echo "package: $(basename "$deb") checked, unpacked and run"
