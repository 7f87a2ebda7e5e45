# The Debian package: `cpack -G DEB` in the build folder makes quaddle_<version>_<arch>.deb.
# Run-time libraries come from dpkg-shlibdeps; what the program starts or loads by name is listed.
set(CPACK_PACKAGE_NAME quaddle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quaddle developers")
set(CPACK_PACKAGE_CONTACT "Quaddle developers <quaddle@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://example.org/quaddle)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drop WAV files to encode them to MP3, and MP3 files to decode them")
set(CPACK_PACKAGE_DESCRIPTION [[
Quaddle is a small window that stays above the others. Drop WAV files on
it to get MP3 files, or drop MP3 files on it to get WAV files. Each file is
one run of the LAME encoder, started in the order of the drop, one or
several at once as you choose, while a console shows the encoder's output.
Titles, artists, dates and cover pictures cross the conversion both ways.

A right click opens the menu with the quality presets, your own encoder
switches, the output folder and whether converted sources go to the
desktop trash. A source is trashed only after its own run succeeded.]])
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# lame does the work; xdg-utils opens the About box's addresses. Nothing else is named: the xcb
# platform plugin and the GIF, ICO and JPEG readers ship in libqt6gui6 itself (qt6-qpa-plugins
# holds only the VNC and touch plugins, qt6-image-formats-plugins only formats the picture menu
# does not offer), and fontconfig-config, which libqt6gui6 brings, depends on a font family with a
# fixed-pitch face for the console. tests/dist/minimal-install.sh starts the program on a minimal
# system to show it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "lame, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# What Debian wants beyond a plain `cmake --install`: see DebianStaging.cmake.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianStaging.cmake)
set(CPACK_QUADDLE_DIST_DIR ${PROJECT_SOURCE_DIR}/dist)
set(CPACK_QUADDLE_STRIP ${CMAKE_STRIP})

# CPack writes these values into CPackConfig.cmake and reads them back: verbatim, they are escaped
# for that trip and arrive as set here (without it, the "\." below reached CPack as a bad escape).
set(CPACK_VERBATIM_VARIABLES ON)
# `make package_source` packs the sources, not the build folders beside them.
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build[^/]*/")

include(CPack)
