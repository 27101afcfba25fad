# The Wine prefix that CTest runs the Windows programs in is made by the build,
# not by the first test that needs it: making one takes longer than GoogleTest
# waits for a program to list its tests.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  add_custom_target(wine_prefix ALL
                    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --prepare
                    COMMENT "Preparing the Wine prefix"
                    VERBATIM)
endif()
