// Writes the video file argument as the back end takes it from the raw command
// line, in brackets: [argument]
#include <string>

#include "platform.h"
#include "console.h"

int main(int argc, char** argv) {
  console::WriteLine("[" + platform::VideoFileArgument(argc, argv) + "]");
  console::Flush();
  return 0;
}
