# Cross-building for 64-bit Windows with Debian's MinGW-w64 compilers.
# The posix-threads variant of the compilers is the one whose C++ library
# has std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOKINOE_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${TOKINOE_MINGW_TRIPLET}-gcc-posix ${TOKINOE_MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TOKINOE_MINGW_TRIPLET}-g++-posix ${TOKINOE_MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TOKINOE_MINGW_TRIPLET}-windres REQUIRED)

# Libraries and headers come from the MinGW-w64 tree only, never from the
# build machine's own /usr; programs (code generators, scripts) from the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TOKINOE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
