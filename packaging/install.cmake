# make install: installs the build into PREFIX, under DESTDIR when the
# environment sets it, and records every file it put in place, DESTDIR and
# all, for uninstall.cmake. The record is a file of its own: CPack and the
# tests install too, and each of them rewrites the build's install_manifest.txt.
# Usage: cmake -DBUILD=DIR -DPREFIX=DIR [-DRECORD=FILE] -P install.cmake
#   RECORD defaults to BUILD/installed-files.txt.
if(NOT BUILD OR NOT PREFIX)
  message(FATAL_ERROR "usage: cmake -DBUILD=DIR -DPREFIX=DIR [-DRECORD=FILE] -P install.cmake")
endif()
if(NOT RECORD)
  set(RECORD "${BUILD}/installed-files.txt")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Installing into ${PREFIX} failed")
endif()
file(STRINGS "${BUILD}/install_manifest.txt" installed)
list(TRANSFORM installed PREPEND "$ENV{DESTDIR}")
list(JOIN installed "\n" lines)
file(WRITE "${RECORD}" "${lines}\n")
