#pragma once
// The About box: product title, version and legal notice, the logo, and the camera / system
// details of the open camera.
#include "platform/ui/dialog.h"

class QLabel;
class QPushButton;

namespace kp::capture {

class CAboutDlg : public kp::ui::CDialog {
 public:
  // details: the "Camera / System Details" text; cameraOpen: false disables Details.
  CAboutDlg(const QString& details, bool cameraOpen, QWidget* parent = nullptr);

  void OnDetails();

 protected:
  void OnInitDialog() override;

 private:
  QString m_details;
  bool m_cameraOpen;
  QLabel* m_logo;
  QPushButton* m_detailsButton;
  QPushButton* m_sendEmail;
};

}  // namespace kp::capture
