# Two entry points: `make run` shows the candle, `make test` runs every test;
# `make check` runs the quick loop, the in-process tests alone.
# Each installs what it needs and nothing more first (scripts/install-deps,
# by sets) and builds what it uses (scripts/configure turns on the video
# module, the tests and the benchmarks only for the targets that use them).
# The builds are the presets of CMakePresets.json: release in build/,
# sanitize in build-asan/, the web page in build-web/ (`make web`; `make serve`
# serves it on this machine), flackershow.exe and its .zip in build-windows/
# (`make windows`). `make install` (PREFIX, DESTDIR), `make uninstall` and
# `make package` (the Debian packages) use the release build.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all deps build run test test-build check goldens bench sanitize install uninstall package clean web \
        serve windows

# cmake --build runs its own make; keep its output free of directory notes.
MAKEFLAGS += --no-print-directory

all: build

# Everything any target of this file needs.
deps:
	@scripts/install-deps test

# The program alone, and the candle shown.
run:
	@scripts/install-deps run
	@scripts/configure
	@cmake --build --preset release --target flackershow -j $(JOBS)
	@scripts/run build

# The whole release build: both programs, the video module, the icons.
build:
	@scripts/install-deps build
	@scripts/configure FLACKERSHOW_VIDEO
	@cmake --build --preset release -j $(JOBS)

# The release build with the tests and the benchmarks.
test-build:
	@scripts/install-deps test
	@scripts/configure FLACKERSHOW_VIDEO FLACKERSHOW_TESTS FLACKERSHOW_BENCH
	@cmake --build --preset release -j $(JOBS)

test: test-build web windows
	@ctest --preset release -j $(JOBS)

# The quick loop: the tests labelled unit, in seconds.
check: test-build
	@ctest --preset release -L unit -j $(JOBS)

# The golden frames and the README's pictures written again, on purpose.
goldens: test-build
	@scripts/update-goldens build

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	@scripts/install-deps test
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize -j $(JOBS)
	@ctest --preset sanitize -j $(JOBS)

# The page in build-web/site: index.html, flackershow-DIGEST.js and .wasm,
# its manifest, service worker and icons (drawn by the native build's recorder),
# and the text files and module gzipped beside them.
web:
	@scripts/install-deps web
	@test -f build-web/CMakeCache.txt || cmake --preset web >/dev/null
	@scripts/configure
	@cmake --build --preset release --target flackershow_web_icons -j $(JOBS)
	@cmake --build --preset web -j $(JOBS)

# Serves the page on 127.0.0.1 at a free port until Ctrl+C.
serve: web
	@hosts/web/serve.py build-web/site

# flackershow.exe for 64-bit Windows, cross-compiled with MinGW-w64, and the
# download (flackershow-VERSION-windows-x86_64.zip: the executable, README and
# licences). The icon is the one the native build draws, so that builds first.
windows:
	@scripts/install-deps windows
	@test -f build-windows/CMakeCache.txt || cmake --preset windows >/dev/null
	@scripts/configure
	@cmake --build --preset release --target flackershow_icons -j $(JOBS)
	@cmake --build --preset windows -j $(JOBS)

bench: test-build web windows
	@scripts/bench build

# What make install wrote is recorded in build/installed-files.txt; make
# uninstall removes exactly that, and refuses when the record is missing or
# belongs to another tree.
install: build
	@cmake -DBUILD=build -DPREFIX="$(PREFIX)" -P packaging/install.cmake

uninstall:
	@test -f build/installed-files.txt || \
	  { echo "uninstall: nothing was installed from this tree (no build/installed-files.txt)" >&2; exit 1; }
	@cmake -DBUILD=build -P packaging/uninstall.cmake

package: build
	@cd build && cpack

clean:
	rm -rf build build-asan build-web build-windows
