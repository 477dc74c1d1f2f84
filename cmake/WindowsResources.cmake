# The resources of a Windows program: the icon, a version block with its
# Japanese description, and what else it carries (`MORE`: resource lines,
# with the files they name in `DEPENDS`), from win32/Program.rc.in.
#   tokinoe_windows_resources(TARGET DESCRIPTION text [MORE lines...] [DEPENDS files...])
function(tokinoe_windows_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 R "" "DESCRIPTION" "MORE;DEPENDS")
  set(TOKINOE_ICON ${PROJECT_SOURCE_DIR}/win32/changer/tokinoe.ico)
  set(TOKINOE_RC_VERSION "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(TOKINOE_RC_NAME ${target})
  set(TOKINOE_RC_DESCRIPTION "${R_DESCRIPTION}")
  string(REPLACE ";" "\n" TOKINOE_RC_MORE "${R_MORE}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/win32/Program.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${TOKINOE_ICON};${R_DEPENDS}")
  target_sources(${target} PRIVATE ${rc})
endfunction()
