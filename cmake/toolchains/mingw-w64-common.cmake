# Shared by the MinGW-w64 toolchain files, which set REEL_MINGW_TRIPLE,
# REEL_MINGW_PROCESSOR and REEL_WINE_ARCH first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${REEL_MINGW_PROCESSOR})

# The -posix compilers: their C++ runtime has std::thread and std::mutex.
set(CMAKE_C_COMPILER ${REEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${REEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${REEL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${REEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything of the compiler's own runtime goes into each program and library,
# so they need no DLL beyond the system's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# CTest runs the Windows programs through Wine, in a prefix of the build's own.
get_filename_component(_reel_source_dir "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${_reel_source_dir}/scripts/wine-run.sh;${CMAKE_BINARY_DIR}/wine-prefix;${REEL_WINE_ARCH}")
