# libreel.dll, and the Windows SDK: the DLL's exports, the version resources, the
# program's manifest, and the tree a Windows user or programmer unpacks, which
# `cmake --install` lays out and CPack packs as one ZIP per architecture:
#   reel-1.0-win64\bin\        reel-demo.exe, libreel.dll (stripped)
#                 \include\reel\  reel.h, reel_api.h
#                 \lib\        libreel.dll.a, libreel.def, cmake\Reel\, pkgconfig\reel.pc
#                 \share\licenses\   the terms of everything in it
#                 \README.txt  \reel.reg
# and their debug information apart, in reel-1.0-win64-debug.zip (bin\*.debug).

# Exactly the entry points leave the DLL, named as the program looks them up.
set(def_text "LIBRARY libreel.dll\nEXPORTS\n")
foreach(name IN LISTS entry_points)
  string(APPEND def_text "  ${name}\n")
endforeach()
set(def_file ${CMAKE_CURRENT_BINARY_DIR}/libreel.def)
file(CONFIGURE OUTPUT ${def_file} CONTENT "${def_text}")
target_sources(reel_engine PRIVATE ${def_file})
# The static C++ runtime, winpthreads, FFmpeg and SDL export nothing of their own.
target_link_options(reel_engine PRIVATE -Wl,--exclude-libs,ALL)
set_target_properties(reel_engine PROPERTIES
  PREFIX lib
  # The engine's tests link the import library from here; the SDK has it in lib\.
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/import)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(REEL_WINDOWS_ARCH win64)
  set(default_folder "C:\\Program Files\\Reel")
  set(registry_key "Software\\ReelWorks\\Reel")
else()
  # A 32-bit program on 64-bit Windows: its folder is under Program Files (x86), and
  # the registry it reads is the 32-bit view, whose keys the native view shows
  # under WOW6432Node (where a double-clicked .reg file writes them).
  set(REEL_WINDOWS_ARCH win32)
  set(default_folder "C:\\Program Files (x86)\\Reel")
  set(registry_key "Software\\WOW6432Node\\ReelWorks\\Reel")
endif()
set(REEL_WINDOWS_INSTALL_FOLDER "${default_folder}" CACHE STRING
    "The Windows folder that the SDK tree is meant for; reel.reg names its bin folder")
set(REEL_WINDOWS_PRESET ${REEL_WINDOWS_ARCH})
set(REEL_MINGW_TRIPLE ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(package_name reel-${PROJECT_VERSION}-${REEL_WINDOWS_ARCH})
# For the ZIP's test (tests/package).
set(REEL_WINDOWS_ZIP_NAME ${package_name} CACHE INTERNAL "")
set(REEL_WINDOWS_ZIP_ARCH ${REEL_WINDOWS_ARCH} CACHE INTERNAL "")
set(windows_dir ${PROJECT_SOURCE_DIR}/packaging/windows)

# Version resources: the DLL's, and the program's with its manifest (resource 1 of
# type 24: the manifest a process is created with).
function(reel_version_resource target file_name file_type description manifest)
  set(REEL_RC_FILE ${file_name})
  set(REEL_RC_NAME ${target})
  set(REEL_RC_FILE_TYPE ${file_type})
  set(REEL_RC_DESCRIPTION "${description}")
  set(REEL_RC_MANIFEST "")
  if(manifest)
    set(REEL_RC_MANIFEST "1 24 \"${manifest}\"")
  endif()
  configure_file(${windows_dir}/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${file_name}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${file_name}.rc)
  if(manifest)
    set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${file_name}.rc TARGET_DIRECTORY ${target}
                 APPEND PROPERTY OBJECT_DEPENDS ${manifest})
  endif()
endfunction()
reel_version_resource(reel_engine libreel.dll VFT_DLL "Reel media engine" "")
reel_version_resource(reel-demo reel-demo.exe VFT_APP "Reel engine walk-through" ${windows_dir}/reel-demo.exe.manifest)

# Each binary's debug information, kept apart before the installed copy is
# stripped; the stripped copy names it (.gnu_debuglink), for a debugger that looks
# beside it.
set(debug_dir ${CMAKE_CURRENT_BINARY_DIR}/debug)
set(debug_files "")
foreach(target_and_file IN ITEMS "reel_engine;libreel.dll" "reel-demo;reel-demo.exe")
  list(GET target_and_file 0 target)
  list(GET target_and_file 1 file_name)
  add_custom_command(OUTPUT ${debug_dir}/${file_name}.debug
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${debug_dir}
                     COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_dir}/${file_name}.debug
                     DEPENDS ${target} VERBATIM)
  list(APPEND debug_files ${debug_dir}/${file_name}.debug)
endforeach()
add_custom_target(reel_debug_files ALL DEPENDS ${debug_files})
install(FILES ${debug_files} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT debug)

install(TARGETS reel_engine EXPORT ReelTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${def_file} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
foreach(component_and_file IN ITEMS "runtime;libreel.dll" "program;reel-demo.exe")
  list(GET component_and_file 0 component)
  list(GET component_and_file 1 file_name)
  install(CODE "
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-all \"--add-gnu-debuglink=${debug_dir}/${file_name}.debug\"
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${file_name}\"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"cannot strip ${file_name}\")
    endif()" COMPONENT ${component})
endforeach()
# The headers, the CMake package and reel.pc.
add_subdirectory(install)

# reel.reg, in REGEDIT4 form (ANSI, CR LF lines): the InstallDir value naming the
# engine's folder, backslashes doubled as .reg strings have them.
string(REPLACE "\\" "\\\\" engine_folder_escaped "${REEL_WINDOWS_INSTALL_FOLDER}\\${CMAKE_INSTALL_BINDIR}")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/reel.reg NEWLINE_STYLE CRLF CONTENT
     "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\${registry_key}]\n\"InstallDir\"=\"${engine_folder_escaped}\"\n")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/reel.reg DESTINATION . COMPONENT program)

# The README as text, with Windows line ends.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
string(REPLACE "\n" "\r\n" readme "${readme}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/README.txt "${readme}")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION . COMPONENT program)

# The terms of everything in the tree (share\licenses\README.txt says which is
# which): Reel's own MIT licence, FFmpeg's LGPL with its exact source and configure
# line, SDL2's zlib licence, winpthreads' notice as Debian's mingw-w64 gives it.
set(licenses_dir ${CMAKE_INSTALL_DATADIR}/licenses)
set(deps_dir ${REEL_WINDOWS_DEPS_DIR_USED})
file(STRINGS ${deps_dir}/VERSIONS ffmpeg_line REGEX "^ffmpeg ")
file(STRINGS ${deps_dir}/VERSIONS sdl2_line REGEX "^sdl2 ")
string(REGEX REPLACE "^ffmpeg " "" REEL_FFMPEG_PACKAGE_VERSION "${ffmpeg_line}")
string(REGEX REPLACE "^sdl2 " "" REEL_SDL2_PACKAGE_VERSION "${sdl2_line}")
string(REGEX REPLACE "^([0-9]+:)?([^-+~]+).*" "\\2" REEL_FFMPEG_UPSTREAM_VERSION "${REEL_FFMPEG_PACKAGE_VERSION}")
configure_file(${windows_dir}/LICENSES.txt.in ${CMAKE_CURRENT_BINARY_DIR}/licenses/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/licenses/reel/LICENSE.txt COPYONLY)
set(mingw_copyright /usr/share/doc/mingw-w64-common/copyright)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/licenses/winpthreads)
execute_process(COMMAND awk -f ${windows_dir}/winpthreads.awk ${mingw_copyright} ${mingw_copyright}
                OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/licenses/winpthreads/COPYING.txt RESULT_VARIABLE awk_status)
file(SIZE ${CMAKE_CURRENT_BINARY_DIR}/licenses/winpthreads/COPYING.txt winpthreads_notice_size)
if(NOT awk_status EQUAL 0 OR winpthreads_notice_size EQUAL 0)
  message(FATAL_ERROR "no winpthreads notice in ${mingw_copyright} (Debian's mingw-w64-common)")
endif()
install(DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/licenses/ ${deps_dir}/share/licenses/
        DESTINATION ${licenses_dir} COMPONENT runtime)
install(FILES ${deps_dir}/VERSIONS DESTINATION ${licenses_dir} RENAME VERSIONS.txt COMPONENT runtime)
install(FILES ${deps_dir}/ffmpeg-configure.txt DESTINATION ${licenses_dir} COMPONENT runtime)

# The ZIPs (`cmake --build BUILD --target windows_zips`, into BUILD): the SDK, and
# the debug files apart, both under the same top folder, so that one unpacks over
# the other.
add_custom_target(windows_zips
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DOUT_DIR=${CMAKE_BINARY_DIR} -DNAME=${package_name}
          -P ${windows_dir}/make_zips.cmake
  DEPENDS reel_engine reel-demo reel_debug_files VERBATIM)
