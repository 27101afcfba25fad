# The Wine prefix that CTest runs the Windows programs in is made by the build,
# not by the first test that needs it: making one takes longer than GoogleTest
# waits for a program to list its tests.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  add_custom_target(wine_prefix ALL
                    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --prepare
                    COMMENT "Preparing the Wine prefix"
                    VERBATIM)
endif()

# What the runner starts beside each program to hold the prefix's desktop
# (scripts/wine-run.sh), built beside the prefix, where the runner looks for it.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  add_executable(wine_desktop_holder ${PROJECT_SOURCE_DIR}/tests/win/wine_desktop_holder.c)
  set_target_properties(wine_desktop_holder PROPERTIES OUTPUT_NAME wine-desktop-holder
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
