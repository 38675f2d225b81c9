// Pellix Capture: the dialog-based camera console.
#include "capture/main/app.h"

int main(int argc, char** argv) { return kp::capture::RunPellixCapture(argc, argv); }
