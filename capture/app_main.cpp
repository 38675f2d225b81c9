// Pellix Capture: the dialog-based camera console.
#include "capture/main/app.h"
#include "platform/system/memory.h"

int main(int argc, char** argv) {
  kp::sys::TuneAllocatorForImages();
  return kp::capture::RunPellixCapture(argc, argv);
}
