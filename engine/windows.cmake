# libreel.dll: the exports, and the install tree for a Windows machine.

# Exactly the entry points leave the DLL, named as the program looks them up. The
# .def is made from the one list in reel_api.h; the list's order does not matter here.
set(REEL_API_HEADER ${CMAKE_CURRENT_SOURCE_DIR}/include/reel_api.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${REEL_API_HEADER}")
file(READ "${REEL_API_HEADER}" api_text)
string(REGEX MATCHALL "REEL_ENTRY\\([^,()]*,[ \t\r\n\\\\]*libreel_[a-z_]+" rows "${api_text}")
set(def_text "LIBRARY libreel.dll\nEXPORTS\n")
foreach(row IN LISTS rows)
  string(REGEX MATCH "libreel_[a-z_]+" name "${row}")
  string(APPEND def_text "  ${name}\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/libreel.def CONTENT "${def_text}")
target_sources(reel_engine PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/libreel.def)
# The static C++ runtime, winpthreads, FFmpeg and SDL export nothing of their own.
target_link_options(reel_engine PRIVATE -Wl,--exclude-libs,ALL)
set_target_properties(reel_engine PROPERTIES
  PREFIX lib
  # The import library is for linking the engine's tests, not for installing.
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/import)

# The install tree, which a Windows user unpacks where reel.reg says:
#   bin\reel-demo.exe   engine\libreel.dll   reel.reg   licenses\
set(REEL_WINDOWS_INSTALL_ROOT "C:\\Program Files\\Reel" CACHE STRING
    "The Windows directory that the install tree is meant for; reel.reg names its engine folder")
set(REEL_ENGINE_INSTALL_DIR "engine" CACHE STRING "Where the engine goes, relative to the install prefix")
install(TARGETS reel_engine RUNTIME DESTINATION ${REEL_ENGINE_INSTALL_DIR})

# A .reg file in REGEDIT4 form (ANSI, CR LF lines): the InstallDir value under
# HKEY_LOCAL_MACHINE\Software\ReelWorks\Reel, backslashes doubled as .reg strings have them.
string(REPLACE "/" "\\" engine_dir "${REEL_WINDOWS_INSTALL_ROOT}\\${REEL_ENGINE_INSTALL_DIR}")
string(REPLACE "\\" "\\\\" engine_dir_escaped "${engine_dir}")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/reel.reg NEWLINE_STYLE CRLF CONTENT
     "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\ReelWorks\\Reel]\n\"InstallDir\"=\"${engine_dir_escaped}\"\n")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/reel.reg DESTINATION .)

# FFmpeg is under the LGPL, SDL2 under the zlib licence: their texts and versions
# go with the DLL that carries them, and FFmpeg's source package and configure line,
# which rebuild the same FFmpeg.
install(DIRECTORY ${REEL_WINDOWS_DEPS_DIR_USED}/share/licenses/ DESTINATION licenses)
install(FILES ${REEL_WINDOWS_DEPS_DIR_USED}/VERSIONS DESTINATION licenses RENAME VERSIONS.txt)
install(FILES ${REEL_WINDOWS_DEPS_DIR_USED}/ffmpeg-configure.txt DESTINATION licenses)

# The same tree as a ZIP (cpack in the build directory), unpacked as it is.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME reel-demo)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_SYSTEM_NAME win32)
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
