# FFmpeg and SDL2 for the Windows engine, as static libraries built by
# scripts/windows-deps.sh (or taken from its cache), gathered into the same
# target the native build gets from pkg-config: PkgConfig::REEL_ENGINE_DEPS.
# The configure builds them from sources fetched before, offline: fetching is a step
# of its own (scripts/windows-deps.sh fetch, which ./test.sh runs).
set(REEL_WINDOWS_DEPS_DIR "" CACHE PATH
    "FFmpeg and SDL2 built for this architecture (include/, lib/); empty: scripts/windows-deps.sh provides them")

set(deps_dir "${REEL_WINDOWS_DEPS_DIR}")
if(NOT deps_dir)
  # Run at every configure: from a warm cache it only finds the entry, and a changed
  # recipe or newly fetched sources get built.
  message(STATUS "FFmpeg and SDL2 for ${CMAKE_SYSTEM_PROCESSOR}: scripts/windows-deps.sh (a few minutes when not cached)")
  execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/windows-deps.sh" ${CMAKE_SYSTEM_PROCESSOR}
                  OUTPUT_VARIABLE deps_output RESULT_VARIABLE deps_status)
  if(NOT deps_status EQUAL 0)
    message(FATAL_ERROR "scripts/windows-deps.sh ${CMAKE_SYSTEM_PROCESSOR} failed (above); "
                        "the sources come first from scripts/windows-deps.sh fetch")
  endif()
  string(STRIP "${deps_output}" deps_output)
  string(REGEX REPLACE ".*\n" "" deps_dir "${deps_output}")
endif()
if(NOT EXISTS "${deps_dir}/lib/libavformat.a" OR NOT EXISTS "${deps_dir}/lib/libSDL2.a")
  message(FATAL_ERROR "${deps_dir} holds no static FFmpeg and SDL2")
endif()
message(STATUS "FFmpeg and SDL2 for ${CMAKE_SYSTEM_PROCESSOR}: ${deps_dir}")
set(REEL_WINDOWS_DEPS_DIR_USED "${deps_dir}")

# The libraries in link order, and the system libraries they need, as their own
# pkg-config files say for a static link.
find_program(PKG_CONFIG_EXECUTABLE NAMES pkg-config REQUIRED)
set(ENV{PKG_CONFIG_LIBDIR} "${deps_dir}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --static --libs libavformat libavcodec libswscale libswresample libavutil sdl2
                OUTPUT_VARIABLE deps_flags RESULT_VARIABLE deps_status OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT deps_status EQUAL 0)
  message(FATAL_ERROR "pkg-config cannot read the pkg-config files in ${deps_dir}/lib/pkgconfig")
endif()
separate_arguments(deps_flags UNIX_COMMAND "${deps_flags}")
set(deps_libraries "")
foreach(flag IN LISTS deps_flags)
  if(flag MATCHES "^-l(.+)$")
    set(name "${CMAKE_MATCH_1}")
    # SDL's own main and the GUI subsystem are for programs that let SDL own main;
    # the engine is a library, and its test programs are console programs.
    if(name STREQUAL "SDL2main" OR name STREQUAL "mingw32")
      continue()
    endif()
    if(EXISTS "${deps_dir}/lib/lib${name}.a")
      list(APPEND deps_libraries "${deps_dir}/lib/lib${name}.a")
    else()
      list(APPEND deps_libraries "${name}")
    endif()
  endif()
endforeach()

add_library(PkgConfig::REEL_ENGINE_DEPS INTERFACE IMPORTED)
set_target_properties(PkgConfig::REEL_ENGINE_DEPS PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${deps_dir}/include"
  INTERFACE_COMPILE_DEFINITIONS SDL_MAIN_HANDLED
  INTERFACE_LINK_LIBRARIES "${deps_libraries}")
set(REEL_ENGINE_DEPS_FOUND ON)
