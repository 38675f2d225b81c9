#pragma once
// The "Bitmap Overlay" dialog (228): whether and where the overlay bitmap is
// stamped on the live preview and on captures, and which ".bmp" it is.
// Switches act at once; a new file is loaded at once. OK and Cancel only
// close: what was changed stays.
//
// User-interface thread only.
#include <QString>

#include <functional>
#include <string>

#include "platform/ui/dialog.h"
#include "workspace/model/settings.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;

namespace kp {

class CDlgBitmapOverlay : public kp::ui::CDialog {
 public:
  static constexpr int kResourceId = 228;
  enum Control { kPreview = 1486, kCapture = 1494, kFile = 1493, kPath = 1100 };
  // Position radios in their group order: 0 top left .. 4 centre.
  static constexpr int kPositions[] = {1490, 1488, 1491, 1489, 1492};

  // applyFlags: sets the switches and position on the overlay object.
  // load: loads a bitmap (empty path: none); false when refused.
  CDlgBitmapOverlay(BitmapOverlaySettings state, std::function<void(const BitmapOverlaySettings&)> applyFlags,
                    std::function<bool(const std::string&)> load, QWidget* parent = nullptr);

  // Where "File" asks for the bitmap (empty: cancelled); a file dialog by default.
  void SetPathAsker(std::function<QString()> ask) { m_ask = std::move(ask); }
  const BitmapOverlaySettings& State() const { return m_state; }

 protected:
  void OnInitDialog() override;

 private:
  void ReadSwitches();
  void OnFile();
  BitmapOverlaySettings m_state;
  std::function<void(const BitmapOverlaySettings&)> m_apply;
  std::function<bool(const std::string&)> m_load;
  std::function<QString()> m_ask;
  QCheckBox *m_preview, *m_capture;
  QButtonGroup* m_position;
  QLineEdit* m_path;
};

}  // namespace kp
