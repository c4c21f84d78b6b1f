# The terminal's key decoder (included by fuzz/CMakeLists.txt).
if(TARGET flackershow_terminal)
  flackershow_fuzzer(terminal_keys_fuzz terminal_keys_fuzz.cpp)
  target_link_libraries(terminal_keys_fuzz PRIVATE flackershow_terminal)
endif()
