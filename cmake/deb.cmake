# The Debian package, built by scripts/package.sh. Included by the top CMakeLists when
# KERBO2_DEB is ON, which also puts the programs in games/ (/usr/games, where Debian policy
# wants games) and compresses the manual pages. CPack's DEB generator packs exactly what
# `cmake --install` lays out, owned by root:root, with the dependencies dpkg-shlibdeps finds in
# the programs. The package is native: it is made from the game's own tree, so its version is
# the project's with no Debian revision (0.1, as `kerbo2 --version` says) and its changelog is
# changelog.gz. Lintian finds nothing to say about it.
set(KERBO2_DEB_MAINTAINER "KERBO 2 maintainers <maintainers@kerbo2.invalid>"
  CACHE STRING "The Maintainer field of the Debian package and its changelog")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kerbo2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KERBO2_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KERBO2_DEB_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Folders 0755 whatever the umask of the one who builds.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The programs go in stripped as Debian's dh_strip strips them, of their symbols and of the
# compiler's notes (.comment, .note); scripts/package.sh builds them without debug information.
set(CPACK_STRIP_FILES ON)
file(WRITE ${CMAKE_BINARY_DIR}/deb/strip
  "#!/bin/sh\nexec '${CMAKE_STRIP}' --remove-section=.comment --remove-section=.note \"$@\"\n")
file(CHMOD ${CMAKE_BINARY_DIR}/deb/strip FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_STRIP ${CMAKE_BINARY_DIR}/deb/strip)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard platform game of twelve levels")
set(CPACK_PACKAGE_DESCRIPTION [=[
KERBO 2 is a platform game played with the keyboard on a small screen of
320x200 pixels in 256 colours. Walk and jump through twelve levels from left
to right, collect coins, hearts and fruit, and keep away from lava, spikes and
the water surface; springs and deep water throw you up and ice keeps you
sliding. The game can be saved, and the window zoomed, shown full screen and
slowed down or sped up.

kerbo2-headless is the same game with no window, on a virtual clock driven by
a script: it replays the recordings kerbo2 makes.]=])

# The changelog, whose one entry is this version's release, and the copyright file.
execute_process(COMMAND date -u -R -d "${KERBO2_RELEASE_DATE}"
  OUTPUT_VARIABLE KERBO2_RELEASE_TIME OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(data/debian/changelog.in ${CMAKE_BINARY_DIR}/deb/changelog @ONLY)
kerbo2_gzip(${CMAKE_BINARY_DIR}/deb/changelog ${CMAKE_BINARY_DIR}/deb/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/deb/changelog.gz data/debian/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
