#pragma once
// The camera chooser shown at start-up when several cameras are attached
// (dialog 192, "Multiple Cameras Detected"): a drop-down list of the serial
// numbers. The caller fills `serials` and `serial_count` (with EnumCameras)
// and runs it modally; after OK `chosen` is the 0-based index of the chosen
// camera (-1 when the list was empty). Any other result means the user
// cancelled. The chooser is not translated.
#include <QDialog>

#include <array>

class QComboBox;

namespace kp {

class CDlgMultiCam : public QDialog {
 public:
  static constexpr int kMaxSerials = 128;

  explicit CDlgMultiCam(QWidget* parent = nullptr);

  std::array<unsigned long, kMaxSerials> serials{};
  int serial_count = 0;
  int chosen = 0;

  QComboBox* List() const { return m_list; }

  int exec() override;
  void accept() override;
  void reject() override;

 private:
  void OnInitDialog();
  QComboBox* m_list;
};

}  // namespace kp
