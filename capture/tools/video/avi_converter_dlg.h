#pragma once
// The conversion dialog (resource 174, "AVI Convert"): converts a ".kvi" movie into a 24-bit, 32-bit
// or XVid AVI file through the SDK. Modeless; closing hides it. User-interface thread only.
#include <QString>

#include <cstdint>

#include "platform/korcamapi/korcamapi.h"
#include "platform/ui/dialog.h"

class QComboBox;
class QLineEdit;

namespace kp::capture {

class CAVIConverterDlg : public kp::ui::CDialog {
 public:
  enum : int {
    IDC_INPUT = 1001,
    IDC_BROWSE_INPUT = 1002,
    IDC_OUTPUT = 1003,
    IDC_BROWSE_OUTPUT = 1004,
    IDC_KIND = 1005,
    IDC_CONVERT = 1006,
    IDC_CLOSE = 1007
  };

  CAVIConverterDlg(QWidget* parent, KORCAM_HANDLE camera);

  void SetSettings(const QString& input, const QString& output, int32_t kind);
  void GetSettings(QString& input, QString& output, int32_t& kind) const;
  void UpdateControls();

  void OnBrowseInput();
  void OnBrowseOutput();
  // Converts; the dialog stays open. Returns the SDK's result (0 also when nothing was converted).
  int OnConvert();
  // The media open dialog Convert asks with when a box is empty; "" when cancelled.
  QString AskMediaFile();
  void OnClose();

  QString InputText() const;
  QString OutputText() const;

 protected:
  void OnInitDialog() override;
  void reject() override { OnClose(); }

 private:
  KORCAM_HANDLE m_camera;
  QString m_input, m_output;
  int32_t m_kind = 0;
  QLineEdit* m_inputBox;
  QLineEdit* m_outputBox;
  QComboBox* m_kindList;
};

}  // namespace kp::capture
