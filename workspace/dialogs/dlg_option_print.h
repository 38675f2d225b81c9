#pragma once
// The "Image Layout" dialog (156): how printing places images. Reads and
// leaves its values in m_options; Cancel leaves them untouched.
//
// User-interface thread only.
#include "platform/ui/dialog.h"
#include "workspace/model/settings.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;

namespace kp {

class CDlgOptionPrint : public kp::ui::CDialog {
 public:
  static constexpr int kResourceId = 156;
  enum Control { kX = 1052, kY = 1053, kZoom = 1051, kAll = 1046, kCap = 1047, kFit = 1049, kUnit = 1389 };
  explicit CDlgOptionPrint(QWidget* parent = nullptr);
  PrintOptions m_options;

 protected:
  void OnInitDialog() override;
  void accept() override;

 private:
  QLineEdit *m_x, *m_y, *m_zoom;
  QButtonGroup* m_alignment;
  QComboBox* m_unit;
};

}  // namespace kp
