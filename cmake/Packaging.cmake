# The Debian package: `cpack -G DEB` in the build folder (see README,
# Install). The libraries it needs are read from the programs themselves
# by dpkg-shlibdeps; what they load or use without linking is named here.
set(CPACK_PACKAGE_NAME tokinoe)
set(CPACK_PACKAGE_VENDOR "Tokinoe")
set(CPACK_PACKAGE_CONTACT "Tokinoe maintainers <maintainers@users.noreply.c-seed-0f153273.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "calendar-scheduled desktop wallpaper changer")
set(CPACK_PACKAGE_DESCRIPTION "Tokinoe changes the desktop wallpaper on a calendar schedule: a changer \
that stays in the system tray and an editor for its 100 schedule entries.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The typefaces that schedule files name are drawn with the IPA fonts (the
# gothic and the mincho faces); the editor's help page and mail link are
# handed to the desktop through xdg-open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, fonts-ipafont-mincho, xdg-utils")
# Qt's image plugins read WebP; GStreamer plays the entries' sounds.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "qt6-image-formats-plugins, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")

include(CPack)
