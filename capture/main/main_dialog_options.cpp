// Options of the main dialog that set how the camera streams and how stills are made: light
// frequency, preview and capture quality, tap mode, light source, flips, averaging and sharpening.
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>

#include "capture/main/exposure_fields.h"
#include "capture/main/main_dialog.h"
#include "capture/tools/engines/flat_field.h"
#include "capture/tools/focus_meter_dlg.h"
#include "capture/main/preview.h"
#include "capture/tools/files/auto_save_dlg.h"
#include "capture/model/camera_rules.h"
#include "capture/model/current_settings.h"
#include "capture/model/exposure_control.h"
#include "capture/model/still_rules.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "resources/capture/ids.h"

namespace kp::capture {

namespace res = kp::capture::res;
using kp::ui::MessageBox;

namespace {

constexpr int kLightItems[] = {res::ID_LIGHT_FLUORESCENT, res::ID_LIGHT_DAYLIGHT, res::ID_LIGHT_INCANDESCENT,
                               res::ID_LIGHT_HALOGEN, res::ID_LIGHT_LED};
constexpr float kLightValues[] = {1.0f, 2.0f, 3.0f, 5.0f, 6.0f};
constexpr int kSharpenItems[] = {res::ID_SHARPEN_NONE, res::ID_SHARPEN_SUBTLE, res::ID_SHARPEN_MODERATE,
                                 res::ID_SHARPEN_STRONG};

uint32_t AeFlags() { return CurrentSettings().autoExposure ? KORCAM_FLAG_CAMERA_AE : 0u; }

// Dialog 137 "Multiple Image Averaging".
class CMultipleImage : public kp::ui::CDialog {
 public:
  static constexpr int kIdd = 137;
  static constexpr int kEdit = 1114;
  explicit CMultipleImage(QWidget* parent) : kp::ui::CDialog(kIdd, parent) {
    setWindowTitle(QStringLiteral("Multiple Image Averaging"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Number of images to average:"), this));
    m_edit = new QLineEdit(this);
    kp::ui::SetControlId(m_edit, kEdit);
    m_edit->setText(QString::number(CurrentSettings().averagingCount));
    row->addWidget(m_edit);
    row->addWidget(new QLabel(QStringLiteral("(Max 15)"), this));
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
  }
  void accept() override {
    CurrentSettings().averagingCount = ParseAveragingCount(m_edit->text().toUtf8().constData());
    kp::ui::CDialog::accept();
  }

 private:
  QLineEdit* m_edit;
};

}  // namespace

void CMyDialog::RegisterOptionCommands() {
  OnCommand(res::ID_FREQ_60, [this] { OnLightFrequency(60); });
  OnCommand(res::ID_FREQ_50, [this] { OnLightFrequency(50); });
  OnCommand(res::ID_FREQ_DC, [this] { OnLightFrequency(0); });
  OnCommand(res::ID_PREVIEW_SPEED, [this] { OnPreviewSpeed(); });
  OnCommand(res::ID_PREVIEW_QUALITY, [this] { OnPreviewQuality(); });
  OnCommand(res::ID_CAPTURE_SPEED, [this] { OnCaptureSpeed(); });
  OnCommand(res::ID_CAPTURE_QUALITY, [this] { OnCaptureQuality(); });
  for (int id : kLightItems) OnCommand(id, [this, id] { OnLightSource(id); });
  OnCommand(res::ID_FLIP_HORIZONTAL, [this] { OnFlipHorizontal(); });
  OnCommand(res::ID_FLIP_VERTICAL, [this] { OnFlipVertical(); });
  OnCommand(res::ID_AVERAGING, [this] { OnMultipleImageAveraging(); });
  OnCommand(res::ID_AVERAGING_SETTINGS, [this] { OnMultipleImageSettings(); });
  for (int id : kSharpenItems) OnCommand(id, [this, id] { OnSharpen(id); });
}

void CMyDialog::OnLightFrequency(int32_t frequency) {
  CurrentSettingsRecord& s = CurrentSettings();
  CheckMenuItem(res::ID_FREQ_60, frequency == 60);
  CheckMenuItem(res::ID_FREQ_50, frequency == 50);
  CheckMenuItem(res::ID_FREQ_DC, frequency != 60 && frequency != 50);
  s.lightFrequency = frequency;
  const float period = FlickerPeriod(frequency);
  if (period <= 0 || !s.exposureControl) return;
  float e = RoundToLightFrequency(s.exposure, frequency);
  const float m = ExposureLimit();
  if (m < e) e = std::trunc(m / period) * period;
  if (s.exposureControl->SetExposure(e, AeFlags()) == 0) {
    MessageBox(this, QStringLiteral("Fail to set to new exposure since it exceeds maximum exposure."),
               QStringLiteral("Error - Exposure Adjustment"));
    return;
  }
  s.exposure = e;
  ShowExposureOnInit();
}

void CMyDialog::OnPreviewQuality() {
  CurrentSettingsRecord& s = CurrentSettings();
  const int32_t id = s.cameraModelId;
  CheckMenuItem(res::ID_PREVIEW_QUALITY, true);
  CheckMenuItem(res::ID_PREVIEW_SPEED, false);
  if (s.colourFormat != 0.0f)
    korcam_set_property(s.camera, KORCAM_PROP_PREVIEW_QUALITY, IsPreviewQualityEightModel(id) ? 8.0f : 2.0f, 0);
  s.previewQuality = ModelIn(id, {134, 390, 422}) ? 8.0f : 2.0f;
  CExposureControl* ec = s.exposureControl;
  if (!ec) return;
  if (IsPreviewQualityOneModel(id)) {
    ec->SelectRate(0);
    ec->SetFrozen(1);
    if (CPreview* p = Preview())
      p->SetFrameSize(static_cast<uint32_t>(s.previewFormat.width), static_cast<uint32_t>(s.previewFormat.height));
  }
  ec->SuspendStream();
  korcam_set_property(s.camera, KORCAM_PROP_TAP_MODE, 0.0f, 0);
  ec->EnableAllRates();
  ec->BuildRateTable();
  ec->ResumeStream();
  ec->SetExposure(ec->GetExposure(), AeFlags());
}

void CMyDialog::OnPreviewSpeed() {
  CurrentSettingsRecord& s = CurrentSettings();
  const int32_t id = s.cameraModelId;
  CheckMenuItem(res::ID_PREVIEW_SPEED, true);
  CheckMenuItem(res::ID_PREVIEW_QUALITY, false);
  if (s.colourFormat != 0.0f)
    korcam_set_property(s.camera, KORCAM_PROP_PREVIEW_QUALITY, IsPreviewQualityEightModel(id) ? 8.0f : 1.0f, 0);
  s.previewQuality = 1.0f;
  if (s.exposureControl && IsPreviewQualityOneModel(id)) {
    s.exposureControl->SetFrozen(0);
    s.exposureControl->SelectRate(1);
  }
  UpdateTapMode();
}

void CMyDialog::UpdateTapMode() {
  CurrentSettingsRecord& s = CurrentSettings();
  const int32_t id = s.cameraModelId;
  CExposureControl* ec = s.exposureControl;
  if (!ec || !ModelIn(id, {1555, 1809, 1811, 1814}) || !IsMenuItemChecked(res::ID_PREVIEW_SPEED)) return;
  float tap = 0;
  uint32_t flags = 0;
  korcam_get_property(s.camera, KORCAM_PROP_TAP_MODE, &tap, &flags);
  const float e = ec->GetExposure();
  bool changeTap = false, rebuild = false;
  if (e >= 66.0f) {
    if (tap != 0.0f) {
      tap = 0.0f;
      changeTap = rebuild = true;
      if (id == 1809 && ec->GetRateIndex() == 2) ec->SetRateIndex(3);
    }
  } else {
    if (tap == 0.0f) {
      tap = id == 1809 ? 1.0f : 4.0f;
      changeTap = rebuild = true;
    }
    if (id == 1809) {
      const int32_t n = ec->GetRateCount();
      std::vector<int32_t> old(static_cast<size_t>(std::max(n, 0))), usable(old.size(), 1);
      if (n > 0) ec->GetRateEnabled(old.data(), n);
      if (ec->fastMode && tap == 1.0f) {
        if (ec->GetRateIndex() == 2) {
          ec->SetRateIndex(3);
          rebuild = true;
        }
      } else if (n > 0) {
        usable.back() = 0;
        if (ec->GetRateIndex() == 3) {
          ec->SetRateIndex(2);
          rebuild = true;
        }
      }
      if (usable != old) rebuild = true;
      if (n > 0) ec->SetRateEnabled(usable.data(), n);
    }
  }
  if (changeTap || rebuild) {
    ec->SuspendStream();
    if (changeTap) korcam_set_property(s.camera, KORCAM_PROP_TAP_MODE, tap, 0);
    if (rebuild) ec->BuildRateTable();
    ec->ResumeStream();
  }
  if (e >= 0) ec->SetExposure(e, AeFlags());
}

void CMyDialog::OnCaptureQuality() {
  CurrentSettingsRecord& s = CurrentSettings();
  float mn = 0, mx = 0, def = 0;
  uint32_t flags = 0;
  korcam_property_range(s.camera, KORCAM_PROP_READOUT_SPEED, &mn, &mx, &def, &flags);
  korcam_set_property(s.camera, KORCAM_PROP_READOUT_SPEED, mx, flags);
  korcam_set_property(s.camera, KORCAM_PROP_TAP_ALIGNMENT, 0.0f, flags);
  CheckMenuItem(res::ID_CAPTURE_QUALITY, true);
  CheckMenuItem(res::ID_CAPTURE_SPEED, false);
  s.captureQualitySpeed = 0;
}

void CMyDialog::OnCaptureSpeed() {
  CurrentSettingsRecord& s = CurrentSettings();
  float mn = 0, mx = 0, def = 0;
  uint32_t flags = 0;
  korcam_property_range(s.camera, KORCAM_PROP_READOUT_SPEED, &mn, &mx, &def, &flags);
  korcam_set_property(s.camera, KORCAM_PROP_READOUT_SPEED, mn, flags);
  korcam_set_property(s.camera, KORCAM_PROP_TAP_ALIGNMENT, 0.0f, flags);
  CheckMenuItem(res::ID_CAPTURE_SPEED, true);
  CheckMenuItem(res::ID_CAPTURE_QUALITY, false);
  s.captureQualitySpeed = 1;
}

void CMyDialog::InitCaptureQuality() {
  CurrentSettingsRecord& s = CurrentSettings();
  float mn = 0, mx = 0, def = 0;
  uint32_t flags = 0;
  if (!korcam_property_range(s.camera, KORCAM_PROP_READOUT_SPEED, &mn, &mx, &def, &flags) || mx < 1.0f) {
    if (QAction* a = MenuAction(res::ID_CAPTURE_SPEED))
      for (QObject* o : a->associatedObjects())
        if (auto* m = qobject_cast<QMenu*>(o)) m->menuAction()->setEnabled(false);
    EnableMenuItem(res::ID_CAPTURE_SPEED, false);
    EnableMenuItem(res::ID_CAPTURE_QUALITY, false);
    s.captureQualitySpeed = 1;
    return;
  }
  if (s.captureQualitySpeed)
    OnCaptureSpeed();
  else
    OnCaptureQuality();
}

void CMyDialog::OnLightSource(int command) {
  CurrentSettingsRecord& s = CurrentSettings();
  for (size_t i = 0; i < std::size(kLightItems); ++i) {
    CheckMenuItem(kLightItems[i], kLightItems[i] == command);
    if (kLightItems[i] == command) s.lightSource = kLightValues[i];
  }
  korcam_set_property(s.camera, KORCAM_PROP_LIGHT_SOURCE, s.lightSource, 0);
}

void CMyDialog::OnFlipHorizontal() {
  CurrentSettingsRecord& s = CurrentSettings();
  CanCapture();
  s.horizontalMirror = s.horizontalMirror ? 0 : 1;
  korcam_set_property(s.camera, KORCAM_PROP_FLIP, static_cast<float>(s.horizontalMirror + 2 * s.verticalFlip), 0);
}

void CMyDialog::OnFlipVertical() {
  CurrentSettingsRecord& s = CurrentSettings();
  CanCapture();
  s.verticalFlip = s.verticalFlip ? 0 : 1;
  korcam_set_property(s.camera, KORCAM_PROP_FLIP, static_cast<float>(s.horizontalMirror + 2 * s.verticalFlip), 0);
}

void CMyDialog::OnMultipleImageAveraging() {
  CurrentSettingsRecord& s = CurrentSettings();
  s.averagingOn = s.averagingOn ? 0 : 1;
}

void CMyDialog::OnMultipleImageSettings() {
  CMultipleImage dlg(this);
  dlg.exec();
}

void CMyDialog::ApplySampleWidth() {
  CurrentSettingsRecord& s = CurrentSettings();
  CFlatField* flat = FlatFieldEngine();
  if (flat) flat->Pause(1);
  const int32_t want = s.sixteenBitOutput ? 1 : 0;
  KORCAM_FRAME_FORMAT f{};
  float rate = 0;
  if (s.camera && s.streamPixelFormat != want && korcam_get_format(s.camera, &f, &rate)) {
    korcam_stream_control(s.camera, KORCAM_STREAM_STOP, nullptr);
    f.pixel_format = want;
    PauseAllEngines();
    if (korcam_set_format(s.camera, &f, want ? 999999.0f : 99999.0f)) {
      s.streamPixelFormat = want;
      if (CExposureControl* ec = s.exposureControl) {
        ec->BuildRateTable();
        if (s.cameraModelId == 1271) ec->ChangeFrameRate(10.0f);
        s.exposureMinimum = ec->minimumExposure;
        s.exposureMaximum = ec->maximumVideoExposure;
      }
      OnExtendedRange();
    } else {
      // The camera keeps its sample width; so does the setting.
      s.sixteenBitOutput = s.streamPixelFormat;
    }
    if (CFocusMeterDlg* focus = FocusMeterDialog()) focus->SelectPixelLayout(s.streamPixelFormat);
    StartPreview();
    ResumeAllEngines();
  }
  if (flat) flat->Pause(0);
  if (m_autoSaveDlg) m_autoSaveDlg->SetSixteenBitMode(s.sixteenBitOutput != 0);
}

void CMyDialog::OnSharpen(int command) {
  for (int id : kSharpenItems) CheckMenuItem(id, id == command);
  m_sharpenOn = command == res::ID_SHARPEN_NONE ? 0 : 1;
}

}  // namespace kp::capture
