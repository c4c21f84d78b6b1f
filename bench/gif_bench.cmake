# The PNG and GIF writers: a whole candle's life as a GIF, one GIF frame, one PNG page.
add_executable(gif_bench ${CMAKE_CURRENT_LIST_DIR}/gif_bench.cpp)
target_link_libraries(gif_bench PRIVATE flackershow_media benchmark::benchmark)
