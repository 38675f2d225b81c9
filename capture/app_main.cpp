// Pellix Capture: the dialog-based camera console.
//   PellixCapture                  opens the attached camera (the chooser when there are several)
//   PellixCapture --help|--version prints the usage or the version, without a display (-h is
//                                  --help); anything else is refused with the usage line, status 2
// Test switch: --test-paths reports the camera and the main dialog once it shows, then exits.
#include "capture/main/app.h"
#include "platform/system/command_line.h"
#include "platform/system/memory.h"

namespace {

const kp::sys::CommandLineRules kRules{
    "PellixCapture",
    "[OPTION]...",
    "The capture console of the Kp9 imaging suite: live preview, stills and video\n"
    "of one camera. With several cameras attached it first asks which one to open;\n"
    "with none it runs in demo mode.\n"
    "\n"
    "  -h, --help     print this text and exit\n"
    "      --version  print the version and exit\n",
    KP_VERSION,
    {"--test-paths"},
    {},
    0};

}  // namespace

int main(int argc, char** argv) {
  // Answered before the application object exists, so they need no display.
  if (const auto answer = kp::sys::CheckCommandLine(kRules, argc, argv); answer.status >= 0)
    return kp::sys::PrintCommandLineAnswer(answer);
  kp::sys::TuneAllocatorForImages();
  return kp::capture::RunPellixCapture(argc, argv);
}
