# The PNG and GIF writers, read back with libpng and giflib.
add_executable(media_test ${CMAKE_CURRENT_LIST_DIR}/media_test.cpp)
target_link_libraries(media_test PRIVATE flackershow_media GTest::gtest_main GTest::gmock)
gtest_discover_tests(media_test DISCOVERY_TIMEOUT 30)
