# 64-bit Windows programs with MinGW-w64, run under Wine.
set(REEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(REEL_MINGW_PROCESSOR x86_64)
set(REEL_WINE_ARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
