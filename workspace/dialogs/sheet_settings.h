#pragma once
// The "Settings" sheet: Operation, Interface and multispectral pages. The
// Operation and multispectral pages write the profile on OK; the Interface
// page shows and hides bars at once and the video encoder choice is taken
// at once; Cancel leaves both as they are.
//
// User-interface thread only.
#include <QTabWidget>

#include <functional>
#include <map>
#include <vector>

#include "platform/system/profile.h"
#include "platform/ui/dialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace pellcam {
class CPellixVision;
}

namespace kp {

// The Operation page's values as stored.
struct OperationPageValues {
  int field_count = 9;     // OPERATION/FIELD_COUNT
  int field_space = 128;   // OPERATION/FIELD_SPACE, MB
  int step_count = 6;      // OPERATION/STEP_COUNT
  int screen_gamma = 100;  // OPERATION/SCREEN_GAMMA
  int time_limit = 500;    // OPERATION/TIME_LIMIT, ms
  int live_on_top = 0;     // OPERATION/LIVE_PREVIEW_ON_TOP
  int still_measure = 1;   // OPERATION/STILL_MEASURE
  int quick = 0;           // DRAW/QUICK
  bool operator==(const OperationPageValues&) const = default;
};

// The stored forms: fields 1..256, memory 6..1024 MB, undo steps 1..16,
// screen gamma 1..400, time limit at least 1.
OperationPageValues ClampOperationValues(OperationPageValues v);
// Read into those forms.
OperationPageValues LoadOperationValues(kp::sys::Profile& profile);
void SaveOperationValues(const OperationPageValues& v, kp::sys::Profile& profile);

// What the sheet needs of the main frame and the application.
struct SettingsSheetHost {
  // Bars by the Interface page's check-box ids (1519..1530).
  std::function<bool(int checkId)> bar_visible;
  std::function<void(int checkId, bool show)> show_bar;
  std::function<void()> simple_mode;
  std::function<void()> enable_all;
  pellcam::CPellixVision* camera = nullptr;
  int* encoder_index = nullptr;  // the application's video encoder index
};

// The sheet's three pages, each known by its dialog id (translated by it).
class CPageOperation : public QWidget {
 public:
  static constexpr int kResourceId = 237;
  CPageOperation();
};
class CPageInterface : public QWidget {
 public:
  static constexpr int kResourceId = 236;
  CPageInterface();
};
class CPageSpectrals : public QWidget {
 public:
  static constexpr int kResourceId = 315;
  CPageSpectrals();
};

class CSheetSettings : public kp::ui::CDialog {
 public:
  static constexpr int kResourceId = 62050;
  // Interface page check boxes.
  static constexpr int kInterfaceChecks[] = {1519, 1520, 1521, 1522, 1524, 1526, 1527, 1528, 1529, 1530};
  enum Control {
    kFields = 1048,
    kMemory = 1050,
    kSteps = 1045,
    kGamma = 1063,
    kTimeLimit = 1516,
    kOnTop = 1599,
    kStillMeasure = 1638,
    kQuick = 1647,
    kEncoder = 1631,
    kSimpleMode = 1531,
    kEnableAll = 1532,
    kBitDepth = 1751,
    kPreviewMethod = 1752,
    kExposureRange = 1753,
  };

  CSheetSettings(SettingsSheetHost host, kp::sys::Profile& profile, QWidget* parent = nullptr);
  QTabWidget* Tabs() const { return m_tabs; }

 protected:
  void OnInitDialog() override;
  void accept() override;

 private:
  QWidget* MakeOperationPage();
  QWidget* MakeInterfacePage();
  QWidget* MakeSpectralPage();
  void LoadOperation();
  void LoadInterface();
  void LoadSpectral();
  void OnTabChanged(int index);

  SettingsSheetHost m_host;
  kp::sys::Profile& m_profile;
  QTabWidget* m_tabs;
  std::map<int, QLineEdit*> m_edits;
  std::map<int, QCheckBox*> m_checks;
  QComboBox* m_encoder = nullptr;
  QComboBox* m_bitDepth = nullptr;
  QComboBox* m_method = nullptr;
  bool m_spectralShown = false;
};

}  // namespace kp
