// The resolution lists' rules: which rows they offer and which are chosen, and what choosing a row
// does to the stream, the exposure limits, the colour gains and the other list.
#include <algorithm>

#include "capture/model/camera_rules.h"
#include "capture/model/console_controller.h"
#include "capture/model/exposure_control.h"
#include "capture/model/mode_table.h"

namespace kp::capture {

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

// Size, factors and flags of the row; the offsets stay.
void TakeRowShape(FormatSetting& f, const ModeRow& r) {
  f.width = r.width;
  f.height = r.height;
  f.factorX = r.factorX;
  f.factorY = r.factorY;
  f.flagX = r.flagX;
  f.flagY = r.flagY;
}

}  // namespace

void CConsoleController::FillResolutionLists() {
  CurrentSettingsRecord& s = m_s;
  if (!s.modeTable) s.modeTable = new CModeTable(s.cameraModelId, s.colourFormat);
  CModeTable& table = *s.modeTable;
  table.CentrePreviewRows();
  int32_t p = table.FindPreviewRow(s.previewFormat);
  // A stored format the camera has no row for: the first row.
  if (p < 0 && !table.PreviewRows().empty()) {
    p = 0;
    TakeRowShape(s.previewFormat, table.PreviewRows().front());
  }
  m_previewRow = p;
  if (m_pixelShiftMode) table.BuildShiftCaptureRows(p);
  table.CentreCaptureRows();
  const int32_t c = table.FindCaptureRow(s.captureFormat, s.pixelShiftIndex);
  if (c >= 0) {
    m_captureRow = c;
  } else if (!table.CaptureRows().empty()) {
    const ModeRow& r = table.CaptureRows().front();
    m_captureRow = 0;
    TakeRowShape(s.captureFormat, r);
    s.pixelShiftIndex = r.shiftIndex;
  } else {
    m_captureRow = -1;
  }
  if (m_host) m_host->ShowResolutionRows();
}

void CConsoleController::ChoosePreviewRow(int position) {
  CurrentSettingsRecord& s = m_s;
  CModeTable* table = s.modeTable;
  if (!s.camera || !table || position < 0 || position >= static_cast<int>(table->PreviewRows().size())) return;
  const int32_t id = s.cameraModelId;
  const bool colour = Colour();
  m_previewRow = position;

  KORCAM_FRAME_FORMAT old{};
  float oldRate = 0;
  const bool haveOld = korcam_get_format(s.camera, &old, &oldRate) != 0;
  const uint16_t oldFlagY = haveOld ? old.flags_y : s.previewFormat.flagY;
  const FormatSetting oldPreview = s.previewFormat;
  const int32_t oldHalved = s.halvedHeight;
  if (m_host) m_host->PauseAllEngines();
  s.halvedHeight = 0;
  table->CentrePreviewRows();
  const ModeRow p = table->PreviewRows()[static_cast<size_t>(position)];
  s.previewFormat = FormatOfRow(p);
  KORCAM_FRAME_FORMAT f = CModeTable::RowToFormat(p, s.streamPixelFormat);

  if (p.factorY > 1) {
    if (p.flagY == 1) {
      // A binned preview of the models that need it runs with unity gains and preview quality 0; the
      // stored gains come back with an unbinned one.
      if (IsBinningNeutralisesGainsModel(id) && colour && oldFlagY != 1) {
        s.savedGains[0] = s.red;
        s.savedGains[1] = s.green1;
        s.savedGains[2] = s.green2;
        s.savedGains[3] = s.blue;
        s.savedGains[4] = s.previewQuality;
        WriteColourGains(true);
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

  CExposureControl* ec = s.exposureControl;
  korcam_stream_control(s.camera, KORCAM_STREAM_STOP, nullptr);
  if (!korcam_set_format(s.camera, &f, ec ? ec->GetFrameRate() : 0.0f)) {
    Report("Failed to set the video format.", "Error - Preview Resize");
    // Back to the last good format, so the preview and the engines run again.
    s.previewFormat = oldPreview;
    s.halvedHeight = oldHalved;
    if (haveOld) korcam_set_format(s.camera, &old, oldRate);
    const int32_t back = table->FindPreviewRow(oldPreview);
    if (back >= 0 && !s.halvedHeight) m_previewRow = back;
    if (m_host) {
      m_host->ShowResolutionRows();
      korcam_stream_control(s.camera, KORCAM_STREAM_STOP, m_host->PreviewWindow());
      korcam_stream_control(s.camera, KORCAM_STREAM_WINDOW, m_host->PreviewWindow());
      m_host->ResumeAllEngines();
    }
    return;
  }
  if (ec) {
    ec->BuildRateTable();
    if (id == 1271) ec->ChangeFrameRate(10.0f);
    s.exposureMinimum = ec->minimumExposure;
    s.exposureMaximum = ec->maximumVideoExposure;
    s.exposure = ClampToRange(s.exposure, s.exposureMinimum, s.exposureMaximum);
  }
  ShowExposures();
  if (IsBinningNeutralisesGainsModel(id) && colour && oldFlagY == 1 && p.flagY != 1) {
    s.red = s.savedGains[0];
    s.green1 = s.savedGains[1];
    s.green2 = s.savedGains[2];
    s.blue = s.savedGains[3];
    WriteColourGains(false);
    const float q = IsPreviewQualityEightModel(id) ? 8.0f : s.savedGains[4];
    korcam_set_property(s.camera, KORCAM_PROP_PREVIEW_QUALITY, q, 0);
  }
  if (m_resolutionLock) {
    if (m_pixelShiftMode) {
      // The capture takes the preview's whole sensor window, shifted by the factors of its rows.
      s.captureFormat.width = s.previewFormat.factorX * s.previewFormat.width;
      s.captureFormat.height = s.previewFormat.factorY * s.previewFormat.height;
      s.captureFormat.xOffset = s.previewFormat.xOffset;
      s.captureFormat.yOffset = s.previewFormat.yOffset;
      s.captureFormat.factorX = s.captureFormat.factorY = 1;
      s.captureFormat.flagX = s.captureFormat.flagY = 0;
      table->BuildShiftCaptureRows(position);
      table->CentreCaptureRows();
      m_captureRow = 0;
      s.pixelShiftIndex = 0;
    } else if (!s.halvedHeight) {
      // With the halved-height quirk the capture keeps its own format (the preview row's height is
      // not the stream's); everything else still runs, so the engines come back.
      s.captureFormat = s.previewFormat;
      const auto& rows = table->CaptureRows();
      for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].mode == p.mode) {
          m_captureRow = static_cast<int>(i);
          break;
        }
      s.pixelShiftIndex = 0;
    }
  }
  if (ec) ec->SetExposure(s.exposure, AeFlags());
  if (m_host) {
    m_host->ShowResolutionRows();
    korcam_stream_control(s.camera, KORCAM_STREAM_STOP, m_host->PreviewWindow());
    korcam_stream_control(s.camera, KORCAM_STREAM_WINDOW, m_host->PreviewWindow());
  }
  Notify(IConsoleListener::Change::kPreviewFrameSize);
  if (m_host) m_host->ResumeAllEngines();
}

void CConsoleController::ChooseCaptureRow(int position) {
  CurrentSettingsRecord& s = m_s;
  CModeTable* table = s.modeTable;
  if (!table || position < 0 || position >= static_cast<int>(table->CaptureRows().size())) return;
  table->CentreCaptureRows();
  m_captureRow = position;
  const ModeRow c = table->CaptureRows()[static_cast<size_t>(position)];
  s.pixelShiftIndex = c.shiftIndex;
  s.captureFormat = FormatOfRow(c);
  // Locked lists choose the same row in both (the preview list is never the shorter but on
  // pixel-shift cameras, whose capture rows are the preview's shifts).
  if (m_resolutionLock && !m_pixelShiftMode && position < static_cast<int>(table->PreviewRows().size()))
    ChoosePreviewRow(position);
}

}  // namespace kp::capture
