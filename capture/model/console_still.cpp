// Capture Image, Save Image As and Open Image: the controller's still sequences. The windows they
// need (progress and wait dialogs, the viewer, the frame engines, the capture overlay, the saver's
// questions) are the host's.
#include <algorithm>
#include <cstring>

#include "capture/model/camera_rules.h"
#include "capture/model/command_ids.h"
#include "capture/model/console_controller.h"
#include "capture/model/exposure_control.h"
#include "capture/model/image_saver.h"
#include "capture/model/long_exposure.h"
#include "capture/model/mode_table.h"
#include "capture/model/still_processing.h"
#include "capture/model/still_rules.h"

namespace kp::capture {

namespace {

// Video-frame takes longer than this show the progress dialog.
constexpr float kLongTakeMs = 4000.0f;

// Carries the result of a still sequence across its SDK calls. The first failure is kept, so a
// later call that fails as a consequence doesn't replace the error the user is told about.
struct TakeOutcome {
  bool ok = true;
  int32_t error = 0;  // KORCAM_ERR_* of the failed call
  void Fail(int32_t e) {
    if (ok) error = e;
    ok = false;
  }
};

// The SDK's top-down rows of a pixel-shift image turned round: stills are kept bottom row first.
void FlipRows(uint8_t* image, int32_t width, int32_t height) {
  // Rows are packed at three bytes a pixel, with no padding at the end.
  const size_t row = static_cast<size_t>(width) * 3;
  std::vector<uint8_t> tmp(row);
  // Halving leaves the middle row of an odd height where it is: with 5 rows, 0 swaps with 4, 1
  // with 3, and row 2 stays.
  for (int32_t k = 0; k < height / 2; ++k) {
    uint8_t* a = image + k * row;
    uint8_t* b = image + (height - 1 - k) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
}

}  // namespace

// Commits exposure edits before a take and refuses the take when a commit fails. Manual exposure
// needs both commits, the false one first; auto-exposure needs just the true one, and none when
// the capture follows the preview.
bool CConsoleController::CaptureGuard() {
  if (!CameraOpen()) return false;
  if (!m_host) return true;
  if (!m_s.autoExposure) return m_host->CommitExposure(false) && m_host->CommitExposure(true);
  if (m_s.captureFollowsPreview) return true;
  return m_host->CommitExposure(true);
}

// Runs one still from settings to viewer: switch the stream to the capture format, take, put the
// preview back, then average, convert and show. Everything is built in a local still that replaces
// the stored one at the end, so a failed or cancelled take leaves the last still intact.
bool CConsoleController::CaptureImage() {
  CurrentSettingsRecord& s = m_s;
  // The dialogs of a long take run an event loop: a second Capture Image must not start inside it.
  if (m_capturing || !m_host) return false;
  // Clears the flag on every way out, the early returns included; a flag left set would refuse all
  // later captures.
  struct Busy {
    bool& flag;
    explicit Busy(bool& f) : flag(f) { flag = true; }
    ~Busy() { flag = false; }
  } busy(m_capturing);
  if (!CaptureGuard()) return false;
  if (const Refusal no = RefusalOf(res::ID_CAPTURE_IMAGE)) {
    Report(no.text, no.caption);
    return false;
  }
  KORCAM_HANDLE cam = s.camera;
  const int32_t id = s.cameraModelId;
  const bool colour = Colour();
  CExposureControl* ec = s.exposureControl;
  const uint32_t aeFlags = AeFlags();
  FormatSetting cap = s.captureFormat;
  const FormatSetting prev = s.previewFormat;
  const int32_t index = s.pixelShiftIndex;
  const bool shift = PixelShiftCapture();
  const bool sixteen = s.streamPixelFormat == 1;
  // The window is the preview size times its factors, read at factor 1: a 640 x 480 preview at
  // factor 2 gives a 1280 x 960 capture.
  if (m_pixelShiftMode) {
    // Pixel-shift cameras capture the preview's whole sensor window.
    cap = FormatSetting{prev.width * prev.factorX, prev.height * prev.factorY, prev.xOffset, prev.yOffset, 1, 1, 0, 0};
    s.captureFormat.width = cap.width;
    s.captureFormat.height = cap.height;
  }
  const bool alternateInUse = s.captureFollowsPreview == 0;
  // Pixel shift and counts of 0 or 1 take a single frame; n sizes the raw buffer, so it's never 0.
  const uint32_t n = (s.averagingOn && s.averagingCount > 1 && !shift) ? s.averagingCount : 1;
  // Auto-exposure moves the camera's exposure, so the value in force is read back. A negative
  // answer is GetExposure's failure and keeps the earlier value.
  if (s.autoExposure && s.captureFollowsPreview && ec) {
    const float now = ec->GetExposure();
    if (now >= 0) s.alternateExposure = now;
  }
  // The exposure of this take in ms; binning below may change it, and the time-outs, the choice of
  // path and the snapshot all follow it.
  float e = alternateInUse || s.autoExposure ? s.alternateExposure : s.exposure;

  KORCAM_CONVERSION method{KORCAM_DEMOSAIC_HIGH_QUALITY, static_cast<int32_t>(s.lightSource)};
  if (cap.flagY == 1 && !IsKeepDemosaicWhenBinnedModel(id)) method.demosaic = KORCAM_DEMOSAIC_NONE;
  // Our SDK's conversions take the method and correction and read the flips and tone properties
  // themselves; the record carries what the conversion is given.
  KORCAM_CONVERSION_SETUP setup{};
  BuildConversionSetup(cam, method, &setup);
  const KORCAM_CONVERSION conversion{setup.demosaic, setup.colour_correction};

  m_host->SetBusy(true);
  // The running format and rate are kept before anything changes, for the restore after the take.
  KORCAM_FRAME_FORMAT kept{};
  float keptRate = 0;
  korcam_get_format(cam, &kept, &keptRate);
  const bool differ = FormatsDiffer(prev, cap.width, cap.height, cap);
  BinningChange binning;
  // With equal formats there is no binning change, and the exposure passes through as it is.
  binning.exposure = e;
  if (differ) binning = BinningChangeFor(id, e, prev, cap);
  e = binning.exposure;
  TakeOutcome outcome;
  if (differ) {
    if (binning.unityGains) WriteColourGains(true);
    if (binning.restoreGains) WriteColourGains(false);
    korcam_stream_control(cam, KORCAM_STREAM_STOP, nullptr);
    KORCAM_FRAME_FORMAT f = kept;
    f.x_offset = cap.xOffset;
    f.y_offset = cap.yOffset;
    // The SDK's width and height count sensor pixels before subsampling: 640 at factor 2 is asked
    // for as 1280 and divided back to 640 below.
    f.width = cap.width * cap.factorX;
    f.height = cap.height * cap.factorY;
    f.subsample_x = cap.factorX;
    f.subsample_y = cap.factorY;
    f.flags_x = cap.flagX;
    f.flags_y = cap.flagY;
    if (CModeTable* t = s.modeTable) t->FitToSensor(f);
    // The engines are paused while the frame size changes under them. A refused format is noted,
    // but the stream still starts and the engines resume, so the common restore below can run.
    m_host->PauseAllEngines();
    if (!korcam_set_format(cam, &f, keptRate)) outcome.Fail(korcam_last_error());
    korcam_stream_control(cam, KORCAM_STREAM_START, nullptr);
    m_host->ResumeAllEngines();
  }

  // A binned preview: the flat-field engine holds (the restore's resume brings it back).
  if ((prev.factorX > 1 || prev.factorY > 1) && (prev.flagX != 0 || prev.flagY != 0)) m_host->HoldFlatField(true);

  // Buffers are sized from the format the camera actually delivers.
  KORCAM_FRAME_FORMAT use{};
  float rate = 0;
  // A zero subsample counts as a failure too, because the frame size is divided by it.
  if (!korcam_get_format(cam, &use, &rate) || use.subsample_x == 0 || use.subsample_y == 0)
    outcome.Fail(korcam_last_error());
  // A take waits for each frame as long as a still may take (the exposure's time-out), and at least
  // two frame times and a second: the first frames after a switch can come late on a loaded machine.
  const float frameMs = std::max(rate > 0 ? 1000.0f / rate : 0.0f, e);
  if (outcome.ok)
    korcam_set_timeout(cam, KORCAM_TIMEOUT_VIDEO,
                       std::max(ec ? ec->CaptureTimeout(e) : 0.0f, 2.0f * frameMs + 1000.0f));
  const int32_t fw = use.subsample_x ? use.width / use.subsample_x : 0;
  const int32_t fh = use.subsample_y ? use.height / use.subsample_y : 0;
  const int64_t sampleBytes = use.pixel_format == KORCAM_PIXEL_GREY16 ? 2 : 1;
  const int64_t frameBytes = static_cast<int64_t>(fw) * fh * sampleBytes;
  // The shift window starts at the preview's offset. Fitting it to the sensor can change its size,
  // so the output size is taken from it afterwards and not from cap.
  KORCAM_FRAME_FORMAT shiftFormat{prev.xOffset, prev.yOffset, cap.width, cap.height, 0, 1, 0, 1, 0};
  if (CModeTable* t = s.modeTable) t->FitToSensor(shiftFormat);
  // A pixel-shift image grows by the index on each side: index 2 on a 1024 x 768 window gives 2048
  // x 1536.
  const int32_t outW = shift ? index * shiftFormat.width : fw;
  const int32_t outH = shift ? index * shiftFormat.height : fh;

  LastStill next;
  if (outcome.ok) {
    // The n frames lie one after another in raw, each frameBytes long. The 48-bit image takes six
    // bytes a pixel and exists only for a 16-bit stream.
    next.raw.assign(static_cast<size_t>(frameBytes) * n, 0);
    next.rgb24.assign(static_cast<size_t>(outW) * outH * 3, 0);
    if (sixteen) next.rgb48.assign(static_cast<size_t>(outW) * outH * 6, 0);
  }
  KORCAM_FRAME_INFO info{};
  info.size = sizeof info;
  bool rawStep = false;
  // Does nothing once something has failed, so the sequences below can call it without checking
  // between steps.
  auto take = [&](int32_t count, uint8_t* buffer) {
    if (outcome.ok && !korcam_take_video(cam, count, buffer)) outcome.Fail(korcam_last_error());
  };
  // Video frames from the stream, with the progress dialog for long takes.
  auto videoFrames = [&] {
    const bool cancelled = m_host->RunWithProgress(e > kLongTakeMs, true, [&](const IConsoleHost::Progress&) {
      // The exposure changes inside the progress run, so the dialog covers that wait as well.
      // Three frames pass without a buffer first, to keep frames begun at the preview's exposure
      // out of the still.
      if (alternateInUse && ec) {
        if (!ec->SetExposure(e, aeFlags)) outcome.Fail(korcam_last_error());
        take(3, nullptr);
      }
      take(static_cast<int32_t>(n), next.raw.data());
    });
    // A cancel counts only if the take failed; one that comes after the frames are complete keeps
    // the still. The error is overwritten on purpose, because a cancel must end without a message.
    if (cancelled && !outcome.ok) outcome.error = KORCAM_ERR_CANCELLED;
    // The preview's exposure returns whether or not the frames arrived.
    if (alternateInUse && ec) ec->SetExposure(s.exposure, aeFlags);
    if (outcome.ok && !korcam_video_frame_info(cam, &info)) outcome.Fail(korcam_last_error());
    if (IsRawProcessingModel(id) && ec) rawStep = ec->GetRateIndex() == 1;
  };

  // A step to a larger factor lets five frames go by before the ones each branch takes for itself.
  if (outcome.ok && (prev.factorX < cap.factorX || prev.factorY < cap.factorY)) take(5, nullptr);
  if (!outcome.ok) {
    // nothing more to take
  } else if (shift) {
    if (alternateInUse && ec) ec->SetExposure(e, aeFlags);
    m_host->RunWithProgress(true, false, [&](const IConsoleHost::Progress& p) {
      if (!korcam_shift_capture(cam, &shiftFormat, next.rgb24.data(), ShiftSubframes(index), p.callback, p.context))
        outcome.Fail(korcam_last_error());
    });
    if (alternateInUse && ec) ec->SetExposure(s.exposure, aeFlags);
    // Turned only after a successful capture, so this image has the same row order as the
    // converted stills.
    if (outcome.ok) FlipRows(next.rgb24.data(), outW, outH);
  } else if (m_pixelShiftMode) {
    // SetExposure refuses values above the video maximum, so the alternate exposure is capped
    // before videoFrames sets it.
    if (alternateInUse && ec) e = std::min(e, ec->maximumVideoExposure);
    take(1, nullptr);
    videoFrames();
  } else {
    take(differ ? 5 : 1, nullptr);
    // Chooses between SDK snapshots and frames from the video stream; the choice can still fall
    // back to video twice, below.
    StillPath path = ChooseStillPath(id, m_flatFieldConfirmed, alternateInUse, binning.involved, e,
                                     ec ? ec->maximumVideoExposure : 0.0f);
    float value = 0;
    uint32_t flags = 0;
    // A camera that can't report a still exposure takes video frames instead.
    if (path == StillPath::Snapshots && !korcam_get_property(cam, KORCAM_PROP_STILL_EXPOSURE, &value, &flags))
      path = StillPath::VideoFrames;
    if (outcome.ok && path == StillPath::Snapshots) {
      // The still readout speed has to be in force before the snapshot; the raw step is decided
      // further down from the speed read back.
      if (korcam_get_property(cam, KORCAM_PROP_STILL_READOUT_SPEED, &value, &flags))
        korcam_set_property(cam, KORCAM_PROP_READOUT_SPEED, value, flags);
      KORCAM_SNAPSHOT snap{};
      snap.exposure_ms = e;
      snap.gain = CameraGainFromDisplay(id, s.gain);
      // With flagY at 1 the colour gains are held at 1.0, except on models that keep theirs.
      const bool unity = cap.flagY == 1 && !IsKeepGainsWhenBinnedModel(id);
      snap.gain_red = unity ? 1.0f : s.red;
      snap.gain_blue = unity ? 1.0f : s.blue;
      snap.gain_green1 = unity ? 1.0f : s.green1;
      snap.gain_green2 = unity ? 1.0f : s.green2;
      snap.timeout_ms = ec ? ec->CaptureTimeout(e) : 0.0f;
      snap.format = use;
      bool useVideo = false;
      // Long takes run under the host's own dialog, which supplies the cancel signal. The result
      // is read as soon as the run returns, so the host must not return before the capture has
      // ended.
      if (IsLongExposure(static_cast<int32_t>(n), e)) {
        LongExposureResult r;
        m_host->RunLongExposure([&](ILongExposureUi* ui, CancelSignal* cancel) {
          r = CaptureLongExposure(cam, snap, n, next.raw.data(), ui, cancel, m_longExposureLimits);
        });
        if (!r.ok) outcome.Fail(r.error);
      } else {
        for (uint32_t i = 0; i < n && outcome.ok; ++i) {
          // Frame i goes to offset i * frameBytes, the layout the averager expects.
          if (korcam_take_snapshot(cam, &snap, next.raw.data() + i * frameBytes)) continue;
          const int32_t error = korcam_last_error();
          // The camera asks for video frames, which is no failure. One such answer among n
          // snapshots is enough to take all n again from the stream, over the same buffer.
          if (error == KORCAM_ERR_USE_VIDEO) {
            useVideo = true;
            if (n == 1) break;
          } else {
            outcome.Fail(error);
          }
        }
      }
      if (useVideo && outcome.ok) {
        path = StillPath::VideoFrames;
      } else if (outcome.ok) {
        // The frame information belongs to the frames just taken and is needed by the raw step
        // below.
        if (!korcam_still_frame_info(cam, &info)) outcome.Fail(korcam_last_error());
        if (IsRawProcessingModel(id)) {
          float speed = 0.0f;
          korcam_get_property(cam, KORCAM_PROP_READOUT_SPEED, &speed, &flags);
          rawStep = speed == 0.0f;
        }
      }
    }
    if (outcome.ok && path == StillPath::VideoFrames) videoFrames();
  }

  korcam_set_timeout(cam, KORCAM_TIMEOUT_VIDEO, 0.0f);
  // The preview comes back whatever happened to the take.
  if (differ) {
    // The preview is restored in the take's order: stop, pause, old format, then exposure, since
    // that can move the frame rate, then gains. The stream restarts into the preview window and
    // the engines resume last.
    korcam_stream_control(cam, KORCAM_STREAM_STOP, nullptr);
    m_host->PauseAllEngines();
    korcam_set_format(cam, &kept, keptRate);
    if (ec) ec->SetExposure(s.exposure, aeFlags);
    if (cap.flagY == 1 && prev.flagY != 1 && !IsKeepGainsWhenBinnedModel(id)) WriteColourGains(false);
    korcam_stream_control(cam, KORCAM_STREAM_WINDOW, m_host->PreviewWindow());
    m_host->ResumeAllEngines();
  }
  m_host->SetBusy(false);

  if (outcome.ok && !shift) {
    // Averaging works in place: the result lands at the start of raw, where the raw step and the
    // conversions read. The size passed is pixels per frame, not bytes.
    if (n > 1) {
      CFrameAverager averager;
      if (!averager.SetCamera(cam)->AverageFrames(next.raw.data(), next.raw.data(), static_cast<int64_t>(fw) * fh,
                                                  static_cast<int32_t>(n)))
        outcome.Fail(korcam_last_error());
    }
    // The raw step changes the samples themselves, so it runs after averaging and before both
    // conversions.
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
        Report("There was a time-out error capturing the Image.  Please try again.", "");
        break;
      case KORCAM_ERR_HELPER_MISSING:
        Report("Missing file: jx.dll", "");
        break;
      default:
        Report("There was an unhandled error while capturing the Image.  Please try again.", "");
        break;
    }
    return false;
  }
  // Only the 24-bit image is sharpened, and only when the stream has 8-bit samples.
  if (SharpenOn() && !sixteen) SharpenImage(next.rgb24.data(), outW, outH);
  // Width and height describe one window, outWidth and outHeight the buffers: index 3 on a 1024
  // window keeps 1024 here and 3072 there.
  next.width = shift ? shiftFormat.width : fw;
  next.height = shift ? shiftFormat.height : fh;
  next.factorIndex = shift ? index : 0;
  next.outWidth = outW;
  next.outHeight = outH;
  next.wasPixelShift = shift ? 1 : 0;
  next.is16Bit = sixteen ? 1 : 0;
  next.cameFromFile = 0;
  // The overlay goes in while next still owns the buffers; the move below hands them to the
  // record.
  m_host->BlendCaptureOverlay(next);
  s.still = std::move(next);
  if (m_pixelShiftMode && !shift) {
    s.captureFormat.width = outW;
    s.captureFormat.height = outH;
  }

  m_host->ShowStill();
  SetStillOffered(true);

  CImageSaver* saver = m_host->ImageSaver();
  if (saver && saver->AutoSaveOn()) {
    // The frame points into the stored still's buffers and is valid only until the next still
    // replaces them. Height comes before width.
    StillFrame frame{outH,    outW, sixteen ? s.still.rgb48.data() : s.still.rgb24.data(), s.still.raw.data(), !colour,
                     sixteen, shift};
    saver->SaveAuto(cam, frame);
  }
  return true;
}

// A written still is marked like one that came from a file, so it no longer counts as unsaved; a
// failed write leaves the mark alone.
void CConsoleController::StillSavedAs(bool written) {
  if (written) m_s.still.cameFromFile = 1;
}

// Returns the path only when the saver reports success and the write went through; a refusal, a
// missing saver, a cancel or a failed write gives an empty string.
std::string CConsoleController::SaveImageAs() {
  CurrentSettingsRecord& s = m_s;
  if (const Refusal no = RefusalOf(res::ID_SAVE_IMAGE_AS)) {
    Report(no.text, no.caption);
    return {};
  }
  CImageSaver* saver = m_host ? m_host->ImageSaver() : nullptr;
  if (!saver) return {};
  // The last captured still, also while the viewer shows an opened file, at the size its buffers
  // have: the capture size, times the factor index for a pixel-shift still.
  LastStill& still = s.still;
  const StillFrame frame{
      still.outHeight,         still.outWidth,         still.is16Bit ? still.rgb48.data() : still.rgb24.data(),
      still.raw.data(),        s.colourFormat == 0.0f, still.is16Bit != 0,
      still.wasPixelShift != 0};
  const int32_t r = saver->SaveAs(s.camera, frame);
  // A cancel returns before the mark is touched, so the still remains unsaved.
  if (saver->cancelled) return {};
  StillSavedAs(saver->lastWriteOk);
  return r != 0 && saver->lastWriteOk ? saver->lastPath : std::string();
}

bool CConsoleController::OpenImage() {
  CurrentSettingsRecord& s = m_s;
  if (!m_host) return false;
  // A capture size not yet set gets a default here, which also sizes a new viewer: 1024 x 1280 is
  // limited to 800 x 600.
  if (s.captureFormat.width == 0) s.captureFormat.width = 1024;
  if (s.captureFormat.height == 0) s.captureFormat.height = 1280;
  if (!s.snapshotViewer &&
      !m_host->CreateSnapshotViewer(std::min(s.captureFormat.width, 800), std::min(s.captureFormat.height, 600))) {
    Report("Failed to create Image View window.", "");
    return false;
  }
  // Opening from the main menu never asks about the shown still; a cancelled open leaves the
  // unsaved still guarded as before.
  const int cameFromFile = s.still.cameFromFile;
  // The mark is set before the call because the host's open runs inside it, and put back if
  // nothing was opened.
  s.still.cameFromFile = 1;
  const bool opened = m_host->OpenImageInViewer();
  if (!opened) {
    s.still.cameFromFile = cameFromFile;
    return false;
  }
  m_host->ShowSnapshotViewer();
  return true;
}

}  // namespace kp::capture
