# Sourced by the package tests: the programs a programmer builds against an
# installed engine.
# readme_program SOURCE_DIR FILE writes the README's one C block to FILE.
readme_program() {
  awk '/^```c$/ { inside = 1; next } /^```$/ { if (inside) exit } inside' "$1/README.md" >"$2"
  [ -s "$2" ] || fail "no C program in README.md"
}
# cmake_consumer SOURCE_DIR DIR writes into DIR a CMake project that finds the
# package with both its components (and not with a component it lacks) and builds
# and installs play (the README's program, linked to Reel::engine) and names (every
# entry point's name, from Reel::headers alone).
cmake_consumer() {
  mkdir -p "$2"
  readme_program "$1" "$2/play.c"
  cat >"$2/names.c" <<'PROGRAM'
#include <reel/reel_api.h>
#include <stdio.h>

int main(void) {
#define PRINT_NAME(result, name, params, args) puts(#name);
  REEL_ENTRY_POINTS(PRINT_NAME)
  REEL_LATER_ENTRY_POINTS(PRINT_NAME)
  return 0;
}
PROGRAM
  cat >"$2/CMakeLists.txt" <<'LISTS'
cmake_minimum_required(VERSION 3.20)
project(consumer C)
find_package(Reel 1.0 QUIET COMPONENTS engine no_such_component)
if(Reel_FOUND)
  message(FATAL_ERROR "Reel was found with a component it does not have")
endif()
find_package(Reel 1.0 REQUIRED COMPONENTS engine headers)
add_executable(play play.c)
target_link_libraries(play PRIVATE Reel::engine)
add_executable(names names.c)
target_link_libraries(names PRIVATE Reel::headers)
install(TARGETS play names)
LISTS
}
