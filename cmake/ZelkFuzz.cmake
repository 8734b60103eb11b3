# libFuzzer targets (tests/fuzz). They need clang, and every library they
# link is then built with the fuzzer's coverage hooks and the address and
# undefined-behaviour sanitizers, so that a finding anywhere in our code
# stops the run. Normal builds are not affected.
option(ZELK_FUZZ "Build the libFuzzer targets of tests/fuzz (clang only)" OFF)

if(ZELK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR
      "ZELK_FUZZ=ON needs clang (libFuzzer); this is ${CMAKE_CXX_COMPILER_ID}. "
      "Configure a separate build directory with -DCMAKE_CXX_COMPILER=clang++, "
      "or run scripts/fuzz.sh.")
  endif()
  if(ZELK_SANITIZE MATCHES "thread|memory")
    message(FATAL_ERROR "ZELK_FUZZ=ON brings address and undefined; it cannot be "
                        "combined with ZELK_SANITIZE=${ZELK_SANITIZE}")
  endif()
  # Undefined behaviour aborts like any other finding instead of printing
  # a line and going on.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
