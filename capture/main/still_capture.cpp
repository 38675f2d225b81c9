// Capture Image and the commands around the last still: Save Image As, Open Image and the viewer's
// position.
#include <QApplication>
#include <QCursor>
#include <QImage>

#include <algorithm>
#include <climits>
#include <cstring>

#include "capture/main/main_dialog.h"
#include "capture/main/preview.h"
#include "capture/main/progress_dialogs.h"
#include "capture/main/snapshot_viewer.h"
#include "capture/model/camera_rules.h"
#include "capture/model/current_settings.h"
#include "capture/model/exposure_control.h"
#include "capture/model/image_saver.h"
#include "capture/model/long_exposure.h"
#include "capture/model/mode_table.h"
#include "capture/model/still_processing.h"
#include "capture/model/still_rules.h"
#include "capture/tools/bitmap_overlay_dlg.h"
#include "capture/tools/engines/flat_field.h"
#include "capture/tools/files/auto_save_dlg.h"
#include "capture/tools/files/saver_ui.h"
#include "platform/ui/message_box.h"
#include "resources/capture/ids.h"

namespace kp::capture {

namespace res = kp::capture::res;
using kp::ui::MessageBox;

namespace {

constexpr float kLongTakeMs = 4000.0f;

struct TakeOutcome {
  bool ok = true;
  int32_t error = 0;  // KORCAM_ERR_* of the failed call
  void Fail(int32_t e) {
    if (ok) error = e;
    ok = false;
  }
};

// The bottom-row-first 24-bit image as a display picture, top row first.
QImage DisplayImage(const std::vector<uint8_t>& rgb24, int32_t w, int32_t h) {
  int32_t bpl = 0;
  std::vector<uint8_t> rows = DisplayRows(rgb24.data(), w, h, &bpl);
  QImage view(rows.data(), w, h, bpl, QImage::Format_BGR888);
  return view.copy();  // owns its pixels
}

}  // namespace

ISaverUi* CMyDialog::SaverUi() {
  if (!m_saverUi) m_saverUi = std::make_unique<CSaverUi>(this);
  return m_saverUi.get();
}

CImageSaver* CMyDialog::ImageSaver() {
  CurrentSettingsRecord& s = CurrentSettings();
  if (!s.imageSaver) s.imageSaver = new CImageSaver(SaverUi());
  return s.imageSaver;
}

CViewSnapshotDlg* CMyDialog::SnapshotViewer() const { return CurrentSettings().snapshotViewer; }

void CMyDialog::OnCaptureImage() {
  CurrentSettingsRecord& s = CurrentSettings();
  // The dialogs of a long take run an event loop: a second Capture Image must not start inside it.
  if (m_capturing) return;
  struct Busy {
    bool& flag;
    explicit Busy(bool& f) : flag(f) { flag = true; }
    ~Busy() { flag = false; }
  } busy(m_capturing);
  if (!CanCapture()) return;
  KORCAM_HANDLE cam = s.camera;
  const int32_t id = s.cameraModelId;
  const bool colour = s.colourFormat != 0.0f;
  CExposureControl* ec = s.exposureControl;
  const uint32_t aeFlags = s.autoExposure ? KORCAM_FLAG_CAMERA_AE : 0u;
  FormatSetting cap = s.captureFormat;
  const FormatSetting prev = s.previewFormat;

  if (const CConsoleController::Refusal no = m_controller.RefusalOf(res::ID_CAPTURE_IMAGE)) {
    MessageBox(this, QString::fromStdString(no.text), QString::fromStdString(no.caption));
    return;
  }
  const int32_t index = s.pixelShiftIndex;
  const bool shift = m_controller.PixelShiftCapture();
  const bool sixteen = s.streamPixelFormat == 1;
  if (m_controller.PixelShiftMode()) {
    // Pixel-shift cameras capture the preview's whole sensor window.
    cap = FormatSetting{prev.width * prev.factorX, prev.height * prev.factorY, prev.xOffset, prev.yOffset, 1, 1, 0, 0};
    s.captureFormat.width = cap.width;
    s.captureFormat.height = cap.height;
  }
  const bool alternateInUse = s.captureFollowsPreview == 0;
  const uint32_t n = (s.averagingOn && s.averagingCount > 1 && !shift) ? s.averagingCount : 1;
  if (s.autoExposure && s.captureFollowsPreview && ec) {
    const float now = ec->GetExposure();
    if (now >= 0) s.alternateExposure = now;
  }
  float e = alternateInUse || s.autoExposure ? s.alternateExposure : s.exposure;

  KORCAM_CONVERSION method{KORCAM_DEMOSAIC_HIGH_QUALITY, static_cast<int32_t>(s.lightSource)};
  if (cap.flagY == 1 && !IsKeepDemosaicWhenBinnedModel(id)) method.demosaic = KORCAM_DEMOSAIC_NONE;
  // Our SDK's conversions take the method and correction and read the flips and tone properties
  // themselves; the record carries what the conversion is given.
  KORCAM_CONVERSION_SETUP setup{};
  BuildConversionSetup(cam, method, &setup);
  const KORCAM_CONVERSION conversion{setup.demosaic, setup.colour_correction};

  QApplication::setOverrideCursor(Qt::WaitCursor);
  KORCAM_FRAME_FORMAT kept{};
  float keptRate = 0;
  korcam_get_format(cam, &kept, &keptRate);
  const bool differ = FormatsDiffer(prev, cap.width, cap.height, cap);
  BinningChange binning;
  binning.exposure = e;
  if (differ) binning = BinningChangeFor(id, e, prev, cap);
  e = binning.exposure;
  TakeOutcome outcome;
  if (differ) {
    if (binning.unityGains) m_controller.WriteColourGains(true);
    if (binning.restoreGains) m_controller.WriteColourGains(false);
    korcam_stream_control(cam, KORCAM_STREAM_STOP, nullptr);
    KORCAM_FRAME_FORMAT f = kept;
    f.x_offset = cap.xOffset;
    f.y_offset = cap.yOffset;
    f.width = cap.width * cap.factorX;
    f.height = cap.height * cap.factorY;
    f.subsample_x = cap.factorX;
    f.subsample_y = cap.factorY;
    f.flags_x = cap.flagX;
    f.flags_y = cap.flagY;
    if (CModeTable* t = ModeTable()) t->FitToSensor(f);
    PauseAllEngines();
    if (!korcam_set_format(cam, &f, keptRate)) outcome.Fail(korcam_last_error());
    korcam_stream_control(cam, KORCAM_STREAM_START, nullptr);
    ResumeAllEngines();
  }

  // A binned preview: the flat-field engine holds (the restore's resume brings it back).
  if ((prev.factorX > 1 || prev.factorY > 1) && (prev.flagX != 0 || prev.flagY != 0))
    if (CFlatField* ff = FlatFieldEngine()) ff->Pause(1);

  // Buffers are sized from the format the camera actually delivers.
  KORCAM_FRAME_FORMAT use{};
  float rate = 0;
  if (!korcam_get_format(cam, &use, &rate) || use.subsample_x == 0 || use.subsample_y == 0)
    outcome.Fail(korcam_last_error());
  // A take waits for each frame as long as a still may take (the exposure's time-out), and at least
  // two frame times and a second: the first frames after a switch can come late on a loaded machine.
  const float frameMs = std::max(rate > 0 ? 1000.0f / rate : 0.0f, e);
  if (outcome.ok)
    korcam_set_timeout(cam, KORCAM_TIMEOUT_VIDEO, std::max(ec ? ec->CaptureTimeout(e) : 0.0f, 2.0f * frameMs + 1000.0f));
  const int32_t fw = use.subsample_x ? use.width / use.subsample_x : 0;
  const int32_t fh = use.subsample_y ? use.height / use.subsample_y : 0;
  const int64_t sampleBytes = use.pixel_format == KORCAM_PIXEL_GREY16 ? 2 : 1;
  const int64_t frameBytes = static_cast<int64_t>(fw) * fh * sampleBytes;
  KORCAM_FRAME_FORMAT shiftFormat{prev.xOffset, prev.yOffset, cap.width, cap.height, 0, 1, 0, 1, 0};
  if (CModeTable* t = ModeTable()) t->FitToSensor(shiftFormat);
  const int32_t outW = shift ? index * shiftFormat.width : fw;
  const int32_t outH = shift ? index * shiftFormat.height : fh;

  LastStill next;
  if (outcome.ok) {
    next.raw.assign(static_cast<size_t>(frameBytes) * n, 0);
    next.rgb24.assign(static_cast<size_t>(outW) * outH * 3, 0);
    if (sixteen) next.rgb48.assign(static_cast<size_t>(outW) * outH * 6, 0);
  }
  KORCAM_FRAME_INFO info{};
  info.size = sizeof info;
  bool rawStep = false;
  auto take = [&](int32_t count, uint8_t* buffer) {
    if (outcome.ok && !korcam_take_video(cam, count, buffer)) outcome.Fail(korcam_last_error());
  };
  // Video frames from the stream, with the progress dialog for long takes.
  auto videoFrames = [&](bool allowDiscardAtAlternate) {
    CaptureProgressContext context;
    context.camera = cam;
    context.abortEnabled = 1;
    std::unique_ptr<CKoProgress> progress;
    if (e > kLongTakeMs) progress = std::make_unique<CKoProgress>(&context, this);
    RunWhileShowing(progress.get(), [&] {
      if (alternateInUse && ec && allowDiscardAtAlternate) {
        if (!ec->SetExposure(e, aeFlags)) outcome.Fail(korcam_last_error());
        take(3, nullptr);
      }
      take(static_cast<int32_t>(n), next.raw.data());
    });
    if (context.cancelled.load() && !outcome.ok) outcome.error = KORCAM_ERR_CANCELLED;
    if (alternateInUse && ec) ec->SetExposure(s.exposure, aeFlags);
    if (outcome.ok && !korcam_video_frame_info(cam, &info)) outcome.Fail(korcam_last_error());
    if (IsRawProcessingModel(id) && ec) rawStep = ec->GetRateIndex() == 1;
  };

  if (outcome.ok && (prev.factorX < cap.factorX || prev.factorY < cap.factorY)) take(5, nullptr);
  if (!outcome.ok) {
    // nothing more to take
  } else if (shift) {
    CaptureProgressContext context;
    context.camera = cam;
    CKoProgress progress(&context, this);
    if (alternateInUse && ec) ec->SetExposure(e, aeFlags);
    RunWhileShowing(&progress, [&] {
      if (!korcam_shift_capture(cam, &shiftFormat, next.rgb24.data(), ShiftSubframes(index), &OnCaptureProgress,
                                &context))
        outcome.Fail(korcam_last_error());
    });
    if (alternateInUse && ec) ec->SetExposure(s.exposure, aeFlags);
    if (outcome.ok) {
      // The SDK's rows run top-down; stills are kept bottom row first.
      const size_t row = static_cast<size_t>(outW) * 3;
      std::vector<uint8_t> tmp(row);
      for (int32_t k = 0; k < outH / 2; ++k) {
        uint8_t* a = next.rgb24.data() + k * row;
        uint8_t* b = next.rgb24.data() + (outH - 1 - k) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
      }
    }
  } else if (m_controller.PixelShiftMode()) {
    if (alternateInUse && ec) e = std::min(e, ec->maximumVideoExposure);
    take(1, nullptr);
    videoFrames(true);
  } else {
    take(differ ? 5 : 1, nullptr);
    StillPath path = ChooseStillPath(id, m_controller.FlatFieldConfirmed(), alternateInUse, binning.involved, e,
                                     ec ? ec->maximumVideoExposure : 0.0f);
    float value = 0;
    uint32_t flags = 0;
    if (path == StillPath::Snapshots && !korcam_get_property(cam, KORCAM_PROP_STILL_EXPOSURE, &value, &flags))
      path = StillPath::VideoFrames;
    if (outcome.ok && path == StillPath::Snapshots) {
      if (korcam_get_property(cam, KORCAM_PROP_STILL_READOUT_SPEED, &value, &flags))
        korcam_set_property(cam, KORCAM_PROP_READOUT_SPEED, value, flags);
      KORCAM_SNAPSHOT snap{};
      snap.exposure_ms = e;
      snap.gain = CameraGainFromDisplay(id, s.gain);
      const bool unity = cap.flagY == 1 && !IsKeepGainsWhenBinnedModel(id);
      snap.gain_red = unity ? 1.0f : s.red;
      snap.gain_blue = unity ? 1.0f : s.blue;
      snap.gain_green1 = unity ? 1.0f : s.green1;
      snap.gain_green2 = unity ? 1.0f : s.green2;
      snap.timeout_ms = ec ? ec->CaptureTimeout(e) : 0.0f;
      snap.format = use;
      bool useVideo = false;
      if (IsLongExposure(static_cast<int32_t>(n), e)) {
        CancelSignal cancel;
        CWaitDialog wait(QStringLiteral("Long Exposure Capture"), QStringLiteral("Preparing for capture..."), &cancel,
                         this);
        LongExposureResult r;
        RunWhileShowing(&wait, [&] {
          r = CaptureLongExposure(cam, snap, n, next.raw.data(), &wait, &cancel, m_longExposureLimits);
        });
        if (!r.ok) outcome.Fail(r.error);
      } else {
        RunWhileShowing(nullptr, [&] {
          for (uint32_t i = 0; i < n && outcome.ok; ++i) {
            if (korcam_take_snapshot(cam, &snap, next.raw.data() + i * frameBytes)) continue;
            const int32_t error = korcam_last_error();
            if (error == KORCAM_ERR_USE_VIDEO) {
              useVideo = true;
              if (n == 1) break;
            } else {
              outcome.Fail(error);
            }
          }
        });
      }
      if (useVideo && outcome.ok) {
        path = StillPath::VideoFrames;
      } else if (outcome.ok) {
        if (!korcam_still_frame_info(cam, &info)) outcome.Fail(korcam_last_error());
        if (IsRawProcessingModel(id)) {
          float speed = 0.0f;
          korcam_get_property(cam, KORCAM_PROP_READOUT_SPEED, &speed, &flags);
          rawStep = speed == 0.0f;
        }
      }
    }
    if (outcome.ok && path == StillPath::VideoFrames) videoFrames(true);
  }

  korcam_set_timeout(cam, KORCAM_TIMEOUT_VIDEO, 0.0f);
  // The preview comes back whatever happened to the take.
  if (differ) {
    korcam_stream_control(cam, KORCAM_STREAM_STOP, nullptr);
    PauseAllEngines();
    korcam_set_format(cam, &kept, keptRate);
    if (ec) ec->SetExposure(s.exposure, aeFlags);
    if (cap.flagY == 1 && prev.flagY != 1 && !IsKeepGainsWhenBinnedModel(id)) m_controller.WriteColourGains(false);
    korcam_stream_control(cam, KORCAM_STREAM_WINDOW, static_cast<KORCAM_WINDOW>(Preview()));
    ResumeAllEngines();
  }
  QApplication::restoreOverrideCursor();

  if (outcome.ok && !shift) {
    if (n > 1) {
      CFrameAverager averager;
      if (!averager.SetCamera(cam)->AverageFrames(next.raw.data(), next.raw.data(), static_cast<int64_t>(fw) * fh,
                                                  static_cast<int32_t>(n)))
        outcome.Fail(korcam_last_error());
    }
    if (outcome.ok && rawStep && !korcam_process_raw_frame(cam, next.raw.data(), &info))
      outcome.Fail(korcam_last_error());
    if (outcome.ok && sixteen && !korcam_convert_rgb48(cam, next.rgb48.data(), next.raw.data(), fw, fh, 1, &conversion))
      outcome.Fail(korcam_last_error());
    if (outcome.ok &&
        !korcam_convert_rgb24(cam, next.rgb24.data(), next.raw.data(), fw, fh, sixteen ? 1 : 0, &conversion))
      outcome.Fail(korcam_last_error());
  }
  if (!outcome.ok) {
    switch (outcome.error) {
      case KORCAM_ERR_CANCELLED:
        break;
      case KORCAM_ERR_TIMEOUT:
        MessageBox(this, QStringLiteral("There was a time-out error capturing the Image.  Please try again."));
        break;
      case KORCAM_ERR_HELPER_MISSING:
        MessageBox(this, QStringLiteral("Missing file: jx.dll"));
        break;
      default:
        MessageBox(this, QStringLiteral("There was an unhandled error while capturing the Image.  Please try again."));
        break;
    }
    return;
  }
  if (m_controller.SharpenOn() && !sixteen) SharpenImage(next.rgb24.data(), outW, outH);
  if (CBitmapOverlayDlg* overlay = BitmapOverlayDialog(); overlay && overlay->IsCaptureChecked()) {
    const uint32_t samples = static_cast<uint32_t>(outW) * static_cast<uint32_t>(outH) * 3;
    if (sixteen)
      overlay->Engine().BlendFrame16(reinterpret_cast<uint16_t*>(next.rgb48.data()), samples, outW, outH,
                                     KORCAM_PIXEL_RGB48);
    overlay->Engine().BlendFrame(next.rgb24.data(), samples, outW, outH, KORCAM_PIXEL_RGB24);
  }

  next.width = shift ? shiftFormat.width : fw;
  next.height = shift ? shiftFormat.height : fh;
  next.factorIndex = shift ? index : 0;
  next.outWidth = outW;
  next.outHeight = outH;
  next.wasPixelShift = shift ? 1 : 0;
  next.is16Bit = sixteen ? 1 : 0;
  next.cameFromFile = 0;
  s.still = std::move(next);
  if (m_controller.PixelShiftMode() && !shift) {
    s.captureFormat.width = outW;
    s.captureFormat.height = outH;
  }

  CViewSnapshotDlg* viewer = s.snapshotViewer;
  if (!viewer) {
    viewer = new CViewSnapshotDlg(s.viewerX, s.viewerY, s.viewerZoom, QString::fromStdString(s.cameraTitle), this);
    viewer->EventSnapshotDlgClosed.Hook(this, &CMyDialog::OnSnapshotDlgClosed);
    viewer->SetSaveHandler([this](QWidget* parent) { OnSaveImageAs(parent); });
    s.snapshotViewer = viewer;
  }
  viewer->SetImage(DisplayImage(s.still.rgb24, outW, outH));
  viewer->ApplyZoom(viewer->GetZoom());
  PlaceViewerFirstTime(viewer);
  viewer->show();
  m_controller.SetStillOffered(true);

  CImageSaver* saver = ImageSaver();
  if (saver->AutoSaveOn()) {
    StillFrame frame{outH,    outW, sixteen ? s.still.rgb48.data() : s.still.rgb24.data(), s.still.raw.data(), !colour,
                     sixteen, shift};
    saver->SaveAuto(cam, frame);
  }
}

void CMyDialog::PlaceViewerFirstTime(CViewSnapshotDlg* viewer) {
  const CurrentSettingsRecord& s = CurrentSettings();
  if (viewer->property("kp_placed").toBool()) return;
  viewer->setProperty("kp_placed", true);
  // No place kept yet (the built-in settings put it at the desktop's corner, where the main dialog
  // and the preview are): where it covers neither, or at least not the main dialog.
  if (s.viewerX != 0 || s.viewerY != 0) return;
  const QPoint at = FreePlaceFor(viewer->size() + (frameGeometry().size() - size()), viewer);
  if (at.x() != INT_MIN) viewer->MoveTo(at.x(), at.y());
}

void CMyDialog::OnSaveImageAs(QWidget* parent) {
  CurrentSettingsRecord& s = CurrentSettings();
  // The last captured still is saved, also while the viewer shows an opened file; before any
  // capture there is nothing to save.
  if (const CConsoleController::Refusal no = m_controller.RefusalOf(res::ID_SAVE_IMAGE_AS)) {
    MessageBox(parent ? parent : this, QString::fromStdString(no.text), QString::fromStdString(no.caption));
    return;
  }
  CImageSaver* saver = ImageSaver();
  static_cast<CSaverUi*>(SaverUi())->SetParent(parent);
  LastStill& still = s.still;
  StillFrame frame{
      still.outHeight,         still.outWidth,         still.is16Bit ? still.rgb48.data() : still.rgb24.data(),
      still.raw.data(),        s.colourFormat == 0.0f, still.is16Bit != 0,
      still.wasPixelShift != 0};
  const int32_t r = saver->SaveAs(s.camera, frame);
  static_cast<CSaverUi*>(SaverUi())->SetParent(nullptr);
  if (saver->cancelled) return;
  if (saver->lastWriteOk) still.cameFromFile = 1;
  if (r != 0 && saver->lastWriteOk && s.snapshotViewer)
    s.snapshotViewer->SetTitleFile(QString::fromStdString(saver->lastPath));
}

void CMyDialog::OnOpenImage() {
  CurrentSettingsRecord& s = CurrentSettings();
  CViewSnapshotDlg* viewer = s.snapshotViewer;
  if (!viewer) {
    viewer = new CViewSnapshotDlg(s.viewerX, s.viewerY, s.viewerZoom, QString::fromStdString(s.cameraTitle), this);
    viewer->SetSaveHandler([this](QWidget* parent) { OnSaveImageAs(parent); });
    s.snapshotViewer = viewer;
  }
  // Opening from the main menu never asks about the shown still.
  const int cameFromFile = s.still.cameFromFile;
  s.still.cameFromFile = 1;
  const bool opened = viewer->OpenImage();
  if (!opened) s.still.cameFromFile = cameFromFile;
  if (opened) {
    PlaceViewerFirstTime(viewer);
    viewer->show();
  }
}

void CMyDialog::OnAutoSaving() {
  if (!m_autoSaveDlg) {
    const CurrentSettingsRecord& s = CurrentSettings();
    m_autoSaveDlg = new CAutoSaveDlg(this, ImageSaver(), s.sixteenBitOutput != 0, false);
    m_autoSaveDlg->EventAutoSaveCheckChanged.Hook(this, &CMyDialog::OnAutoSaveCheckChanged);
    m_autoSaveDlg->setImageFileName = [](const std::string& name) { CurrentSettings().stillPath = name; };
  } else {
    m_autoSaveDlg->UpdateControls();
  }
  ShowToolWindow(m_autoSaveDlg);
}

void CMyDialog::OnRestoreViewerPosition() {
  if (CViewSnapshotDlg* v = SnapshotViewer()) v->MoveTo(0, 0);
}

}  // namespace kp::capture
