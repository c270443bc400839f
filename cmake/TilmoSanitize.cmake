# Optional builds for finding memory errors and undefined behaviour:
#   -DTILMO_SANITIZE=ON   AddressSanitizer + UndefinedBehaviorSanitizer for everything
#                         (scripts/run-sanitized-tests builds and runs the suite so)
#   -DTILMO_FUZZ=ON       the libFuzzer harnesses under fuzz/ (needs clang; scripts/fuzz)
option(TILMO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TILMO_FUZZ "Build the libFuzzer harnesses (clang only)" OFF)

if(TILMO_SANITIZE)
    # Reports stay recoverable so that cmake/ubsan-suppressions.txt can silence what is Qt's
    # own; UBSAN_OPTIONS=halt_on_error=1 (scripts/run-sanitized-tests) stops on the rest.
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

if(TILMO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TILMO_FUZZ needs clang (CXX=clang++-14); scripts/fuzz sets it up")
    endif()
    # Once the root file has found Qt and the rest.
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${CMAKE_SOURCE_DIR}/fuzz/fuzzers.cmake)
endif()
