# flackershow-record: its option parser in-process, the executable end to end.
if(NOT TARGET flackershow-record)
  return()
endif()
find_package(PNG REQUIRED)
add_executable(record_test ${CMAKE_CURRENT_SOURCE_DIR}/record_test.cpp)
target_link_libraries(record_test PRIVATE flackershow_record GTest::gtest_main PNG::PNG ${GIF_LIBRARY})
target_compile_definitions(record_test PRIVATE
  RECORDER_PATH="$<TARGET_FILE:flackershow-record>")
add_dependencies(record_test flackershow-record)
gtest_discover_tests(record_test DISCOVERY_TIMEOUT 30)
