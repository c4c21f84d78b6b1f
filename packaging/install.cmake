# make install: installs the build into PREFIX, under DESTDIR when the
# environment sets it, and records in RECORD what it wrote: each file, and
# each folder that did not exist before, as absolute paths (DESTDIR and all),
# one a line, with the build folder the record belongs to. uninstall.cmake
# removes exactly that.
#
# The build is installed into a staging folder of its own first and copied
# from there, so that the list of files never depends on CMake's manifest
# (written where the tree was first configured, and split at every ";").
# Usage: cmake -DBUILD=DIR -DPREFIX=DIR [-DRECORD=FILE] -P install.cmake
#   RECORD defaults to BUILD/installed-files.txt.
cmake_minimum_required(VERSION 3.25)
if(NOT BUILD OR NOT PREFIX)
  message(FATAL_ERROR "usage: cmake -DBUILD=DIR -DPREFIX=DIR [-DRECORD=FILE] -P install.cmake")
endif()
get_filename_component(BUILD "${BUILD}" ABSOLUTE)
if(NOT RECORD)
  set(RECORD "${BUILD}/installed-files.txt")
endif()
set(root "$ENV{DESTDIR}${PREFIX}")
if(root MATCHES "\n")
  message(FATAL_ERROR "DESTDIR and PREFIX cannot hold a line break")
endif()
if(NOT IS_ABSOLUTE "${PREFIX}")
  message(FATAL_ERROR "PREFIX must be an absolute path, not ${PREFIX}")
endif()

string(RANDOM LENGTH 8 tag)
set(stage "${BUILD}/install-stage-${tag}")
file(REMOVE_RECURSE "${stage}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DESTDIR
                        "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${stage}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  file(REMOVE_RECURSE "${stage}")
  message(FATAL_ERROR "Installing into ${root} failed")
endif()
# The staged names are this project's own: no ";" in them.
file(GLOB_RECURSE files RELATIVE "${stage}" LIST_DIRECTORIES false "${stage}/*")
list(SORT files)

set(record_text "# flackershow install record\ntree ${BUILD}\n")
# Each folder made here (before what it holds), and each file.
set(made_text "")
foreach(file IN LISTS files)
  get_filename_component(folder "${file}" DIRECTORY)
  set(chain "")
  set(at "${root}/${folder}")
  while(NOT EXISTS "${at}" AND NOT IS_SYMLINK "${at}")
    string(PREPEND chain "folder ${at}\n")
    get_filename_component(at "${at}" DIRECTORY)
  endwhile()
  string(APPEND made_text "${chain}")
  file(MAKE_DIRECTORY "${root}/${folder}")
  message(STATUS "Installing: ${root}/${file}")
  if(IS_SYMLINK "${stage}/${file}")
    # A link stays a link, as the install rule made it.
    file(READ_SYMLINK "${stage}/${file}" target)
    file(REMOVE "${root}/${file}")
    file(CREATE_LINK "${target}" "${root}/${file}" RESULT copied SYMBOLIC)
  else()
    file(COPY_FILE "${stage}/${file}" "${root}/${file}" RESULT copied)
  endif()
  if(NOT copied EQUAL 0)
    file(WRITE "${RECORD}" "${record_text}${made_text}")
    file(REMOVE_RECURSE "${stage}")
    message(FATAL_ERROR "Cannot install ${root}/${file}: ${copied}")
  endif()
  string(APPEND made_text "file ${root}/${file}\n")
endforeach()
file(REMOVE_RECURSE "${stage}")
file(WRITE "${RECORD}" "${record_text}${made_text}")
