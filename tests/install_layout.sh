#!/usr/bin/env bash
# make install and make uninstall, as their scripts do them: an install under
# DESTDIR (a name with a space and a ";", beside files a package put there)
# holds exactly the expected files and nothing outside the prefix; the icons
# are square, indexed PNGs of the 16 colours with a see-through background;
# uninstalling removes every file it wrote and every folder it made, and
# nothing else; it refuses, removing nothing, when the record is missing or
# is that of another tree.
# Usage: install_layout.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh" install_layout

prefix=/usr/local
root="$scratch/st age;x"
record=$scratch/installed-files.txt
# What a package and another program put there before.
package=(usr/bin/flackershow usr/share/doc/flackershow/README.md
  "usr/local/share/icons/hicolor/16x16/apps/other program.png")
for file in "${package[@]}"; do
  mkdir -p "$root/${file%/*}"
  echo "not ours" >"$root/$file"
done
echo "not ours" >"$scratch/st age"
DESTDIR=$root cmake -DBUILD="$build" -DPREFIX=$prefix -DRECORD="$record" \
  -P "$source/packaging/install.cmake" >"$scratch/install.log" ||
  { cat "$scratch/install.log"; fail "install.cmake failed"; }

expected=(
  bin/flackershow
  bin/flackershow-record
  lib/x86_64-linux-gnu/flackershow/flackershow-video.so
  libexec/xscreensaver/flackershow
  share/applications/flackershow.desktop
  share/applications/screensavers/flackershow.desktop
  share/bash-completion/completions/flackershow
  share/bash-completion/completions/flackershow-record
  share/doc/flackershow/CHANGELOG.md
  share/doc/flackershow/FONT-LICENSE
  share/doc/flackershow/LICENSE
  share/doc/flackershow/README.md
  share/fish/vendor_completions.d/flackershow-record.fish
  share/fish/vendor_completions.d/flackershow.fish
  share/icons/hicolor/128x128/apps/flackershow.png
  share/icons/hicolor/16x16/apps/flackershow.png
  share/icons/hicolor/256x256/apps/flackershow.png
  share/icons/hicolor/32x32/apps/flackershow.png
  share/icons/hicolor/48x48/apps/flackershow.png
  share/icons/hicolor/64x64/apps/flackershow.png
  share/man/man1/flackershow-record.1
  share/man/man6/flackershow.6
  share/xscreensaver/config/flackershow.xml
  share/zsh/site-functions/_flackershow
)
actual=$(cd "$root" && find . ! -type d | sed 's|^\./||' | sort)
# The AppStream metadata where the build has an id for it (a homepage).
[[ -f $build/packaging/flackershow.metainfo.xml ]] && expected+=(share/metainfo/flackershow.metainfo.xml)
want=$( (for file in "${expected[@]}"; do echo "${prefix#/}/$file"; done
  printf '%s\n' "${package[@]}") | sort)
if [[ $actual != "$want" ]]; then
  diff <(echo "$want") <(echo "$actual") >&2 || true
  fail "the installed files differ from the expected ones (< expected, > installed)"
fi
# The record lists the same files, DESTDIR and all.
if [[ $(sed -n 's/^file //p' "$record" | sort) != "$(for file in "${expected[@]}"; do echo "$root$prefix/$file"; done | sort)" ]]; then
  fail "the record of the install does not list the installed files"
fi
[[ -x $root$prefix/bin/flackershow && -x $root$prefix/bin/flackershow-record ]] ||
  fail "the programs are not executable"
# XScreenSaver's display program is the program itself, through a link that
# stays right wherever the tree is moved.
[[ $(readlink "$root$prefix/libexec/xscreensaver/flackershow") == ../../bin/flackershow ]] ||
  fail "libexec/xscreensaver/flackershow is not a relative link to bin/flackershow"
grep -q '<command arg="--root"/>' "$root$prefix/share/xscreensaver/config/flackershow.xml" ||
  fail "the XScreenSaver settings file does not give --root"
grep -qx 'Exec=flackershow --root' "$root$prefix/share/applications/screensavers/flackershow.desktop" ||
  fail "the screensaver entry does not run flackershow --root"
# The installed recorder finds its video module there, and maps no FFmpeg
# library without --video.
"$root$prefix/bin/flackershow-record" --until 3 --video "$scratch/v.mp4" 2>"$scratch/video.log" ||
  { cat "$scratch/video.log"; fail "the installed recorder wrote no video"; }
[[ -s $scratch/v.mp4 ]] || fail "the installed recorder's video is empty"
if ldd "$root$prefix/bin/flackershow-record" | grep -q libav; then
  fail "the installed recorder links FFmpeg's libraries"
fi

# Every icon: its size, 8-bit indexed over the 16 colours, index 0 see-through
# (the corners show it), and a candle of more than one colour in it.
python3 - "$root$prefix/share/icons/hicolor" <<'EOF' || fail "the icons are not as expected"
import struct, sys, zlib
palette = bytes.fromhex("000000 0000AA 00AA00 00AAAA AA0000 AA00AA AA5500 AAAAAA"
                        "555555 5555FF 55FF55 55FFFF FF5555 FF55FF FFFF55 FFFFFF".replace(" ", ""))
for size in (16, 32, 48, 64, 128, 256):
    path = f"{sys.argv[1]}/{size}x{size}/apps/flackershow.png"
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    chunks, at = {}, 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunks.setdefault(kind, b"")
        chunks[kind] += data[at + 8:at + 8 + length]
        at += 12 + length
    width, height, depth, colour_type = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    assert (width, height, depth, colour_type) == (size, size, 8, 3), (path, width, height)
    assert chunks[b"PLTE"] == palette, path
    assert chunks[b"tRNS"][:1] == b"\x00", path
    raw = zlib.decompress(chunks[b"IDAT"])
    rows, prior = [], bytes(size)
    for y in range(size):  # undo the rows' filters (one byte a pixel)
        kind, line = raw[y * (size + 1)], bytearray(raw[y * (size + 1) + 1:(y + 1) * (size + 1)])
        for x in range(size):
            a, b = line[x - 1] if x else 0, prior[x]
            c = prior[x - 1] if x else 0
            p = a + b - c
            paeth = a if abs(p - a) <= min(abs(p - b), abs(p - c)) else b if abs(p - b) <= abs(p - c) else c
            line[x] = (line[x] + (0, a, b, (a + b) // 2, paeth)[kind]) & 255
        rows.append(bytes(line))
        prior = rows[-1]
    assert all(r[0] == 0 == r[-1] for r in (rows[0], rows[-1])), (path, "corners")
    used = {v for r in rows for v in r}
    assert max(used) < 16 and len(used) > 3, (path, used)
EOF

# A record that is not this tree's (a copied or moved tree) is refused, and
# nothing is removed.
mkdir "$scratch/copy"
if cmake -DBUILD="$scratch/copy" -DRECORD="$record" -P "$source/packaging/uninstall.cmake" \
  >"$scratch/copy.log" 2>&1; then
  fail "the record of another tree was used"
fi
grep -q "not of this one" "$scratch/copy.log" || fail "a foreign record was refused without saying why"
[[ -x $root$prefix/bin/flackershow && -f $record ]] || fail "a refused uninstall removed something"
# The same through make in a copy of the tree that holds the record.
mkdir -p "$scratch/tree/build"
cp -r "$source/Makefile" "$source/packaging" "$scratch/tree/"
cp "$record" "$scratch/tree/build/installed-files.txt"
if make -C "$scratch/tree" uninstall >"$scratch/make.log" 2>&1; then
  fail "make uninstall in a copied tree used the record of the tree it came from"
fi
grep -q "not of this one" "$scratch/make.log" || fail "make uninstall in a copied tree did not say why"
[[ -x $root$prefix/bin/flackershow ]] || fail "a refused make uninstall removed something"

# Uninstalling removes every file it wrote and every folder it made, and
# nothing a package or another program put there.
cmake -DBUILD="$build" -DRECORD="$record" -P "$source/packaging/uninstall.cmake" \
  >"$scratch/uninstall.log" || { cat "$scratch/uninstall.log"; fail "uninstall.cmake failed"; }
left=$(cd "$root" && find . | sed 's|^\./||' | sort)
want=$( (printf '%s\n' . "${package[@]}"
  for file in "${package[@]}"; do # and their folders
    while [[ $file == */* ]]; do
      file=${file%/*}
      echo "$file"
    done
  done) | sort -u)
if [[ $left != "$want" ]]; then
  diff <(echo "$want") <(echo "$left") >&2 || true
  fail "uninstalling did not leave exactly what was there before (< expected, > left)"
fi
for file in "${package[@]}"; do
  [[ $(cat "$root/$file") == "not ours" ]] || fail "uninstalling changed $file"
done
[[ $(cat "$scratch/st age") == "not ours" ]] || fail "uninstalling touched a file beside DESTDIR"
[[ ! -e $record ]] || fail "uninstalling left its record"
if cmake -DBUILD="$build" -DRECORD="$record" -P "$source/packaging/uninstall.cmake" \
  >"$scratch/again.log" 2>&1; then
  fail "a second uninstall succeeded"
fi
grep -q "Nothing to uninstall" "$scratch/again.log" || fail "a second uninstall did not say why"
echo "install layout: ${#expected[@]} files under $prefix, removed again"
