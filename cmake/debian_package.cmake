# The Debian package (cpack -G DEB): the program, the engine with its InstallDir
# setting (a conffile: an upgrade keeps a machine's own edit of it), the headers,
# reel.pc and the CMake package. The paths compiled into the program and written into the setting
# come from the configure, so a package comes from a tree configured with
# -DCMAKE_INSTALL_PREFIX=/usr, and CPack installs into the same prefix.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME reel-demo)
set(CPACK_PACKAGE_VENDOR ReelWorks)
set(CPACK_PACKAGE_CONTACT "reel-demo developers <reel-demo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Console walk-through of the Reel media engine, and the engine libreel")
set(CPACK_PACKAGE_DESCRIPTION
    "reel-demo loads libreel at run time and plays a video file through it one Enter at a time, printing what the engine reports. libreel plays audio and video on FFmpeg and SDL2; its headers, pkg-config file and CMake package are included.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_STRIP_FILES ON)
# The libraries' own packages, as dpkg-shlibdeps finds them for libreel.so.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET reel_engine)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/debian/conffiles CONTENT "${REEL_SETTINGS_DIR}/InstallDir\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/conffiles)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
include(CPack)
