# The Windows distribution from the cross build: `cpack` in build-windows
# makes Tokinoe-<version>-win64.zip, one folder holding the two programs,
# tokinoe-cli.exe and the documents (a portable folder: the data lives
# beside the programs), and the target `windows_installer` makes
# Tokinoe-<version>-win64.exe with NSIS (makensis; built with the rest
# where makensis is installed), which installs the same folder under Program
# Files (the data then lives in %APPDATA%\tokinoe).
install(TARGETS Tokinoe TokinoeEditer tokinoe-cli RUNTIME DESTINATION .)
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ReadMe.txt ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ヘルプ.html
  DESTINATION .)

set(TOKINOE_PACKAGE_NAME Tokinoe-${PROJECT_VERSION}-win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Tokinoe)
set(CPACK_PACKAGE_VENDOR "Tokinoe")
set(CPACK_PACKAGE_FILE_NAME ${TOKINOE_PACKAGE_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)

find_program(TOKINOE_MAKENSIS makensis)
if(TOKINOE_MAKENSIS)
  configure_file(${PROJECT_SOURCE_DIR}/win32/installer/Tokinoe.nsi.in
    ${CMAKE_BINARY_DIR}/installer/Tokinoe.nsi @ONLY)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/package/${TOKINOE_PACKAGE_NAME}.exe
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
    COMMAND ${TOKINOE_MAKENSIS} -V2 -INPUTCHARSET UTF8 ${CMAKE_BINARY_DIR}/installer/Tokinoe.nsi
    DEPENDS Tokinoe TokinoeEditer tokinoe-cli ${CMAKE_BINARY_DIR}/installer/Tokinoe.nsi
            ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ReadMe.txt ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ヘルプ.html
            ${PROJECT_SOURCE_DIR}/win32/changer/tokinoe.ico
    COMMENT "Making the installer ${TOKINOE_PACKAGE_NAME}.exe")
  add_custom_target(windows_installer ALL DEPENDS ${CMAKE_BINARY_DIR}/package/${TOKINOE_PACKAGE_NAME}.exe)
endif()
