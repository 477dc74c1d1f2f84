# The one way to register a test, on either system.
#
#   tokinoe_test(<name>
#     [SOURCES <file>...]        a GoogleTest program built from these files,
#     [COMMAND <arg>...]         or a command (a script) run as it is,
#     [PROGRAM <target>]         or a program another call built,
#     [ARGS <arg>...]            with these arguments (SOURCES, PROGRAM)
#     [LIBRARIES <target>...]    what the program links
#     [LABELS <label>...]        unit, gui, desktop, e2e (wine is added to
#                                every test of the Windows build)
#     [SYSTEMS linux windows]    where it runs; Linux alone by default
#     [ENVIRONMENT <k=v>...]     for the test's process
#     [DEFINITIONS <d>...]       compile definitions of the program
#     [DEPENDS <target>...]      built before the program
#     [TIMEOUT <seconds>]
#     [NO_MAIN]                  the program brings its own main()
#     [SERIAL])                  runs alone
#
# A command and every test of the Windows build may skip with status 77 (a
# machine without the desktop, server or Wine it needs). The Windows build's
# programs run under Wine in the prefix the fixture `wine` makes.
#
#   ctest -L unit      the fast tests that need nothing but the build
#   ctest -L gui       the Qt forms on the offscreen platform
#   ctest -L desktop   against desktops, X servers and session pieces
#   ctest -L e2e       the programs end to end
#   ctest -L wine      the Windows build under Wine

set(TOKINOE_TEST_SUPPORT_DIR ${PROJECT_SOURCE_DIR}/tests/support)
set(TOKINOE_TESTDATA_DIR ${PROJECT_SOURCE_DIR}/../shared/testdata)

# A GoogleTest program in the tests' folder, for tokinoe_test(... PROGRAM)
# when one program serves several tests:
#   tokinoe_test_program(<name> SOURCES <file>... [LIBRARIES ...]
#     [DEFINITIONS ...] [DEPENDS ...] [NO_MAIN])
function(tokinoe_test_program name)
  cmake_parse_arguments(PARSE_ARGV 1 T "NO_MAIN" "" "SOURCES;LIBRARIES;DEFINITIONS;DEPENDS")
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${TOKINOE_TEST_SUPPORT_DIR})
  target_link_libraries(${name} PRIVATE tokinoe_flags ${T_LIBRARIES})
  if(WIN32)
    target_link_libraries(${name} PRIVATE gtest)
    if(NOT T_NO_MAIN)
      target_link_libraries(${name} PRIVATE gtest_main)
    endif()
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest)
    if(NOT T_NO_MAIN)
      target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
  endif()
  if(T_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${T_DEFINITIONS})
  endif()
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()

function(tokinoe_test name)
  cmake_parse_arguments(PARSE_ARGV 1 T "NO_MAIN;SERIAL" "TIMEOUT;PROGRAM"
    "SOURCES;COMMAND;ARGS;LIBRARIES;LABELS;SYSTEMS;ENVIRONMENT;DEFINITIONS;DEPENDS")
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tokinoe_test(${name}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT T_SYSTEMS)
    set(T_SYSTEMS linux)
  endif()
  if(WIN32)
    set(system windows)
  else()
    set(system linux)
  endif()
  if(NOT system IN_LIST T_SYSTEMS)
    return()
  endif()
  if(NOT T_SOURCES AND NOT T_COMMAND AND NOT T_PROGRAM)
    message(FATAL_ERROR "tokinoe_test(${name}): SOURCES, PROGRAM or COMMAND")
  endif()

  set(labels ${T_LABELS})
  set(no_main "")
  if(T_NO_MAIN)
    set(no_main NO_MAIN)
  endif()
  if(T_SOURCES)
    tokinoe_test_program(${name} SOURCES ${T_SOURCES} LIBRARIES ${T_LIBRARIES}
      DEFINITIONS ${T_DEFINITIONS} DEPENDS ${T_DEPENDS} ${no_main})
    set(T_PROGRAM ${name})
  endif()
  if(T_PROGRAM AND WIN32)
    add_test(NAME ${name} COMMAND ${TOKINOE_WINE_RUN} $<TARGET_FILE:${T_PROGRAM}> ${T_ARGS})
  elseif(T_PROGRAM)
    add_test(NAME ${name} COMMAND ${T_PROGRAM} ${T_ARGS})
  else()
    add_test(NAME ${name} COMMAND ${T_COMMAND})
  endif()

  if(WIN32)
    list(APPEND labels wine)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
  if(WIN32 OR T_COMMAND)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
  if(T_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  if(T_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  endif()
  if(T_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()
