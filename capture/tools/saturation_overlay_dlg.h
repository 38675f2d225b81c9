#pragma once
// "Saturation Overlay" (dialog 184): owns the saturation engine, offers four overlay colours and the
// switches, and passes the engine's pixel count on. Its events: EventPixelCount (count, -1 = no
// count; raised on the SDK's delivery thread while the engine runs) and
// EventSaturationOverlayCheckChanged (the state "Highlight Saturated Pixels" now shows).
//
// The dialog shows the engine's real state: a stop that timed out leaves the box checked, a start
// the SDK refused leaves it unchecked. User-interface thread, except the count relay.
#include <memory>

#include "capture/model/events.h"
#include "capture/tools/engines/saturation_overlay.h"
#include "platform/ui/dialog.h"

class QCheckBox;
class QRadioButton;

namespace kp::capture {

class CSaturationOverlayDlg : public kp::ui::CDialog {
 public:
  static constexpr int IDD = 184;
  static constexpr int IDC_COLOUR_GROUP = 1071, IDC_RED = 1072, IDC_GREEN = 1073, IDC_BLUE = 1074, IDC_BLACK = 1076,
                       IDC_HIGHLIGHT = 1077, IDC_DISPLAY_COUNT = 1078, IDC_VIEW_COLOURS = 1079, IDC_CLOSE = 1;

  // Creates the engine for the camera (sdk and env as the engine takes them).
  CSaturationOverlayDlg(QWidget* parent, KORCAM_HANDLE camera, EngineSdk* sdk = nullptr,
                        EngineEnv env = DefaultEngineEnv());
  ~CSaturationOverlayDlg() override;

  // Clears the colour buttons; checks and disables "View colors" and "Display pixel count".
  void ResetControls();
  // Sets the three boxes, stores the two flags in the engine, then acts as a click on "Highlight
  // Saturated Pixels".
  void SetState(int highlight, int viewColours, int displayCount);
  // Checks the colour button whose preset matches the engine's ramp ("Black" on a monochrome camera).
  void ShowRampColour();
  // The "Highlight Saturated Pixels" action on the box's current state.
  void OnHighlight();

  CSaturationOverlay& Engine() { return *m_engine; }
  bool HighlightChecked() const;

  CEvent<int> EventPixelCount;
  CEvent<int> EventSaturationOverlayCheckChanged;

 protected:
  void OnInitDialog() override;

 private:
  void OnColourButton(int id);
  int RelayCount(int32_t count);

  std::unique_ptr<CSaturationOverlay> m_engine;
  EngineSdk* m_sdk;
  KORCAM_HANDLE m_camera;
  float m_colourFormat = 1.0f;
  QRadioButton *m_black, *m_red, *m_green, *m_blue;
  QCheckBox *m_highlight, *m_viewColours, *m_displayCount;
};

}  // namespace kp::capture
