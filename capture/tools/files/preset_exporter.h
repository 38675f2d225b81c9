#pragma once
// Export of the console's camera settings as a named preset of the analysis application: the preset
// name dialog (resource 200, "Export Pellix Dadavav Preset") and the exporter that finds, reads,
// extends and rewrites the analysis application's preset file for the camera's serial number.
// User-interface thread only.
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "capture/model/preset_file.h"
#include "platform/korcamapi/korcamapi.h"
#include "platform/ui/dialog.h"

class QLineEdit;
class QListWidget;

namespace kp::capture {

constexpr int IDD_PRESET_EXPORT = 200;

class PlxAnalyPresetDlg : public kp::ui::CDialog {
 public:
  enum : int { IDC_PRESETS = 1001, IDC_NEW_NAME = 1002, IDC_ADD = 1003 };

  PlxAnalyPresetDlg(const CPresetList& list, QWidget* parent = nullptr);

  void OnAdd();
  const QString& NewName() const { return m_newName; }
  QListWidget* List() const { return m_list; }
  QLineEdit* NameBox() const { return m_name; }

 protected:
  void OnInitDialog() override;

 private:
  const CPresetList& m_presets;
  QString m_newName;
  QListWidget* m_list;
  QLineEdit* m_name;
};

class CPresetExporter {
 public:
  // Asks for the preset name: returns the name, or an empty string when the export is to end.
  using NameQuestion = std::function<QString(const CPresetList& list)>;

  // serial: the camera's serial number in decimal, as the camera library names the file.
  CPresetExporter(KORCAM_HANDLE camera, const QString& serial);

  // The whole export; 1 when a preset was written.
  int Run();

  // Stand-ins for tests: where the analysis application's folders are looked for and under which
  // name, whether it runs, and the name question. Empty function / empty list: the defaults.
  static void SetEnvironment(std::vector<std::string> folders, std::function<bool()> analysisRunning, NameQuestion ask);

 private:
  KORCAM_HANDLE m_camera;
  QString m_serial;
  CPresetList m_list;
};

}  // namespace kp::capture
