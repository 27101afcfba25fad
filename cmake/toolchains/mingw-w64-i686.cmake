# 32-bit Windows programs with MinGW-w64, run under Wine.
set(REEL_MINGW_TRIPLE i686-w64-mingw32)
set(REEL_MINGW_PROCESSOR i686)
set(REEL_WINE_ARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
