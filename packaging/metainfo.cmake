# The AppStream metadata from flackershow.metainfo.xml.in: the component id,
# and the homepage and screenshot only where there are real ones.
#
# flackershow_metainfo(OUT ID HOMEPAGE SCREENSHOT) writes OUT; an empty
# HOMEPAGE or SCREENSHOT leaves its element out. Also a script, for the
# package test: cmake -DOUT=FILE -DID=ID [-DHOMEPAGE=URL] [-DSCREENSHOT=URL]
# -P metainfo.cmake
set(metainfo_template ${CMAKE_CURRENT_LIST_DIR}/flackershow.metainfo.xml.in)

function(flackershow_metainfo out id homepage screenshot)
  set(METAINFO_ID "${id}")
  set(METAINFO_URL "")
  if(homepage)
    set(METAINFO_URL "\n  <url type=\"homepage\">${homepage}</url>")
  endif()
  set(METAINFO_SCREENSHOTS "")
  if(screenshot)
    set(METAINFO_SCREENSHOTS "\n  <screenshots>
    <screenshot type=\"default\">
      <caption>The candle two minutes into its life</caption>
      <image>${screenshot}</image>
    </screenshot>
  </screenshots>")
  endif()
  configure_file(${metainfo_template} ${out} @ONLY)
endfunction()

# The AppStream id a homepage gives: its host name reversed, then the name
# (https://flackershow.example.org gives org.example.flackershow).
function(flackershow_appstream_id homepage out)
  set(id "")
  if(homepage MATCHES "^https?://([^/:]+)")
    string(REPLACE "." ";" labels "${CMAKE_MATCH_1}")
    list(REVERSE labels)
    list(GET labels -1 last)
    if(NOT last STREQUAL "flackershow")
      list(APPEND labels flackershow)
    endif()
    list(JOIN labels "." id)
    string(REPLACE "-" "_" id "${id}")
  endif()
  set(${out} "${id}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT OUT OR NOT ID)
    message(FATAL_ERROR "usage: cmake -DOUT=FILE -DID=ID [-DHOMEPAGE=URL] [-DSCREENSHOT=URL] -P metainfo.cmake")
  endif()
  flackershow_metainfo("${OUT}" "${ID}" "${HOMEPAGE}" "${SCREENSHOT}")
endif()
