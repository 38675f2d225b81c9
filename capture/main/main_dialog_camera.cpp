// The main dialog's camera set-up beyond the stream: gain and tone at initialisation, the resolution
// lists and lock, the gain slider and camera reset.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>

#include <cmath>
#include <cstdio>

#include "capture/main/exposure_fields.h"
#include "capture/main/main_dialog.h"
#include "capture/main/preview.h"
#include "capture/model/camera_rules.h"
#include "capture/model/current_settings.h"
#include "capture/model/exposure_control.h"
#include "capture/model/mode_table.h"
#include "platform/ui/message_box.h"
#include "resources/capture/ids.h"
#include "resources/capture/toolbar.h"

namespace kp::capture {

namespace res = kp::capture::res;
using kp::ui::MessageBox;

namespace {

FormatSetting FormatOfRow(const ModeRow& r) {
  FormatSetting f;
  f.width = r.width;
  f.height = r.height;
  f.xOffset = r.xOffset;
  f.yOffset = r.yOffset;
  f.factorX = r.factorX;
  f.factorY = r.factorY;
  f.flagX = r.flagX;
  f.flagY = r.flagY;
  return f;
}

}  // namespace

void CMyDialog::RegisterCameraCommands() {
  OnCommand(res::ID_CAMERA_RESET, [this] { OnCameraReset(); });
  OnCommand(res::ID_CAPTURE_IMAGE, [this] { OnCaptureImage(); });
  OnCommand(res::ID_SAVE_IMAGE_AS, [this] { OnSaveImageAs(this); });
  OnCommand(res::ID_OPEN_IMAGE, [this] { OnOpenImage(); });
  OnCommand(res::ID_RESTORE_IMAGE_POSITION, [this] { OnRestoreViewerPosition(); });
  OnCommand(res::ID_AUTO_SAVING, [this] { OnAutoSaving(); });
  connect(m_previewList, &QComboBox::activated, this, [this](int) { OnPreviewResolution(); });
  connect(m_captureList, &QComboBox::activated, this, [this](int) { OnCaptureResolution(); });
  if (auto* lock = qobject_cast<QPushButton*>(GetDlgItem(res::IDC_LOCK)))
    connect(lock, &QPushButton::clicked, this, [this] { OnResolutionLock(); });
  if (auto* gain = qobject_cast<QSlider*>(GetDlgItem(res::IDC_GAIN_SLIDER)))
    connect(gain, &QSlider::valueChanged, this, [this](int p) { OnGainSlider(p); });
}

void CMyDialog::ShowGain() {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(CurrentSettings().gain));
  if (auto* l = qobject_cast<QLabel*>(GetDlgItem(res::IDC_GAIN_TEXT))) l->setText(QString::fromLatin1(text));
}

void CMyDialog::InitGainAndTone() {
  if (!m_controller.ReadGainAndTone()) return;
  if (auto* slider = qobject_cast<QSlider*>(GetDlgItem(res::IDC_GAIN_SLIDER))) {
    const QSignalBlocker block(slider);
    slider->setRange(0, CurrentSettings().gainSliderSteps);
    slider->setValue(m_controller.GainSliderPosition());
  }
  ShowGain();
}

int32_t CMyDialog::SendPreviewFormat(const KORCAM_FRAME_FORMAT& f) {
  CurrentSettingsRecord& s = CurrentSettings();
  const float rate = s.exposureControl ? s.exposureControl->GetFrameRate() : 0.0f;
  return korcam_set_format(s.camera, &f, rate);
}

void CMyDialog::SelectCaptureRowFor(int32_t mode) {
  CModeTable* table = ModeTable();
  if (!table) return;
  const auto& rows = table->CaptureRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].mode == mode) {
      m_captureList->setCurrentIndex(static_cast<int>(i));
      return;
    }
  }
}

void CMyDialog::OnPreviewResolution() {
  CurrentSettingsRecord& s = CurrentSettings();
  CModeTable* table = ModeTable();
  const int position = m_previewList->currentIndex();
  if (!s.camera || !table || position < 0 || position >= static_cast<int>(table->PreviewRows().size())) return;
  const int32_t id = s.cameraModelId;
  const bool colour = s.colourFormat != 0.0f;

  KORCAM_FRAME_FORMAT old{};
  float oldRate = 0;
  const bool haveOld = korcam_get_format(s.camera, &old, &oldRate) != 0;
  const uint16_t oldFlagY = haveOld ? old.flags_y : s.previewFormat.flagY;
  const FormatSetting oldPreview = s.previewFormat;
  const int32_t oldHalved = s.halvedHeight;
  PauseAllEngines();
  s.halvedHeight = 0;
  table->CentrePreviewRows();
  const ModeRow p = table->PreviewRows()[static_cast<size_t>(position)];
  s.previewFormat = FormatOfRow(p);
  KORCAM_FRAME_FORMAT f = CModeTable::RowToFormat(p, s.streamPixelFormat);

  if (p.factorY > 1) {
    if (p.flagY == 1) {
      if (IsBinningNeutralisesGainsModel(id) && colour && oldFlagY != 1) {
        s.savedGains[0] = s.red;
        s.savedGains[1] = s.green1;
        s.savedGains[2] = s.green2;
        s.savedGains[3] = s.blue;
        s.savedGains[4] = s.previewQuality;
        m_controller.WriteColourGains(true);
        korcam_set_property(s.camera, KORCAM_PROP_PREVIEW_QUALITY, 0.0f, 0);
      }
    } else if (IsHalvedHeight36Model(id) && p.factorX == 3) {
      f.flags_x = 1;
      f.subsample_y = 6;
      s.previewFormat.flagX = 1;
      s.previewFormat.factorY = 6;
      s.halvedHeight = 1;
    } else if (id == 448 && p.factorX == 4) {
      f.flags_x = 1;
      f.subsample_y = 8;
      s.previewFormat.flagX = 1;
      s.previewFormat.factorY = 8;
      s.halvedHeight = 1;
    }
  }
  if (s.halvedHeight) {
    s.previewFormat.height /= 2;
    f.width = s.previewFormat.factorX * s.previewFormat.width;
    f.height = s.previewFormat.factorY * s.previewFormat.height;
  }
  table->FitToSensor(f);

  korcam_stream_control(s.camera, KORCAM_STREAM_STOP, nullptr);
  if (!SendPreviewFormat(f)) {
    MessageBox(this, QStringLiteral("Failed to set the video format."), QStringLiteral("Error - Preview Resize"));
    // Back to the last good format, so the preview and the engines run again.
    s.previewFormat = oldPreview;
    s.halvedHeight = oldHalved;
    if (haveOld) korcam_set_format(s.camera, &old, oldRate);
    const int32_t back = table->FindPreviewRow(oldPreview);
    if (back >= 0 && !s.halvedHeight) m_previewList->setCurrentIndex(back);
    RestartStream();
    ResumeAllEngines();
    return;
  }
  CExposureControl* ec = s.exposureControl;
  if (ec) {
    ec->BuildRateTable();
    if (id == 1271) ec->ChangeFrameRate(10.0f);
    s.exposureMinimum = ec->minimumExposure;
    s.exposureMaximum = ec->maximumVideoExposure;
    s.exposure = ClampToRange(s.exposure, s.exposureMinimum, s.exposureMaximum);
  }
  ShowExposureOnInit();
  if (IsBinningNeutralisesGainsModel(id) && colour && oldFlagY == 1 && p.flagY != 1) {
    s.red = s.savedGains[0];
    s.green1 = s.savedGains[1];
    s.green2 = s.savedGains[2];
    s.blue = s.savedGains[3];
    m_controller.WriteColourGains(false);
    const float q = IsPreviewQualityEightModel(id) ? 8.0f : s.savedGains[4];
    korcam_set_property(s.camera, KORCAM_PROP_PREVIEW_QUALITY, q, 0);
  }
  if (m_controller.ResolutionLock()) {
    if (m_controller.PixelShiftMode()) {
      s.captureFormat.width = s.previewFormat.factorX * s.previewFormat.width;
      s.captureFormat.height = s.previewFormat.factorY * s.previewFormat.height;
      s.captureFormat.xOffset = s.previewFormat.xOffset;
      s.captureFormat.yOffset = s.previewFormat.yOffset;
      s.captureFormat.factorX = s.captureFormat.factorY = 1;
      s.captureFormat.flagX = s.captureFormat.flagY = 0;
      table->BuildShiftCaptureRows(position);
      m_captureList->clear();
      for (const ModeRow& r : table->CaptureRows()) m_captureList->addItem(QString::fromStdString(r.label));
      table->CentreCaptureRows();
      m_captureList->setCurrentIndex(0);
      s.pixelShiftIndex = 0;
    } else if (!s.halvedHeight) {
      // With the halved-height quirk the capture keeps its own format (the preview row's height is
      // not the stream's); everything else still runs, so the engines come back.
      s.captureFormat = s.previewFormat;
      SelectCaptureRowFor(p.mode);
      s.pixelShiftIndex = 0;
    }
  }
  if (ec) ec->SetExposure(s.exposure, s.autoExposure ? KORCAM_FLAG_CAMERA_AE : 0u);
  RestartStream();
  if (CPreview* pv = Preview())
    pv->SetFrameSize(static_cast<uint32_t>(s.previewFormat.width), static_cast<uint32_t>(s.previewFormat.height));
  ResumeAllEngines();
}

void CMyDialog::OnCaptureResolution() {
  CurrentSettingsRecord& s = CurrentSettings();
  CModeTable* table = ModeTable();
  const int position = m_captureList->currentIndex();
  if (!table || position < 0 || position >= static_cast<int>(table->CaptureRows().size())) return;
  table->CentreCaptureRows();
  const ModeRow c = table->CaptureRows()[static_cast<size_t>(position)];
  s.pixelShiftIndex = c.shiftIndex;
  s.captureFormat = FormatOfRow(c);
  if (m_controller.ResolutionLock() && !m_controller.PixelShiftMode() && position < m_previewList->count()) {
    m_previewList->setCurrentIndex(position);
    OnPreviewResolution();
  }
}

void CMyDialog::OnResolutionLock() { m_controller.ToggleResolutionLock(); }

void CMyDialog::OnGainSlider(int position) {
  const CConsoleController::GainResult r = m_controller.SetGainFromSlider(position);
  if (r == CConsoleController::GainResult::kUnchanged) return;
  // A refused gain: the slider follows what the camera kept.
  if (r == CConsoleController::GainResult::kRefused)
    if (auto* slider = qobject_cast<QSlider*>(GetDlgItem(res::IDC_GAIN_SLIDER))) {
      const QSignalBlocker block(slider);
      slider->setValue(m_controller.GainSliderPosition());
    }
  ShowGain();
}

void CMyDialog::OnCameraReset() {
  CurrentSettingsRecord& s = CurrentSettings();
  if (!s.camera) return;
  if (MessageBox(this, QStringLiteral("This will reset the camera.  OK to continue?"), QStringLiteral("Camera Reset"),
                 kp::ui::MB_OKCANCEL) != kp::ui::IDOK)
    return;
  PauseAllEngines();
  korcam_stream_control(s.camera, KORCAM_STREAM_STOP, nullptr);
  m_controller.ResetCameraToDefaults();
  LoadDefaultSettings();
  InitCamera();
  korcam_set_property(s.camera, KORCAM_PROP_FLIP,
                      static_cast<float>((s.horizontalMirror ? 1 : 0) + (s.verticalFlip ? 2 : 0)), 0);
  ResumeAllEngines();
  OnPreviewResolution();
}

}  // namespace kp::capture
