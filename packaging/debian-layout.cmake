# Run by CPack after it has installed into its staging folder and before it
# makes the Debian package: the files as Debian lays them out. Programs
# stripped as Debian strips them (symbols and the compiler's notes). Manual pages
# and changelogs gzipped (-9n: smallest, without a name or time stamp, so the
# package is reproducible); the upstream changelog as changelog.gz beside
# Debian's changelog.Debian.gz; the licences in the machine-readable copyright
# file, which holds both in full, instead of loose files.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()  # the source tarball is left as it is
endif()
if(NOT CPACK_FLACKERSHOW_MAINTAINER)
  message(FATAL_ERROR "debian-layout: the packages need a maintainer: set DEBFULLNAME and DEBEMAIL "
                      "(or git's user.name and user.email, or FLACKERSHOW_MAINTAINER) and configure again")
endif()
# Each package is staged in a folder of its component's own.
function(gzip path)
  execute_process(COMMAND gzip -9nf "${path}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "debian-layout: gzip ${path} failed (${status})")
  endif()
endfunction()

function(strip_programs root)
  file(GLOB programs "${root}/bin/*" "${root}/lib/*/flackershow/*.so")
  foreach(program IN LISTS programs)
    execute_process(COMMAND "${CPACK_FLACKERSHOW_STRIP}" --strip-unneeded --remove-section=.comment
                            --remove-section=.note "${program}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "debian-layout: strip ${program} failed (${status})")
    endif()
  endforeach()
endfunction()

# Debian's changelog and the copyright file, which every package carries.
function(debian_documents doc)
  file(MAKE_DIRECTORY "${doc}")
  file(COPY_FILE "${CPACK_FLACKERSHOW_DEBIAN_CHANGELOG}" "${doc}/changelog.Debian")
  gzip("${doc}/changelog.Debian")
  file(COPY_FILE "${CPACK_FLACKERSHOW_COPYRIGHT}" "${doc}/copyright")
endfunction()

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER "${component}" upper)
  set(root "${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
  set(doc "${root}/share/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  strip_programs("${root}")
  if(component STREQUAL "flackershow")
    if(NOT IS_DIRECTORY "${doc}")
      message(FATAL_ERROR "debian-layout: ${doc} is not in the staging folder")
    endif()
    file(GLOB pages "${root}/share/man/man*/*")
    foreach(page IN LISTS pages)
      gzip("${page}")
    endforeach()
    file(RENAME "${doc}/CHANGELOG.md" "${doc}/changelog")
    gzip("${doc}/changelog")
    file(REMOVE "${doc}/LICENSE" "${doc}/FONT-LICENSE")
  endif()
  debian_documents("${doc}")
endforeach()

# Every file and folder as Debian wants it whatever the umask and the
# checkout's modes: 0644, 0755 for programs and folders.
execute_process(COMMAND chmod -R u=rwX,go=rX "${CPACK_TEMPORARY_DIRECTORY}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "debian-layout: chmod failed (${status})")
endif()
