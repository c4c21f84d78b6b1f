# Makes the site from the module (flackershow.js and flackershow.wasm, as
# Emscripten wrote them into MODULE): the two under names with their digest
# (flackershow-DIGEST.js and .wasm, which the page names), the page, its
# manifest and icons, and its service worker, whose cache is named after a
# hash of every file it serves, so that each build's name is its own. The
# text files and the module are also written gzipped beside them (NAME.gz),
# for servers that send them compressed. Files of earlier builds are removed.
# Usage: cmake -DSOURCE=hosts/web -DMODULE=DIR -DICONS=DIR -DSITE=DIR -P site.cmake
cmake_policy(SET CMP0053 NEW)
foreach(size 192 512)
  if(NOT EXISTS ${ICONS}/icon-${size}.png)
    message(FATAL_ERROR "The page's icons are drawn by the native build's recorder, and "
                        "${ICONS}/icon-${size}.png is missing: build them first with "
                        "`cmake --build --preset release --target flackershow_web_icons` "
                        "(make web does).")
  endif()
endforeach()
file(MAKE_DIRECTORY ${SITE})
file(SHA256 ${MODULE}/flackershow.js js_hash)
file(SHA256 ${MODULE}/flackershow.wasm wasm_hash)
string(SHA256 digest "${js_hash} ${wasm_hash}")
string(SUBSTRING ${digest} 0 16 digest)
set(MODULE_NAME flackershow-${digest})
file(GLOB old ${SITE}/flackershow*.js ${SITE}/flackershow*.wasm ${SITE}/*.gz ${SITE}/flackershow.*)
if(old)
  file(REMOVE ${old})
endif()
file(COPY_FILE ${MODULE}/flackershow.js ${SITE}/${MODULE_NAME}.js)
file(COPY_FILE ${MODULE}/flackershow.wasm ${SITE}/${MODULE_NAME}.wasm)

file(READ ${SOURCE}/index.html page)
string(REPLACE "@MODULE@" ${MODULE_NAME} page "${page}")
file(WRITE ${SITE}/index.html.new "${page}")
file(COPY_FILE ${SITE}/index.html.new ${SITE}/index.html ONLY_IF_DIFFERENT)
file(REMOVE ${SITE}/index.html.new)
file(COPY_FILE ${SOURCE}/manifest.webmanifest ${SITE}/manifest.webmanifest ONLY_IF_DIFFERENT)
file(COPY_FILE ${ICONS}/icon-192.png ${SITE}/icon-192.png ONLY_IF_DIFFERENT)
file(COPY_FILE ${ICONS}/icon-512.png ${SITE}/icon-512.png ONLY_IF_DIFFERENT)

set(files index.html manifest.webmanifest icon-192.png icon-512.png ${MODULE_NAME}.js
          ${MODULE_NAME}.wasm)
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

foreach(name index.html manifest.webmanifest sw.js ${MODULE_NAME}.js ${MODULE_NAME}.wasm)
  file(ARCHIVE_CREATE OUTPUT ${SITE}/${name}.gz PATHS ${SITE}/${name} FORMAT raw
       COMPRESSION GZip COMPRESSION_LEVEL 9)
endforeach()
