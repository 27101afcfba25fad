# Wine's own faults, which a test program that passes hits now and then, and the one
# retry that each may have (tests/README.md). Sourced by wine-run.sh, and by its test
# (tests/win/wine_known_faults_test.sh):
#   no-output: the process exits failing before its first byte of output (on a loaded
#     machine; a GoogleTest program always writes its first line at once);
#   win32-exit-segv: 32-bit Wine ends a GoogleTest program with SIGSEGV (status 139)
#     after its summary says it passed ("[  PASSED  ]", and no "[  FAILED  ]" line),
#     while it ends GoogleTest's watcher thread at the exit (tests/win/test_main.cpp
#     keeps that from happening). A program whose case failed fails as it is: running
#     it again could hide a fault that shows once in a few runs.
# Anything else is no fault of Wine's.

# known_wine_fault ARCH STATUS OUT_FILE ERR_FILE: the name of the fault that a run
# with that exit status and output shows, or nothing.
known_wine_fault() {
  if [ "$2" -ne 0 ] && [ ! -s "$3" ] && [ ! -s "$4" ]; then
    echo no-output
  elif [ "$1" = win32 ] && [ "$2" -eq 139 ] && grep -q '^\[  PASSED  \]' "$3" && ! grep -q '^\[  FAILED  \]' "$3"; then
    echo win32-exit-segv
  fi
}

# may_run_again PROGRAM: whether a run of PROGRAM that shows a known fault is run
# once more. The engine's test programs (engine_*) never are: a fault of theirs may
# be the engine's, which a second run would hide.
may_run_again() {
  case $(basename "$1") in
    engine_*) return 1 ;;
    *) return 0 ;;
  esac
}
