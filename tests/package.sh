#!/usr/bin/env bash
# The Debian packages, flackershow and flackershow-video (the video module
# and FFmpeg): made by CPack from this build into a folder of their own,
# checked by their linters (scripts/check-package), their files, modes and
# control fields as Debian expects them, the changelogs and AppStream release
# naming this version; then unpacked into a scratch root where both programs
# run: both say their version, a frame that the packaged recorder writes
# equals the build's, --video says what is missing without the video
# package and writes a video with it.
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
# The packages name whoever builds them; a machine that names nobody cannot make them.
grep -q '^set(CPACK_FLACKERSHOW_MAINTAINER "")' "$build/CPackConfig.cmake" &&
  skip "no maintainer for the packages: set DEBFULLNAME and DEBEMAIL (or git's user.name" \
    "and user.email) and configure again"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
debs=("$scratch"/out/*.deb)
((${#debs[@]} == 2)) || fail "cpack made ${#debs[@]} packages: $(ls "$scratch/out")"
deb=$scratch/out/flackershow_${version}-1_amd64.deb
video_deb=$scratch/out/flackershow-video_${version}-1_amd64.deb
[[ -f $deb && -f $video_deb ]] || fail "the packages are named $(cd "$scratch/out" && echo *.deb)"
deb_version=$(dpkg-deb -f "$deb" Version)
[[ $(dpkg-deb -f "$video_deb" Version) == "$deb_version" ]] || fail "the packages' versions differ"

"$source/scripts/check-package" "$deb" "$video_deb" || fail "the linters found problems in the packages"

# Its files, as Debian lays them out.
expected=(
  usr/bin/flackershow
  usr/bin/flackershow-record
  usr/libexec/xscreensaver/flackershow
  usr/share/applications/flackershow.desktop
  usr/share/applications/screensavers/flackershow.desktop
  usr/share/bash-completion/completions/flackershow
  usr/share/bash-completion/completions/flackershow-record
  usr/share/fish/vendor_completions.d/flackershow.fish
  usr/share/fish/vendor_completions.d/flackershow-record.fish
  usr/share/zsh/vendor-completions/_flackershow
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
  usr/share/xscreensaver/config/flackershow.xml
)
# The AppStream metadata where the build has an id for it (a homepage).
metainfo=$build/packaging/flackershow.metainfo.xml
[[ -f $metainfo ]] && expected+=(usr/share/metainfo/flackershow.metainfo.xml)
video_expected=(
  usr/lib/x86_64-linux-gnu/flackershow/flackershow-video.so
  usr/share/doc/flackershow-video/changelog.Debian.gz
  usr/share/doc/flackershow-video/copyright
)
# package_files DEB EXPECTED...: the package holds exactly these files.
package_files() {
  local deb=$1 actual
  shift
  actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort)
  if [[ $actual != "$(printf '%s\n' "$@" | sort)" ]]; then
    diff <(printf '%s\n' "$@" | sort) <(echo "$actual") >&2 || true
    fail "$(basename "$deb")'s files differ from the expected ones (< expected, > packaged)"
  fi
}
package_files "$deb" "${expected[@]}"
package_files "$video_deb" "${video_expected[@]}"
# Modes as Debian wants them: folders and programs 0755, other files 0644.
for d in "$deb" "$video_deb"; do
  odd=$(dpkg-deb -c "$d" | awk '$1 !~ /^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--|lrwxrwxrwx)$/ {print $1, $6}')
  [[ -z $odd ]] || fail "$(basename "$d") has files of other modes: $odd"
done
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2-2.0-0 libpng16-16 libgif7 libchafa0 libc6; do
  [[ $depends == *"$library "* ]] || fail "Depends ($depends) does not name $library"
done
# FFmpeg only in the video package, which the recorder's package recommends.
[[ $depends != *libav* ]] || fail "flackershow's Depends ($depends) names FFmpeg's libraries"
recommends=$(dpkg-deb -f "$deb" Recommends)
for package in xdg-user-dirs libdecor-0-plugin-1-cairo flackershow-video; do
  [[ ", $recommends, " == *", $package, "* ]] || fail "Recommends ($recommends) does not name $package"
done
video_depends=$(dpkg-deb -f "$video_deb" Depends)
[[ $video_depends == *libavformat* && $video_depends == *libavcodec* ]] ||
  fail "flackershow-video's Depends ($video_depends) does not name FFmpeg's libraries"
[[ ", $video_depends, " == *", flackershow (= $deb_version), "* ]] ||
  fail "flackershow-video's Depends ($video_depends) does not name flackershow (= $deb_version)"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
doc=$root/usr/share/doc/flackershow
[[ $(zcat "$doc/changelog.Debian.gz" | head -n 1) == "flackershow ($deb_version) "* ]] ||
  fail "changelog.Debian.gz does not start with this version"
zcat "$doc/changelog.gz" | grep -q "^## $version " || fail "changelog.gz has no entry for $version"
# The AppStream metadata, packaged or made here as a homepage would make it,
# names this release and is valid.
if [[ ! -f $metainfo ]]; then
  metainfo=$scratch/flackershow.metainfo.xml
  cmake -DOUT="$metainfo" -DID=net.example.flackershow -DHOMEPAGE=https://flackershow.example.net \
    -DSCREENSHOT=https://flackershow.example.net/candle.png -P "$source/packaging/metainfo.cmake"
  appstreamcli validate --no-net --pedantic "$metainfo" >&2 || fail "the AppStream metadata is not valid"
fi
grep -q "<release version=\"$version\"" "$metainfo" || fail "the AppStream metadata has no release $version"
# No address that is not a real one.
for file in "$doc/copyright" "$doc/changelog.Debian.gz"; do
  ! zgrep -q "example\.org" "$file" || fail "$file names an example.org placeholder"
done
! dpkg-deb -f "$deb" Maintainer Homepage | grep -q "example\.org" ||
  fail "the package names an example.org placeholder"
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
# Without the video package, --video says what is missing; with it, it works.
status=0
"$root/usr/bin/flackershow-record" --until 3 --video "$scratch/packaged/v.mp4" \
  2>"$scratch/no-video.txt" || status=$?
if ((status != 4)) || ! grep -q "video module" "$scratch/no-video.txt"; then
  fail "--video without flackershow-video: status $status, $(cat "$scratch/no-video.txt")"
fi
dpkg-deb -x "$video_deb" "$root"
"$root/usr/bin/flackershow-record" --until 3 --video "$scratch/packaged/v.mp4" ||
  fail "the packaged recorder did not find its video module"
echo "package: $(basename "$deb") and $(basename "$video_deb") checked, unpacked and run"
