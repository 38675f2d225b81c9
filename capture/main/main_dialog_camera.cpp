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

constexpr int32_t kColourGainIds[4] = {KORCAM_PROP_GAIN_RED, KORCAM_PROP_GAIN_GREEN1, KORCAM_PROP_GAIN_GREEN2,
                                       KORCAM_PROP_GAIN_BLUE};

float* ColourGain(CurrentSettingsRecord& s, int i) {
  float* gains[4] = {&s.red, &s.green1, &s.green2, &s.blue};
  return gains[i];
}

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
  CurrentSettingsRecord& s = CurrentSettings();
  const int32_t id = s.cameraModelId;
  float mn = 0, mx = 0, def = 0, value = 0;
  uint32_t flags = 0;
  // Without a readable range the stored display values stay as they are: they are display units
  // already and must not be converted again.
  if (korcam_property_range(s.camera, KORCAM_PROP_GAIN, &mn, &mx, &def, &flags)) {
    DisplayGainLimits(id, mn, mx, &s.gainMinimum, &s.gainMaximum);
    if (korcam_get_property(s.camera, KORCAM_PROP_GAIN, &value, &flags)) s.gain = DisplayGainFromCamera(id, value);
  }
  if (s.gainMinimum == s.gainMaximum) {
    MessageBox(this, QStringLiteral("The gain readings are invalid"), QStringLiteral("Error - Initializing"));
  } else {
    // Out of range, above the maximum too, starts at the minimum.
    s.gain = OutOfRangeBecomes(s.gain, s.gainMinimum, s.gainMaximum, s.gainMinimum);
    if (auto* slider = qobject_cast<QSlider*>(GetDlgItem(res::IDC_GAIN_SLIDER))) {
      const QSignalBlocker block(slider);
      slider->setRange(0, s.gainSliderSteps);
      slider->setValue(m_controller.GainSliderPosition());
    }
    ShowGain();
  }
  for (int i = 0; i < 4; ++i) {
    if (korcam_get_property(s.camera, kColourGainIds[i], &value, &flags)) *ColourGain(s, i) = value;
    if (korcam_property_range(s.camera, kColourGainIds[i], &mn, &mx, &def, &flags)) {
      s.colourGainLimits[i][0] = mn;
      s.colourGainLimits[i][1] = mx;
    }
  }
  const std::pair<int32_t, float> tones[] = {{KORCAM_PROP_CONTRAST, s.contrast},
                                             {KORCAM_PROP_BRIGHTNESS, s.brightness},
                                             {KORCAM_PROP_GAMMA, s.gamma},
                                             {KORCAM_PROP_HUE, s.hue},
                                             {KORCAM_PROP_SATURATION, s.saturation}};
  for (const auto& [prop, v] : tones) korcam_set_property(s.camera, prop, v, flags);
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
  const int32_t id = s.cameraModelId;
  PauseAllEngines();
  korcam_stream_control(s.camera, KORCAM_STREAM_STOP, nullptr);
  if (!korcam_reset_camera(s.camera))
    MessageBox(this, QStringLiteral("Cannot reset camera."), QStringLiteral("Error - Camera Reset"));
  if (CModeTable* table = ModeTable(); table && !table->PreviewRows().empty()) {
    KORCAM_FRAME_FORMAT f = CModeTable::RowToFormat(table->PreviewRows().front(), 0);
    table->FitToSensor(f);
    korcam_set_format(s.camera, &f, 99999.0f);
  }
  korcam_set_property(s.camera, KORCAM_PROP_PREVIEW_QUALITY, IsPreviewQualityEightModel(id) ? 8.0f : 1.0f, 0);
  float mn = 0, mx = 0, def = 0;
  uint32_t flags = 0;
  auto defaultOf = [&](int32_t prop, float fallback) {
    return korcam_property_range(s.camera, prop, &mn, &mx, &def, &flags) ? def : fallback;
  };
  if (korcam_property_range(s.camera, KORCAM_PROP_EXPOSURE, &mn, &mx, &def, &flags) && s.exposureControl) {
    const float e = s.exposureControl->GetExposure();
    if (e >= 0) s.exposure = e;
  }
  s.gain = defaultOf(KORCAM_PROP_GAIN, 1.0f);
  for (int i = 0; i < 4; ++i) *ColourGain(s, i) = defaultOf(kColourGainIds[i], 1.0f);
  s.gamma = defaultOf(KORCAM_PROP_GAMMA, 1.5f);
  s.brightness = defaultOf(KORCAM_PROP_BRIGHTNESS, 0.0f);
  s.contrast = defaultOf(KORCAM_PROP_CONTRAST, 1.0f);
  s.hue = defaultOf(KORCAM_PROP_HUE, 0.0f);
  s.saturation = defaultOf(KORCAM_PROP_SATURATION, 1.0f);
  s.alternateExposure = s.exposure;
  korcam_set_property(s.camera, KORCAM_PROP_GAIN, ResetGainWritten(id, s.gain), 0);
  m_controller.WriteColourGains(false);
  const std::pair<int32_t, float> tones[] = {{KORCAM_PROP_GAMMA, s.gamma},
                                             {KORCAM_PROP_CONTRAST, s.contrast},
                                             {KORCAM_PROP_BRIGHTNESS, s.brightness},
                                             {KORCAM_PROP_HUE, s.hue},
                                             {KORCAM_PROP_SATURATION, s.saturation}};
  for (const auto& [prop, v] : tones) korcam_set_property(s.camera, prop, v, 0);
  LoadDefaultSettings();
  InitCamera();
  korcam_set_property(s.camera, KORCAM_PROP_FLIP,
                      static_cast<float>((s.horizontalMirror ? 1 : 0) + (s.verticalFlip ? 2 : 0)), 0);
  ResumeAllEngines();
  OnPreviewResolution();
}

}  // namespace kp::capture
