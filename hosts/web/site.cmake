# Puts the page's files into the site beside the module (flackershow.js and
# flackershow.wasm), and writes its service worker, whose cache is named after
# a hash of every file it serves, so that each build's name is its own.
# Usage: cmake -DSOURCE=hosts/web -DICONS=DIR -DSITE=DIR -P site.cmake
foreach(size 192 512)
  if(NOT EXISTS ${ICONS}/icon-${size}.png)
    message(FATAL_ERROR "The page's icons are drawn by the native build's recorder, and "
                        "${ICONS}/icon-${size}.png is missing: build them first with "
                        "`cmake --build --preset release --target flackershow_web_icons` "
                        "(make web does).")
  endif()
endforeach()
set(files index.html manifest.webmanifest icon-192.png icon-512.png flackershow.js
          flackershow.wasm)
file(COPY_FILE ${SOURCE}/index.html ${SITE}/index.html ONLY_IF_DIFFERENT)
file(COPY_FILE ${SOURCE}/manifest.webmanifest ${SITE}/manifest.webmanifest ONLY_IF_DIFFERENT)
file(COPY_FILE ${ICONS}/icon-192.png ${SITE}/icon-192.png ONLY_IF_DIFFERENT)
file(COPY_FILE ${ICONS}/icon-512.png ${SITE}/icon-512.png ONLY_IF_DIFFERENT)
set(all "")
set(SITE_FILES "")
foreach(name IN LISTS files)
  file(SHA256 ${SITE}/${name} hash)
  string(APPEND all "${name} ${hash}\n")
  list(APPEND SITE_FILES "'${name}'")
endforeach()
string(SHA256 version "${all}")
string(SUBSTRING ${version} 0 16 SITE_VERSION)
list(JOIN SITE_FILES ", " SITE_FILES)
configure_file(${SOURCE}/sw.js.in ${SITE}/sw.js @ONLY)
