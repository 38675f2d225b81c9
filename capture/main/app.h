#pragma once
// The capture console's application object: decides at start-up which camera the program uses
// (none, the only one, or the user's choice among several), runs the main dialog modally and ends
// the program when it closes.
#include <cstdint>
#include <string>

namespace kp::capture {

class CPellixCaptureApp {
 public:
  virtual ~CPellixCaptureApp() = default;

  // Runs start-up and the main dialog; always false (the program ends when it returns).
  bool InitInstance();
  int ExitInstance();

  // Steps up to the camera choice: counts, chooses and opens. False when the program must end
  // without a main dialog (SDK error, chooser not created). Fills the current settings' start-up
  // fields; a camera that cannot be opened leaves the console in demo mode.
  bool ChooseCamera();

 protected:
  // Shows the chooser modally; false when it cannot be created. chosen is left as it was when the
  // user cancels.
  virtual bool RunChooser(const std::string& serialList, int32_t* chosen);
  // Constructs, runs and destroys the main dialog.
  virtual void RunMainDialog();
};

// The program: a QApplication, start-up, the main dialog, exit. Returns the exit code.
int RunPellixCapture(int argc, char** argv);

}  // namespace kp::capture
