#pragma once
// Puts the Histogram bar and the Help Desk pane into their docks of the main
// frame and connects them: the histogram-ready message repaints the curve,
// the frame's help pages show in the pane.
//
// User-interface thread only.
namespace kp {

class CKp9App;
class CMainFrame;

void InstallBarContents(CKp9App& app, CMainFrame& frame);

}  // namespace kp
