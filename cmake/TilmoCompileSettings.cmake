# The language level, the default build type and the warnings every target of ours takes (each
# links tilmo_warnings; CI turns them into errors): the top-level build and the Windows host's
# own build both include this.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()
option(TILMO_WERROR "Treat compiler warnings as errors" OFF)
add_library(tilmo_warnings INTERFACE)
target_compile_options(tilmo_warnings INTERFACE -Wall -Wextra $<$<BOOL:${TILMO_WERROR}>:-Werror>)
