# `cmake --install` and the Debian package: the program folder, the commands
# in bin/, and the desktop's entries, icons and AppStream data.
set(programs_dir ${TOKINOE_INSTALL_PROGRAMDIR})

install(TARGETS Tokinoe TokinoeEditer tokinoe-cli tokinoe-cli-qt RUNTIME DESTINATION ${programs_dir})
install(FILES
    ${PROJECT_SOURCE_DIR}/fonts/tokinoe-fonts.conf
    ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ReadMe.txt
    ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ヘルプ.html
  DESTINATION ${programs_dir})
if(TOKINOE_QTBASE_JA)
  install(FILES ${TOKINOE_QTBASE_JA} DESTINATION ${programs_dir})
endif()

# The commands are relative links, so the tree works under any prefix and
# from a package's staging folder alike; each program finds its own folder
# through the link (/proc/self/exe).
foreach(pair "tokinoe:Tokinoe" "tokinoe-editer:TokinoeEditer" "tokinoe-cli:tokinoe-cli")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 command)
  list(GET pair 1 program)
  file(RELATIVE_PATH target /prefix/${CMAKE_INSTALL_BINDIR}
    /prefix/${programs_dir}/${program}${CMAKE_EXECUTABLE_SUFFIX})
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${command}\")
    message(STATUS \"Installing: \${link} -> ${target}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"${target}\" \"\${link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")")
endforeach()

install(FILES
    ${PROJECT_SOURCE_DIR}/desktop/tokinoe.desktop
    ${PROJECT_SOURCE_DIR}/desktop/tokinoe-editer.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/desktop/example.tokinoe.tokinoe.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${CMAKE_BINARY_DIR}/desktop/hicolor
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tokinoe)

include(cmake/Packaging.cmake)
