// Pellix Capture: the dialog-based camera console.
//   PellixCapture                  opens the attached camera (the chooser when there are several)
//   PellixCapture --help|--version prints the usage or the version, without a display
// Test switch: --test-paths reports the camera and the main dialog once it shows, then exits.
#include <cstdio>
#include <cstring>

#include "capture/main/app.h"
#include "platform/system/memory.h"

namespace {

constexpr char kUsage[] =
    "Usage: PellixCapture\n"
    "The capture console of the Kp9 imaging suite: live preview, stills and video of one camera.\n"
    "With several cameras attached it first asks which one to open; with none it runs in demo mode.\n"
    "\n"
    "  --help      print this text and exit\n"
    "  --version   print the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before the application object exists, so they need no display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("PellixCapture %s\n", KP_VERSION);
      return 0;
    }
  }
  kp::sys::TuneAllocatorForImages();
  return kp::capture::RunPellixCapture(argc, argv);
}
