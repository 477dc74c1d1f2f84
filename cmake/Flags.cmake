# One interface target carries the language level, warnings and definitions;
# every target of the project links it instead of reading global variables.
add_library(tokinoe_flags INTERFACE)
target_compile_features(tokinoe_flags INTERFACE cxx_std_20)
# Plain C++20, not the GNU dialect.
set(CMAKE_CXX_EXTENSIONS OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(tokinoe_flags INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
    $<$<BOOL:${TOKINOE_WARNINGS_AS_ERRORS}>:-Werror>)
elseif(MSVC)
  target_compile_options(tokinoe_flags INTERFACE /W4 /utf-8
    $<$<BOOL:${TOKINOE_WARNINGS_AS_ERRORS}>:/WX>)
endif()

# The Windows programs carry the C++ and thread runtimes inside, so that they
# run from any folder (and under Wine) without DLLs beside them.
if(MINGW)
  target_link_options(tokinoe_flags INTERFACE -static)
  # Stripped: Wine maps a program's sections into memory of its own, so the
  # static runtime's debugging sections cost every idle changer about half
  # a megabyte.
  target_link_options(tokinoe_flags INTERFACE $<$<CONFIG:Release>:-s>)
  # MinGW-w64's GCC 12 drops stores to a record built by value and then
  # copied into the schedule's packed array (most of its records stand at
  # addresses that are not a multiple of eight): the dead-store pass takes
  # them for dead, and the entry keeps its old contents. test_wall_entry
  # holds the case.
  target_compile_options(tokinoe_flags INTERFACE -fno-dse)
endif()

# For fuzzing, the project's own libraries carry the sanitizers and the
# coverage the fuzzer steers by, so a fault inside them stops the run where it
# happens. The fuzz targets add libFuzzer's driver at their link step.
if(TOKINOE_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TOKINOE_BUILD_FUZZ needs clang (see the 'fuzz' preset)")
  endif()
  target_compile_options(tokinoe_flags INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  target_link_options(tokinoe_flags INTERFACE -fsanitize=address,undefined)
endif()
