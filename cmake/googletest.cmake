# GoogleTest for the test programs, as the targets GTest::gtest, GTest::gtest_main,
# GTest::gmock and GTest::gmock_main. Debian's libgtest-dev holds native libraries
# only, so a cross build compiles GoogleTest from Debian's sources
# (/usr/src/googletest) with the cross compiler.
# GoogleTest's module keeps the path of its discovery script in a variable of the
# directory that includes it: every directory that discovers tests includes it.
include(GoogleTest)
# How every test program's cases are listed for CTest: when CTest runs, not after
# the build, and with time for a cross build's program to start under Wine, whose
# server (and the desktop of an engine program) may have to start first: on a
# busy two-core machine that takes longer than GoogleTest's 5 s.
set(REEL_TEST_DISCOVERY DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
if(TARGET GTest::gtest)
  return()
endif()

if(CMAKE_CROSSCOMPILING)
  set(REEL_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${REEL_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(library gtest gtest_main gmock gmock_main)
    # GoogleTest's own sources are not ours to warn about.
    target_compile_options(${library} PRIVATE -w)
    if(NOT TARGET GTest::${library})  # GoogleTest 1.11 and later name them so themselves
      add_library(GTest::${library} ALIAS ${library})
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()

# The main of every test program: GoogleTest's own, but on Windows one that runs
# the cases on a thread of their own (tests/win/test_main.cpp says why).
if(NOT TARGET test_main AND WIN32)
  add_library(test_main STATIC ${PROJECT_SOURCE_DIR}/tests/win/test_main.cpp)
  target_link_libraries(test_main PUBLIC GTest::gtest)
elseif(NOT TARGET test_main)
  add_library(test_main INTERFACE)
  target_link_libraries(test_main INTERFACE GTest::gtest_main)
endif()
