/* Holds the desktop of a Wine prefix up while scripts/wine-run.sh runs a program in
 * it (tests/README.md, "Under Wine"). The first Wine process that needs the desktop
 * window starts explorer.exe /desktop with its own standard error; started here,
 * with none of the caller's handles, explorer never holds a test's output, and
 * while this process is a user of the desktop the program never starts one itself.
 * Says "ready" on its standard output once the desktop window is up, then waits
 * for the end of its standard input. */
#include <windows.h>

int main(void) {
  static const char ready[] = "ready\n";
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD count = 0;
  char buffer[256];
  /* Starts the desktop's explorer if there is none and waits until it serves the
   * desktop window. */
  if (GetDesktopWindow() == NULL) return 1;
  if (!WriteFile(output, ready, sizeof ready - 1, &count, NULL)) return 1;
  CloseHandle(output);
  while (ReadFile(input, buffer, sizeof buffer, &count, NULL) && count > 0) {
  }
  return 0;
}
