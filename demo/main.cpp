// reel-demo: binds the Reel engine at run time and walks through playing a file.
#include "Reel_Control.h"
#include "demo_state.h"
#include "run_demo.h"
#include "platform.h"
#include "console.h"
#include "fault_guard.h"

std::string VideoFileName;
ReelException exc;
ReelInstance* reel = nullptr;
int video = 0;
ReelInput* input = nullptr;

int main(int argc, char** argv) {
  platform::HoldClosedStandardStreams();
  fault_guard::InstallFaultReport();
  VideoFileName = platform::VideoFileArgument(argc, argv);
  if (VideoFileName.empty()) {
    console::WriteLine("give a video filename");
  } else {
    // The binding has already written a line for each missing library or entry point, so the cases
    // below add only one summary line.
    switch (Reel_Control::LoadReel()) {
      case Reel_Control::kReelEntryPointMissing:
        console::WriteLine("API not found");
        break;
      case Reel_Control::kReelLibraryMissing:
        console::WriteLine("Reel not found");
        break;
      case Reel_Control::kReelOk:
        RunDemo();
        break;
    }
  }
  // Reached on every path, a missing argument or failed load included, so the output stays up
  // until input comes.
  console::ReadLine();

  VideoFileName.clear();
  // Forgets only the installation directory; the library stays loaded.
  Reel_Control::ShutDown();
  console::Flush();
  return 0;
}
