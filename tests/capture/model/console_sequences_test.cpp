// The controller's camera sequences without windows: Capture Image, the exposure controls, the
// sample width and the resolution lists, on simulated cameras, with a host that records what the
// view is asked to do. No Qt, no QApplication.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/model/camera_fixture.h"
#include "capture/model/camera_settings.h"
#include "capture/model/command_ids.h"
#include "capture/model/console_controller.h"
#include "capture/model/exposure_control.h"
#include "capture/model/exposure_scale.h"
#include "capture/model/image_saver.h"
#include "capture/model/mode_table.h"
#include "capture/model/settings_application.h"
#include "platform/korcamapi/korcamapi_sim.h"
#include "support/test_env.h"

namespace kp::capture::test {
namespace {

namespace res = kp::capture::res;

struct SequenceListener : IConsoleListener {
  void SettingsChanged(Change change) override { changes.push_back(change); }
  void ToolSwitchSet(ToolSwitch, bool) override {}
  void Message(const std::string& text, const std::string& caption) override {
    messages.push_back(text);
    captions.push_back(caption);
  }
  void FrameTick() override {}
  std::vector<std::string> messages, captions;
  std::vector<Change> changes;
};

struct SequenceEngines : IEngineStatus {
  bool HistogramOn() const override { return histogram; }
  bool FlatFieldHasTable() const override { return correcting; }
  bool FlatFieldOn() const override { return correcting; }
  bool correcting = false, histogram = false;
};

// The flat-field engine's part as the commands see it: what it was asked, in the host's log.
struct Correction : IFlatFieldCorrection {
  explicit Correction(std::vector<std::string>& log) : log(log) {}
  int32_t Start(int32_t withPreview) override {
    log.push_back("start " + std::to_string(withPreview));
    if (!table) return -3;
    started = true;
    return 1;
  }
  int32_t Stop() override {
    log.push_back("stop");
    started = false;
    return 1;
  }
  int32_t Calibrate() override {
    log.push_back("calibrate");
    table = calibrates;
    return calibrates ? 1 : 0;
  }
  int32_t LoadGains(const std::string& path) override {
    log.push_back("load " + path);
    table = table || loads;
    return loads ? 1 : 0;
  }
  int32_t SaveGains(const std::string& path) const override {
    log.push_back("save " + path);
    return !table ? -1 : saves ? 1 : 0;
  }
  bool HasTable() const override { return table; }
  bool IsStarted() const override { return started; }
  std::vector<std::string>& log;
  bool table = false, started = false, calibrates = true, loads = true, saves = true;
};

struct Recorder : IMovieRecorder {
  explicit Recorder(std::vector<std::string>& log) : log(log) {}
  bool Recording() const override { return recording; }
  void SetSixteenBitOutput(bool on) override { log.push_back(on ? "16-bit" : "8-bit"); }
  void StartRecording() override {
    log.push_back("record");
    recording = true;
  }
  void StopRecording() override {
    log.push_back("stop recording");
    recording = false;
  }
  bool Play() override {
    log.push_back("play");
    return plays;
  }
  std::vector<std::string>& log;
  bool recording = false, plays = true;
};

// Records the window work asked for; takes run at once, without dialogs.
struct Host : IConsoleHost {
  bool CommitExposure(bool alternate) override {
    commits.push_back(alternate);
    return commitsPass;
  }
  int32_t PauseAllEngines() override {
    Step("pause");
    return ++pauses;
  }
  int32_t ResumeAllEngines() override {
    Step("resume");
    return ++resumes;
  }
  void HoldFlatField(bool hold) override { holds.push_back(hold); }
  KORCAM_WINDOW PreviewWindow() override { return nullptr; }
  void SetBusy(bool) override {}
  bool RunWithProgress(bool show, bool, const std::function<void(const Progress&)>& take) override {
    progressShown.push_back(show);
    take(Progress{});
    return false;
  }
  void RunLongExposure(const std::function<void(ILongExposureUi*, CancelSignal*)>&) override { ++longExposures; }
  void BlendCaptureOverlay(LastStill&) override {}
  void ShowStill() override { ++stillsShown; }
  CImageSaver* ImageSaver() override { return saver; }
  void ShowResolutionRows() override { ++rowsShown; }
  int32_t StartPreview() override {
    Step("start preview");
    return korcam_stream_control(CurrentSettings().camera, KORCAM_STREAM_START, nullptr);
  }
  void ShowSampleWidth(bool) override {}
  void ShowExposureControls() override { ++controlsShown; }
  void PlaceSlider(ExposureSlider which, int32_t position) override { placed.emplace_back(which, position); }
  void ShowExposureValue(ExposureSlider, float) override {}
  float PreviewZoom() override { return 1.0f; }
  void GiveBackPreviewZoom(float, bool) override { log.push_back("zoom again"); }
  void GiveWindowSettings(bool defaults) override { given.push_back(defaults); }
  bool AskYesNo(const std::string& text, const std::string&) override {
    log.push_back("ask " + text);
    return yes;
  }
  bool AskOkCancel(const std::string& text, const std::string&) override {
    log.push_back("ask " + text);
    return yes;
  }
  std::string ChooseFile(bool save, const std::string& proposed, const std::string& filter,
                         const std::string&) override {
    proposals.push_back(proposed);
    log.push_back((save ? "choose to save " : "choose to open ") + filter);
    return chosen;
  }
  void LoadDefaultSettings() override { Step("default settings"); }
  void ShowTitleAndToolBar(bool withCamera) override { Step(withCamera ? "title with camera" : "title"); }
  void EnableControl(int id, bool enable) override { Step((enable ? "enable " : "disable ") + std::to_string(id)); }
  void ShowControl(int id, bool show) override { Step((show ? "show " : "hide ") + std::to_string(id)); }
  void CheckControl(int id, bool checked) override { Step((checked ? "check " : "uncheck ") + std::to_string(id)); }
  void ShowPlaceholders(const std::string& gainText, const std::string& resolution) override {
    Step("gain " + gainText + ", lists " + resolution);
  }
  void ShowGainControls() override { Step("gain controls"); }
  void SetCommandText(int id, const std::string& text) override { Step(std::to_string(id) + " reads " + text); }
  void RefreshAutoSaveWindow() override { Step("auto-save window"); }
  void LayoutMoreLess() override { Step("lay out"); }
  void ApplyZoom(float zoom) override { Step("zoom " + std::to_string(static_cast<int>(std::lround(zoom * 100)))); }
  void ShowPreview(const PreviewPlace& place) override {
    using Where = PreviewPlace::Where;
    if (place.where == Where::kKept)
      Step("preview at " + std::to_string(place.x) + "," + std::to_string(place.y) + " " + std::to_string(place.width) +
           " x " + std::to_string(place.height));
    else
      Step(place.where == Where::kBesideMainDialog ? "preview beside the dialog" : "preview where made");
  }
  void PlaceTopmost(bool on) override { Step(on ? "top-most" : "not top-most"); }
  bool RestoreToolWindows() override {
    Step("tool window settings");
    return toolWindows;
  }
  void ReattachToolWindows() override { Step("tool windows reattached"); }
  void RefreshCommandStates() override { Step("command states"); }
  void RemoveCommand(int id) override { Step("remove " + std::to_string(id)); }
  void GiveMovieSettings() override { Step("movie settings"); }
  IFlatFieldCorrection* FlatField() override { return &flat; }
  void Step(const std::string& step) {
    if (onStep) onStep(step);
    log.push_back(step);
  }
  IMovieRecorder* MovieRecorder() override { return &recorder; }
  void KeepWindowPlaces() override { ++placesKept; }
  void CreateToolWindows() override { Step("tool windows"); }
  void SetUpSystemMenuAndIcons() override { Step("icons"); }
  void PlaceMainWindow() override { Step("place window"); }
  bool LoadSettingsFile(const std::string& path, bool useDefaults) override {
    Step("apply " + path + (useDefaults ? " or defaults" : ""));
    return true;
  }
  bool WriteSettingsFile(const std::string& path) override {
    Step("write " + path);
    return true;
  }
  void KeepPreviewWindow() override { Step("keep preview"); }
  void CloseWindows() override { Step("close windows"); }
  bool CreateSnapshotViewer(int32_t clientWidth, int32_t clientHeight) override {
    Step("make viewer " + std::to_string(clientWidth) + " x " + std::to_string(clientHeight));
    // The made viewer's handle; never used as a window.
    if (viewerMade) CurrentSettings().snapshotViewer = reinterpret_cast<CViewSnapshotDlg*>(&viewerStandIn);
    return viewerMade;
  }
  bool OpenImageInViewer() override {
    Step("open");
    return opens;
  }
  void ShowSnapshotViewer() override { Step("show viewer"); }
  void TakeToolWindowSettings(CCameraSettings&) override { ++toolsTaken; }

  bool commitsPass = true, yes = true, viewerMade = true, opens = true, toolWindows = true;
  char viewerStandIn = 0;
  CImageSaver* saver = nullptr;
  std::string chosen;
  std::vector<std::string> log, proposals;
  std::function<void(const std::string&)> onStep;  // called as each camera-reset step begins
  Correction flat{log};
  Recorder recorder{log};
  std::vector<bool> commits, holds, progressShown, given;
  int placesKept = 0, toolsTaken = 0;
  std::vector<std::pair<ExposureSlider, int32_t>> placed;
  int pauses = 0, resumes = 0, longExposures = 0, stillsShown = 0, rowsShown = 0, controlsShown = 0;
};

// The log with each run of camera initialisation's window steps (from its first-run title, demo-mode
// controls or About text up to the preset export's removal, which every run ends with) as one
// "initialise".
std::vector<std::string> FoldInitialisation(const std::vector<std::string>& log) {
  auto startsWith = [](const std::string& step, const char* prefix) { return step.rfind(prefix, 0) == 0; };
  std::vector<std::string> folded;
  for (const std::string& step : log) {
    if (step != "remove 32862") {
      folded.push_back(step);
      continue;
    }
    size_t b = folded.size();
    while (b > 0 && !startsWith(folded[b - 1], "32789 reads")) --b;
    if (b == 0) return log;  // not a run of initialisation: left as it is
    --b;
    while (b > 0 && (startsWith(folded[b - 1], "title") || startsWith(folded[b - 1], "disable ") ||
                     startsWith(folded[b - 1], "hide ") || startsWith(folded[b - 1], "gain 0.0")))
      --b;
    folded.resize(b);
    folded.push_back("initialise");
  }
  return folded;
}

class ConsoleSequences : public CameraTest {
 protected:
  void TearDown() override {
    controller.reset();
    CurrentSettingsRecord& s = CurrentSettings();
    if (s.exposureControl) s.exposureControl->Release();
    delete s.exposureControl;
    s.exposureControl = nullptr;
    delete s.modeTable;
    s.modeTable = nullptr;
    CameraTest::TearDown();
  }
  // The console on that simulated camera, initialised as the main dialog does, its stream running.
  CConsoleController& Start(const char* camera) {
    CurrentSettingsRecord& s = CurrentSettings();
    Attach(camera);
    OpenIntoSettings();
    float colour = 0;
    uint32_t flags = 0;
    if (korcam_get_property(s.camera, KORCAM_PROP_COLOUR, &colour, &flags)) s.colourFormat = colour;
    s.exposureControl = new CExposureControl(s.camera);
    controller = std::make_unique<CConsoleController>(s);
    controller->SetListener(&listener);
    controller->SetEngines(&engines);
    controller->SetHost(&host);
    controller->BeginInitialisation();
    controller->TakeCameraModel();
    controller->InitCaptureQuality();
    controller->InitQualityAndLightSource();
    KORCAM_FRAME_FORMAT f{};
    float rate = 0;
    korcam_get_format(s.camera, &f, &rate);
    s.previewFormat = FormatSetting{f.width / f.subsample_x,
                                    f.height / f.subsample_y,
                                    f.x_offset,
                                    f.y_offset,
                                    f.subsample_x,
                                    f.subsample_y,
                                    f.flags_x,
                                    f.flags_y};
    s.captureFormat = s.previewFormat;
    controller->InitExposure();
    korcam_stream_control(s.camera, KORCAM_STREAM_START, nullptr);
    return *controller;
  }
  // The stream and the preview format at 160 x 120, so that pixel-shift stills stay quick.
  static void StreamSmallPreview() {
    CurrentSettingsRecord& s = CurrentSettings();
    s.previewFormat = FormatSetting{160, 120, 0, 0, 1, 1, 0, 0};
    KORCAM_FRAME_FORMAT f = Format();
    f.width = 160;
    f.height = 120;
    f.subsample_x = f.subsample_y = 1;
    f.flags_x = f.flags_y = 0;
    korcam_stream_control(s.camera, KORCAM_STREAM_STOP, nullptr);
    ASSERT_TRUE(korcam_set_format(s.camera, &f, 0.0f));
    korcam_stream_control(s.camera, KORCAM_STREAM_START, nullptr);
  }
  static KORCAM_FRAME_FORMAT Format() {
    KORCAM_FRAME_FORMAT f{};
    float rate = 0;
    EXPECT_TRUE(korcam_get_format(CurrentSettings().camera, &f, &rate));
    return f;
  }
  std::unique_ptr<CConsoleController> controller;
  SequenceListener listener;
  SequenceEngines engines;
  Host host;
};

// The capture guard commits what the capture reads: without automatic exposure both rows of fields,
// with it only the capture's own, and nothing while the capture follows the automatic exposure.
TEST_F(ConsoleSequences, TheCaptureGuardCommitsTheFieldsTheCaptureReads) {
  CConsoleController& c = Start("small");
  CurrentSettingsRecord& s = CurrentSettings();
  const struct {
    int autoExposure, follows;
    std::vector<bool> commits;
  } cases[] = {{0, 1, {false, true}}, {0, 0, {false, true}}, {1, 1, {}}, {1, 0, {true}}};
  for (const auto& k : cases) {
    s.autoExposure = k.autoExposure;
    s.captureFollowsPreview = k.follows;
    host.commits.clear();
    EXPECT_TRUE(c.CaptureGuard());
    EXPECT_EQ(host.commits, k.commits) << k.autoExposure << k.follows;
  }
  // A refused field ends the capture before anything is taken or changed.
  s.autoExposure = 0;
  host.commitsPass = false;
  EXPECT_FALSE(c.CaptureImage());
  EXPECT_TRUE(s.still.Empty());
  EXPECT_EQ(host.stillsShown, 0);
  EXPECT_FALSE(c.StillOffered());
}

// Buffers as the still capture's table gives them: raw W x H x (2 at 16 bits) x N, 24-bit
// outW x outH x 3, 48-bit outW x outH x 6 at 16 bits only; N only with averaging on.
TEST_F(ConsoleSequences, StillBuffersAreSizedByTheSampleWidthAndTheAveragingCount) {
  CConsoleController& c = Start("small");
  CurrentSettingsRecord& s = CurrentSettings();
  const struct {
    int sixteen, averaging;
    uint32_t count;
    size_t frames;
  } cases[] = {{0, 0, 3, 1}, {0, 1, 3, 3}, {0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 2, 2}};
  for (const auto& k : cases) {
    s.sixteenBitOutput = k.sixteen;
    c.ApplySampleWidth();
    ASSERT_EQ(s.streamPixelFormat, k.sixteen);
    ASSERT_EQ(Format().pixel_format, k.sixteen ? KORCAM_PIXEL_GREY16 : KORCAM_PIXEL_GREY8);
    s.averagingOn = k.averaging;
    s.averagingCount = k.count;
    ASSERT_TRUE(c.CaptureImage()) << k.sixteen << k.averaging << k.count;
    const size_t w = 320, h = 240;  // the test sensor's full frame
    const LastStill& still = s.still;
    EXPECT_EQ(still.raw.size(), w * h * (k.sixteen ? 2 : 1) * k.frames);
    EXPECT_EQ(still.rgb24.size(), w * h * 3);
    EXPECT_EQ(still.rgb48.size(), k.sixteen ? w * h * 6 : 0u);
    EXPECT_EQ(still.width, 320);
    EXPECT_EQ(still.height, 240);
    EXPECT_EQ(still.is16Bit, k.sixteen);
    EXPECT_EQ(still.wasPixelShift, 0);
    EXPECT_EQ(still.cameFromFile, 0);
  }
  EXPECT_TRUE(listener.messages.empty());
  EXPECT_EQ(host.stillsShown, 5);
  EXPECT_TRUE(c.StillOffered());
}

// A capture format other than the preview's: the stream switches to it between paused engines and
// the preview's format comes back; a binned preview holds the flat-field engine.
TEST_F(ConsoleSequences, ADifferentCaptureFormatIsTakenAndThePreviewFormatComesBack) {
  CConsoleController& c = Start("small");
  CurrentSettingsRecord& s = CurrentSettings();
  const KORCAM_FRAME_FORMAT before = Format();
  s.captureFormat.width = 160;
  s.captureFormat.height = 120;
  s.captureFormat.factorX = s.captureFormat.factorY = 2;
  ASSERT_TRUE(c.CaptureImage());
  EXPECT_EQ(s.still.width, 160);
  EXPECT_EQ(s.still.height, 120);
  EXPECT_EQ(s.still.rgb24.size(), 160u * 120u * 3u);
  EXPECT_EQ(host.pauses, 2);  // to the capture format and back
  EXPECT_EQ(host.resumes, 2);
  const KORCAM_FRAME_FORMAT after = Format();
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);
  EXPECT_EQ(after.subsample_x, before.subsample_x);
  EXPECT_TRUE(host.holds.empty());
}

// The refusals of the command table: nothing is taken, the previous still stays.
TEST_F(ConsoleSequences, ARefusedCaptureKeepsThePreviousStill) {
  CConsoleController& c = Start("small");
  CurrentSettingsRecord& s = CurrentSettings();
  ASSERT_TRUE(c.CaptureImage());
  const std::vector<uint8_t> first = s.still.rgb24;
  engines.correcting = true;
  s.captureFormat.factorX = s.captureFormat.factorY = 2;
  s.captureFormat.flagX = s.captureFormat.flagY = 1;
  s.captureFormat.width = 160;
  s.captureFormat.height = 120;
  EXPECT_FALSE(c.CaptureImage());
  ASSERT_EQ(listener.messages.size(), 1u);
  EXPECT_EQ(listener.messages[0],
            "Flat field correction should not be used with binned captures.\nPlease use a capture resolution that "
            "is not binned.\nCapture will not be performed.");
  EXPECT_EQ(s.still.rgb24, first);
  EXPECT_EQ(s.still.width, 320);
  EXPECT_EQ(host.pauses, 0);
}

// Pixel-shift cameras capture the preview's whole sensor window; factor index 3 shifts by 4 and
// gives an image three times as wide and high; index 1 on a colour camera shifts by 1.
TEST_F(ConsoleSequences, APixelShiftStillIsLargerByItsFactorIndex) {
  CConsoleController& c = Start("shift1m");
  CurrentSettingsRecord& s = CurrentSettings();
  ASSERT_TRUE(c.PixelShiftMode());
  ASSERT_NO_FATAL_FAILURE(StreamSmallPreview());
  for (const int32_t index : {1, 3}) {
    s.pixelShiftIndex = index;
    ASSERT_TRUE(c.CaptureImage()) << index << (listener.messages.empty() ? "" : listener.messages.back());
    EXPECT_EQ(s.still.outWidth, 160 * index);
    EXPECT_EQ(s.still.outHeight, 120 * index);
    EXPECT_EQ(s.still.factorIndex, index);
    EXPECT_EQ(s.still.wasPixelShift, 1);
    EXPECT_EQ(s.still.rgb24.size(), static_cast<size_t>(160 * index) * (120 * index) * 3);
  }
  EXPECT_EQ(host.progressShown, (std::vector<bool>{true, true}));
}

// The exposure slider on the logarithmic scale with a normal maximum of 500 ms: position 400 gives
// 500 ms and 200 about 40.9 ms (no flicker rounding with DC); at 60 Hz the top is 60 periods.
TEST_F(ConsoleSequences, TheExposureSliderFollowsTheLogarithmicScale) {
  CConsoleController& c = Start("colour5m");
  CurrentSettingsRecord& s = CurrentSettings();
  ASSERT_GT(s.exposureMaximum, 500.0f);
  s.extendedRange = 0;
  s.exposureSliderCeiling = 500;
  s.autoExposure = 0;
  s.captureFollowsPreview = 1;
  const struct {
    int32_t frequency, position;
    float ms, tolerance;
  } cases[] = {{0, 400, 500.0f, 1e-3f}, {0, 200, 40.9f, 0.05f}, {60, 400, 499.998f, 1e-2f}, {50, 400, 500.0f, 1e-3f}};
  for (const auto& k : cases) {
    s.lightFrequency = k.frequency;
    s.exposure = 1.0f;
    host.placed.clear();
    c.MoveSlider(ExposureSlider::kExposure, k.position, true);
    EXPECT_NEAR(s.exposure, k.ms, k.tolerance) << k.frequency << " " << k.position;
    EXPECT_NEAR(s.alternateExposure, s.exposure, 1e-4) << "the capture follows";
    const float camera = s.exposureControl->GetExposure();
    EXPECT_NEAR(camera, s.exposure, std::max(1.0f, s.exposure * 0.01f));
    // The thumb sits on the rounded value.
    ASSERT_FALSE(host.placed.empty());
    EXPECT_EQ(host.placed.back().first, ExposureSlider::kExposure);
    EXPECT_EQ(host.placed.back().second, c.SliderPosition(ExposureSlider::kExposure));
  }
  // 100 ms sits at position 269.
  s.exposure = 100.0f;
  EXPECT_EQ(c.SliderPosition(ExposureSlider::kExposure), 269);
}

// Typed field texts are committed against the current limit: a refusal returns the message and
// changes nothing; a taken preview exposure is set (the capture following it), a taken alternate
// one keeps the preview's; with extended range on the limit is the camera's maximum read again.
TEST_F(ConsoleSequences, TypedExposureTextsAreTakenOrRefusedAgainstTheLimit) {
  CConsoleController& c = Start("colour5m");
  CurrentSettingsRecord& s = CurrentSettings();
  s.extendedRange = 0;
  s.exposureSliderCeiling = 500;
  s.autoExposure = 0;
  s.lightFrequency = 0;
  s.captureFollowsPreview = 1;
  s.exposure = s.alternateExposure = 10.0f;
  EXPECT_EQ(c.CommitTypedExposure(false, "0", "0", "600"), "Please enter a duration between 0 and 500 milliseconds.");
  EXPECT_EQ(c.CommitTypedExposure(false, "0", "x", "0"), "Please enter a seconds value between 0 and 0.");
  EXPECT_FLOAT_EQ(s.exposure, 10.0f);
  EXPECT_EQ(c.CommitTypedExposure(false, "0", "0", "120.5"), "");
  EXPECT_FLOAT_EQ(s.exposure, 120.5f);
  EXPECT_FLOAT_EQ(s.alternateExposure, 120.5f);
  EXPECT_NEAR(s.exposureControl->GetExposure(), 120.5f, 1.5f);

  s.captureFollowsPreview = 0;
  s.exposureControl->stillMaximum = 2000.0f;
  EXPECT_EQ(c.CommitTypedExposure(true, "0", "3", "0"), "Please enter a duration between 0 and 2.000 seconds.");
  EXPECT_FLOAT_EQ(s.alternateExposure, 120.5f);
  EXPECT_EQ(c.CommitTypedExposure(true, "0", "1", "500"), "");
  EXPECT_FLOAT_EQ(s.alternateExposure, 1500.0f);
  EXPECT_FLOAT_EQ(s.exposure, 120.5f);

  s.extendedRange = 1;
  s.exposureMaximum = 0.0f;
  const float camera = s.exposureControl->maximumVideoExposure;
  ASSERT_GT(camera, 600.0f);
  EXPECT_EQ(c.CommitTypedExposure(false, "0", "0", "600"), "");
  EXPECT_FLOAT_EQ(s.exposureMaximum, camera);
  EXPECT_FLOAT_EQ(s.exposure, 600.0f);
  EXPECT_TRUE(listener.messages.empty());
}

// Extended Range off brings the normal maximum back to 500 ms (394 on model 1271) and the exposure
// under it; switching automatic exposure off at 600 ms with a normal maximum of 500 switches it on.
TEST_F(ConsoleSequences, ExtendedRangeKeepsTheExposureUnderTheNormalMaximum) {
  {
    CConsoleController& c = Start("colour5m");
    CurrentSettingsRecord& s = CurrentSettings();
    ASSERT_GT(s.exposureMaximum, 600.0f);
    c.SetExtendedRange(true);
    s.exposure = 800.0f;
    c.SetExtendedRange(false);
    EXPECT_EQ(s.exposureSliderCeiling, 500);
    EXPECT_FLOAT_EQ(s.exposure, 500.0f);
    EXPECT_FLOAT_EQ(c.ExposureLimit(), 500.0f);
    EXPECT_GT(host.controlsShown, 0);
    // Automatic exposure left the camera at 600 ms.
    s.lightFrequency = 0;
    c.SetAutoExposure(true);
    ASSERT_EQ(s.autoExposure, 1);
    EXPECT_FALSE(c.ExposureControls().exposureShown);
    EXPECT_FALSE(c.ExposureControls().extendedRangeShown);
    ASSERT_NE(s.exposureControl->SetExposure(600.0f, c.ExposureRangeFlags()), 0);
    c.SetAutoExposure(false);
    EXPECT_EQ(s.extendedRange, 1);
    EXPECT_NEAR(s.exposure, 600.0f, 6.0f);
    EXPECT_TRUE(c.ExposureControls().exposureShown);
    EXPECT_TRUE(c.ExposureControls().extendedRangeShown);
  }
  TearDown();
  SetUp();
  CConsoleController& c = Start("fast2m");
  CurrentSettingsRecord& s = CurrentSettings();
  s.exposure = 450.0f;
  c.SetExtendedRange(false);
  EXPECT_EQ(s.exposureSliderCeiling, 394);
  EXPECT_FLOAT_EQ(s.exposure, 394.0f);
}

// Which exposure controls take input: the capture's own fields are closed while the capture follows
// the automatic exposure; the minutes and seconds fields open when the limit reaches them.
TEST_F(ConsoleSequences, ExposureFieldsOpenAsFarAsTheirLimitReaches) {
  CConsoleController& c = Start("colour5m");
  CurrentSettingsRecord& s = CurrentSettings();
  s.exposureMaximum = 120000.0f;
  const struct {
    int autoExposure, follows, extended, ceiling;
    bool exposureShown, alternateEnabled, minutes, seconds;
  } cases[] = {
      {0, 1, 0, 500, true, true, false, false}, {0, 1, 1, 500, true, true, true, true},
      {0, 1, 0, 999, true, true, false, false}, {0, 1, 0, 1000, true, true, false, true},
      {1, 1, 1, 500, false, false, true, true}, {1, 0, 0, 500, false, true, false, false},
  };
  for (const auto& k : cases) {
    s.autoExposure = k.autoExposure;
    s.captureFollowsPreview = k.follows;
    s.extendedRange = k.extended;
    s.exposureSliderCeiling = k.ceiling;
    const ExposureControlsState e = c.ExposureControls();
    EXPECT_EQ(e.exposureShown, k.exposureShown) << k.autoExposure << k.follows << k.extended << k.ceiling;
    EXPECT_EQ(e.alternateEnabled, k.alternateEnabled) << k.autoExposure << k.follows;
    EXPECT_EQ(e.minutes, k.minutes) << k.extended << k.ceiling;
    EXPECT_EQ(e.seconds, k.seconds) << k.extended << k.ceiling;
    EXPECT_EQ(e.alternateMinutes, k.alternateEnabled && k.minutes);
    EXPECT_EQ(e.extendedRangeShown, k.exposureShown);
  }
}

// The 16-bit switch changes the stream's samples between paused engines, the flat-field engine held
// throughout; switching back gives 8-bit samples again.
TEST_F(ConsoleSequences, TheStreamFollowsTheSampleWidth) {
  CConsoleController& c = Start("small");
  CurrentSettingsRecord& s = CurrentSettings();
  ASSERT_TRUE(c.Execute(res::ID_SIXTEEN_BIT));
  EXPECT_EQ(Format().pixel_format, KORCAM_PIXEL_GREY16);
  EXPECT_EQ(s.streamPixelFormat, 1);
  EXPECT_EQ(host.pauses, 1);
  EXPECT_EQ(host.resumes, 1);
  EXPECT_EQ(host.holds, (std::vector<bool>{true, false}));
  // Unchanged: the camera is not touched.
  c.ApplySampleWidth();
  EXPECT_EQ(host.pauses, 1);
  ASSERT_TRUE(c.Execute(res::ID_SIXTEEN_BIT));
  EXPECT_EQ(Format().pixel_format, KORCAM_PIXEL_GREY8);
  EXPECT_EQ(s.sixteenBitOutput, 0);
}

// Locked lists choose the same resolution in both; unlocked, a capture row leaves the camera alone.
TEST_F(ConsoleSequences, LockedResolutionListsChooseTogether) {
  CConsoleController& c = Start("colour5m");
  CurrentSettingsRecord& s = CurrentSettings();
  c.FillResolutionLists();
  ASSERT_NE(s.modeTable, nullptr);
  const auto& preview = s.modeTable->PreviewRows();
  ASSERT_GE(preview.size(), 2u);
  ASSERT_TRUE(c.ResolutionLock());
  const int row = static_cast<int>(preview.size()) - 1;
  c.ChoosePreviewRow(row);
  EXPECT_EQ(c.PreviewRow(), row);
  EXPECT_EQ(s.modeTable->CaptureRows()[static_cast<size_t>(c.CaptureRow())].mode, preview[row].mode);
  EXPECT_EQ(s.previewFormat.width, preview[row].width);
  const KORCAM_FRAME_FORMAT shown = Format();
  EXPECT_EQ(shown.width / shown.subsample_x, preview[row].width);
  EXPECT_EQ(s.captureFormat.width, s.previewFormat.width);
  // The capture list's choice moves the preview with the lock on ...
  c.ChooseCaptureRow(0);
  EXPECT_EQ(c.PreviewRow(), 0);
  EXPECT_EQ(Format().width / Format().subsample_x, preview[0].width);
  // ... and leaves the camera alone with it off.
  c.ToggleResolutionLock();
  const int pauses = host.pauses;
  c.ChooseCaptureRow(row);
  EXPECT_EQ(c.PreviewRow(), 0);
  EXPECT_EQ(c.CaptureRow(), row);
  EXPECT_EQ(host.pauses, pauses);
  EXPECT_EQ(Format().width / Format().subsample_x, preview[0].width);
  EXPECT_TRUE(listener.messages.empty());
}

// A saved settings file brings the console and the camera back when it is loaded; a file that cannot
// be loaded changes nothing (or, asked for, gives the built-in defaults); a correction whose gains
// cannot be kept beside the file is reported.
TEST_F(ConsoleSequences, ASavedSettingsFileBringsTheConsoleAndTheCameraBack) {
  CConsoleController& c = Start("colour5m");
  CurrentSettingsRecord& s = CurrentSettings();
  const std::string path = (kp::test::TempRoot() / "console_sequences.ptw").string();
  s.lightFrequency = 0;
  s.exposure = 123.0f;
  s.horizontalMirror = 1;
  s.verticalFlip = 0;
  c.SetResolutionLock(false);
  c.SetRecentSettingsName("before.ptw");
  ASSERT_TRUE(c.SaveSettingsFile(path));
  EXPECT_EQ(host.placesKept, 1);
  EXPECT_EQ(host.toolsTaken, 1);

  s.exposure = 40.0f;
  s.horizontalMirror = 0;
  s.verticalFlip = 1;
  c.SetResolutionLock(true);
  c.SetRecentSettingsName("");
  ASSERT_TRUE(c.ApplySettingsFile(path, false));
  EXPECT_EQ(host.given, std::vector<bool>{false});
  EXPECT_FLOAT_EQ(s.exposure, 123.0f);
  EXPECT_NEAR(s.exposureControl->GetExposure(), 123.0f, 1.5f);
  EXPECT_EQ(s.horizontalMirror, 1);
  EXPECT_EQ(s.verticalFlip, 0);
  float flip = -1;
  uint32_t flags = 0;
  ASSERT_TRUE(korcam_get_property(s.camera, KORCAM_PROP_FLIP, &flip, &flags));
  EXPECT_FLOAT_EQ(flip, 1.0f);  // 1 x mirror + 2 x flip
  EXPECT_FALSE(c.ResolutionLock());
  EXPECT_EQ(c.RecentSettingsName(), "before.ptw");
  EXPECT_EQ(host.pauses, host.resumes);

  s.exposure = 50.0f;
  EXPECT_FALSE(c.ApplySettingsFile(path + ".missing", false));
  EXPECT_FLOAT_EQ(s.exposure, 50.0f);
  EXPECT_EQ(host.given.size(), 1u);
  EXPECT_FALSE(c.ApplySettingsFile(path + ".missing", true));
  EXPECT_EQ(host.given, (std::vector<bool>{false, true}));
  EXPECT_TRUE(listener.messages.empty());

  engines.correcting = true;
  host.flat.table = true;
  host.flat.saves = false;
  EXPECT_TRUE(c.SaveSettingsFile(path));
  EXPECT_EQ(listener.messages, std::vector<std::string>{"Could not save Flat Field Correction image When exists."});
  EXPECT_EQ(host.log.back(), "save " + c.FlatFieldPath());

  c.SettingsFileLoaded(path, "console_sequences.ptw");
  EXPECT_EQ(c.SettingsFile(), path);
  EXPECT_EQ(c.RecentSettingsName(), "console_sequences.ptw");
  c.SettingsFileSaved(path + ".other", false);
  EXPECT_EQ(c.SettingsFile(), path);
  EXPECT_EQ(c.RecentSettingsName(), path + ".other");
  c.SettingsFileSaved(path + ".as", true);
  EXPECT_EQ(c.SettingsFile(), path + ".as");
  std::filesystem::remove(path);
  std::filesystem::remove(path + ".as");
}

// Initialisation takes the stream's format as the preview's (and as the capture's while none is
// stored), and a stored window larger than the sensor is cut to it before it is sent.
TEST_F(ConsoleSequences, InitialisationTakesTheStreamsFormatAndCutsAWindowToTheSensor) {
  CConsoleController& c = Start("colour5m");
  CurrentSettingsRecord& s = CurrentSettings();
  const KORCAM_FRAME_FORMAT streamed = Format();
  s.previewFormat = FormatSetting{};
  s.captureFormat = FormatSetting{};
  s.streamPixelFormat = 1;
  c.TakeCameraFormat();
  EXPECT_EQ(s.previewFormat.width, streamed.width / streamed.subsample_x);
  EXPECT_EQ(s.previewFormat.height, streamed.height / streamed.subsample_y);
  EXPECT_EQ(s.captureFormat.width, s.previewFormat.width);
  EXPECT_EQ(s.streamPixelFormat, 0);
  EXPECT_EQ(s.cameraModelId, 453);

  c.FillResolutionLists();
  s.previewFormat = FormatSetting{3000, 2000, 0, 0, 1, 1, 0, 0};
  c.SendPreviewFormat();
  EXPECT_EQ(s.previewFormat.width, 2592);  // the 5 MP sensor
  EXPECT_EQ(s.previewFormat.height, 1944);
  EXPECT_EQ(Format().width, 2592);
  EXPECT_EQ(Format().height, 1944);
  EXPECT_TRUE(listener.messages.empty());

  // The halved-height quirk: 3 x 6 rows of one group of models, 4 x 8 rows of another.
  const struct {
    int32_t model;
    uint16_t factorX, factorY;
    int32_t halved;
  } cases[] = {{411, 3, 6, 1}, {411, 4, 8, 0}, {448, 4, 8, 1}, {424, 4, 8, 1}, {448, 3, 6, 0}, {453, 3, 6, 0}};
  for (const auto& k : cases) {
    s.cameraModelId = k.model;
    s.previewFormat.factorX = k.factorX;
    s.previewFormat.factorY = k.factorY;
    s.halvedHeight = 0;
    c.NoteHalvedHeight();
    EXPECT_EQ(s.halvedHeight, k.halved) << k.model << " " << k.factorX << "x" << k.factorY;
  }
}

// Camera Reset: nothing without OK; with it the engines are paused while the camera is reset, the
// "_default" settings file and the window's initialisation come after the camera's defaults, the
// movie window takes the settings, the stored flip is written before the engines resume, and the
// preview row is chosen again last.
TEST_F(ConsoleSequences, CameraResetRunsItsStepsInOrderAfterItsQuestion) {
  CConsoleController& c = Start("colour5m");
  CurrentSettingsRecord& s = CurrentSettings();
  c.FillResolutionLists();
  const std::string question = "ask This will reset the camera.  OK to continue?";
  float mn = 0, mx = 0, gainDefault = 0, value = 0;
  uint32_t flags = 0;
  ASSERT_TRUE(korcam_property_range(s.camera, KORCAM_PROP_GAIN, &mn, &mx, &gainDefault, &flags));
  ASSERT_TRUE(korcam_set_property(s.camera, KORCAM_PROP_GAIN, mx, 0));

  host.yes = false;
  host.log.clear();
  ASSERT_TRUE(c.Execute(res::ID_CAMERA_RESET));
  EXPECT_EQ(host.log, std::vector<std::string>{question});
  ASSERT_TRUE(korcam_get_property(s.camera, KORCAM_PROP_GAIN, &value, &flags));
  EXPECT_FLOAT_EQ(value, mx);

  host.yes = true;
  host.log.clear();
  s.horizontalMirror = 1;
  s.verticalFlip = 1;
  // What the camera holds when each window step begins.
  std::vector<float> gainAt, flipAt;
  host.onStep = [&](const std::string&) {
    float v = -1;
    uint32_t f = 0;
    korcam_get_property(s.camera, KORCAM_PROP_GAIN, &v, &f);
    gainAt.push_back(v);
    korcam_get_property(s.camera, KORCAM_PROP_FLIP, &v, &f);
    flipAt.push_back(v);
  };
  c.Execute(res::ID_CAMERA_RESET);
  host.onStep = nullptr;
  const std::vector<std::string> folded = FoldInitialisation(host.log);
  ASSERT_GE(folded.size(), 6u);
  EXPECT_EQ(
      std::vector<std::string>(folded.begin(), folded.begin() + 6),
      (std::vector<std::string>{question, "pause", "default settings", "initialise", "movie settings", "resume"}));
  // The preview row chosen again after the reset runs between paused engines of its own.
  EXPECT_EQ(std::vector<std::string>(folded.begin() + 6, folded.end()), (std::vector<std::string>{"pause", "resume"}));
  // The gain default (twice the range's on this model) is on the camera before the settings file;
  // flip 3 (mirror and flip) only once the initialisation ran, before the engines resume. (The
  // question is not a step: a step's moment is one place before its place in the log.)
  ASSERT_EQ(gainAt.size(), host.log.size() - 1);
  const size_t movie = std::find(host.log.begin(), host.log.end(), "movie settings") - host.log.begin();
  ASSERT_LT(movie + 1, host.log.size());
  EXPECT_EQ(host.log[movie + 1], "resume");
  EXPECT_FLOAT_EQ(gainAt[1], 2.0f * gainDefault);
  EXPECT_NE(flipAt[movie - 1], 3.0f);
  EXPECT_FLOAT_EQ(flipAt[movie], 3.0f);
  EXPECT_TRUE(listener.messages.empty());
}

// The flat-field commands: what the engine is asked and what is said, command by command.
TEST_F(ConsoleSequences, FlatFieldCommandsAskTheEngineAndReportItsFailures) {
  CConsoleController& c = Start("small");
  CurrentSettingsRecord& s = CurrentSettings();
  const std::string filter = "Flat Field Correction file (*.ffc)";
  const struct {
    const char* what;
    int command;
    bool table, calibrates, loads, saves;
    std::string chosen;
    std::vector<std::string> log, messages;
  } cases[] = {
      {"generate",
       res::ID_FFC_GENERATE,
       false,
       true,
       true,
       true,
       "",
       {"calibrate", "zoom again"},
       {"Remove sample from the field of view and then press OK."}},
      {"generate fails",
       res::ID_FFC_GENERATE,
       false,
       false,
       true,
       true,
       "",
       {"calibrate", "zoom again"},
       {"Remove sample from the field of view and then press OK.", "Unable to set flat field frame."}},
      {"load cancelled", res::ID_FFC_LOAD, false, true, true, true, "", {"choose to open " + filter}, {}},
      {"load", res::ID_FFC_LOAD, false, true, true, true, "a.ffc", {"choose to open " + filter, "load a.ffc"}, {}},
      {"load refused",
       res::ID_FFC_LOAD,
       true,
       true,
       false,
       true,
       "a.ffc",
       {"choose to open " + filter, "load a.ffc"},
       {"Could not load Flat Field Correction image."}},
      {"save cancelled", res::ID_FFC_SAVE, true, true, true, true, "", {"choose to save " + filter}, {}},
      {"save", res::ID_FFC_SAVE, true, true, true, true, "b.ffc", {"choose to save " + filter, "save b.ffc"}, {}},
      {"save without a table",
       res::ID_FFC_SAVE,
       false,
       true,
       true,
       true,
       "b.ffc",
       {"choose to save " + filter, "save b.ffc"},
       {}},
      {"save not created",
       res::ID_FFC_SAVE,
       true,
       true,
       true,
       false,
       "b.ffc",
       {"choose to save " + filter, "save b.ffc"},
       {"Could not save Flat Field Correction image."}},
  };
  for (const auto& k : cases) {
    host.log.clear();
    listener.messages.clear();
    host.flat.table = k.table;
    host.flat.calibrates = k.calibrates;
    host.flat.loads = k.loads;
    host.flat.saves = k.saves;
    host.chosen = k.chosen;
    ASSERT_TRUE(c.Execute(k.command)) << k.what;
    EXPECT_EQ(host.log, k.log) << k.what;
    EXPECT_EQ(listener.messages, k.messages) << k.what;
  }
  // A binned preview (factor 2 with the binning bit) refuses generation before anything is asked;
  // the same factor sub-sampling is allowed.
  s.previewFormat.factorX = 2;
  s.previewFormat.flagX = 1;
  host.log.clear();
  listener.messages.clear();
  c.Execute(res::ID_FFC_GENERATE);
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(listener.messages,
            std::vector<std::string>{"It is not possible to generate the flat field frame while in binning mode."});
  s.previewFormat.flagX = 0;
  host.log.clear();
  c.Execute(res::ID_FFC_GENERATE);
  EXPECT_EQ(host.log, (std::vector<std::string>{"calibrate", "zoom again"}));
}

// Enable Correction switches by the engine's state; model 424 asks first whether the live preview is
// corrected too (Yes) or only the stills (No); other models never ask and correct both.
TEST_F(ConsoleSequences, EnableCorrectionAsksOnlyOnTheModelThatCorrectsStillsAlone) {
  CConsoleController& c = Start("small");
  CurrentSettingsRecord& s = CurrentSettings();
  const std::string question =
      "ask Would you like to apply Flat Field Correction to both live preview and captured images? \nPlease click "
      "Yes for both, No for Captured Images Only.";
  const struct {
    int32_t model;
    bool yes;
    std::vector<std::string> log;
  } cases[] = {{424, true, {question, "start 1"}}, {424, false, {question, "start 0"}}, {9000, false, {"start 1"}}};
  for (const auto& k : cases) {
    s.cameraModelId = k.model;
    c.InitFlatFieldConfirmed();
    host.flat.table = true;
    host.yes = k.yes;
    host.log.clear();
    c.Execute(res::ID_FFC_ENABLE);
    EXPECT_EQ(host.log, k.log) << k.model << k.yes;
    // The engine runs now: the same command stops it without a question.
    engines.correcting = host.flat.IsStarted();
    ASSERT_TRUE(engines.correcting);
    host.log.clear();
    c.Execute(res::ID_FFC_ENABLE);
    EXPECT_EQ(host.log, std::vector<std::string>{"stop"});
    engines.correcting = false;
  }
}

// At camera start the kept gains "<folder><model>.ffc" are loaded when the engine has none; a
// missing file is reported only while correction is stored on; stored correction starts.
TEST_F(ConsoleSequences, TheKeptGainsAreLoadedAtStartAndStoredCorrectionStarts) {
  CConsoleController& c = Start("small");
  const std::string folder = (kp::test::TempRoot() / "console_ffc_").string();
  c.SetFlatFieldFolder(folder);
  const std::string kept = folder + "9000.ffc";
  EXPECT_EQ(c.FlatFieldPath(), kept);
  std::filesystem::remove(kept);
  CCameraSettings& m = SettingsModel();

  m.flatFieldEnabled = 0;
  c.InitFlatField();
  EXPECT_TRUE(host.log.empty());
  EXPECT_TRUE(listener.messages.empty());

  m.flatFieldEnabled = 1;
  c.InitFlatField();
  EXPECT_EQ(listener.messages,
            std::vector<std::string>{
                "Could not load last Flat Field Correction image. Flat Field Correction will be disabled."});
  EXPECT_EQ(host.log, std::vector<std::string>{"start 1"});  // refused without a table: nothing runs

  { std::ofstream(kept) << "x"; }
  host.log.clear();
  listener.messages.clear();
  c.InitFlatField();
  EXPECT_EQ(host.log, (std::vector<std::string>{"load " + kept, "start 1"}));
  EXPECT_TRUE(host.flat.IsStarted());
  EXPECT_TRUE(listener.messages.empty());
  std::filesystem::remove(kept);
  m.flatFieldEnabled = 0;
}

// Record refuses 16-bit output; otherwise a recording starts between paused engines with 8-bit
// samples and the next Record stops it; a failed Play is reported.
TEST_F(ConsoleSequences, RecordAndPlayDriveTheRecordingWindow) {
  CConsoleController& c = Start("small");
  CurrentSettingsRecord& s = CurrentSettings();
  s.sixteenBitOutput = 1;
  c.Record();
  EXPECT_EQ(listener.messages, std::vector<std::string>{"Cannot capture video when 16-bit mode is enabled."});
  EXPECT_TRUE(host.log.empty());
  s.sixteenBitOutput = 0;
  listener.messages.clear();
  c.Record();
  EXPECT_EQ(host.log, (std::vector<std::string>{"8-bit", "pause", "record", "resume"}));
  EXPECT_TRUE(host.recorder.Recording());
  host.log.clear();
  c.Record();
  EXPECT_EQ(host.log, (std::vector<std::string>{"8-bit", "stop recording"}));
  EXPECT_FALSE(host.recorder.Recording());
  host.log.clear();
  host.recorder.plays = false;
  c.Play();
  EXPECT_EQ(host.log, std::vector<std::string>{"play"});
  EXPECT_EQ(listener.messages, std::vector<std::string>{"Could not play file."});
}

// Cooling Settings with cooling off wakes the sensor towards 20 degrees, waits one second and shows
// the temperature read in the program's caption.
TEST_F(ConsoleSequences, CoolingSettingsShowsTheTemperatureAfterASecond) {
  CConsoleController& c = Start("cool1m");
  c.SetApplicationTitle("Console");
  std::vector<int> waits;
  c.wait = [&](int ms) { waits.push_back(ms); };
  CurrentSettings().coolingOn = 0;
  ASSERT_TRUE(c.Execute(res::ID_COOLING_SETTINGS));
  EXPECT_EQ(waits, std::vector<int>{1000});
  ASSERT_EQ(listener.messages.size(), 1u);
  EXPECT_EQ(listener.messages[0].rfind("Current Temperature: ", 0), 0u) << listener.messages[0];
  EXPECT_EQ(listener.captions, std::vector<std::string>{"Console"});
}

// The came-from-file flag: Save Image As sets it only when the still was written; Open Image holds
// it at 1 while the file is opened (the viewer then asks nothing) and a cancelled open keeps the old.
TEST_F(ConsoleSequences, TheShownStillCountsAsFromAFileOnlyOnceWrittenOrOpened) {
  CConsoleController& c = Start("small");
  LastStill& still = CurrentSettings().still;
  still.cameFromFile = 0;
  c.StillSavedAs(false);
  EXPECT_EQ(still.cameFromFile, 0);
  c.StillSavedAs(true);
  EXPECT_EQ(still.cameFromFile, 1);
  int seen = -1;
  host.onStep = [&](const std::string& step) {
    if (step == "open") seen = still.cameFromFile;
  };
  for (const bool opens : {false, true}) {
    still.cameFromFile = 0;
    seen = -1;
    host.opens = opens;
    EXPECT_EQ(c.OpenImage(), opens);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(still.cameFromFile, opens ? 1 : 0);
  }
  host.onStep = nullptr;
}

// Open Image from the main menu: the viewer is made once, hidden, with a client area of the capture
// size up to 800 x 600 (a capture size of 0 taken as 1024 wide and 1280 high); it is shown only when
// a picture was opened; a viewer that cannot be made is reported and nothing is opened.
TEST_F(ConsoleSequences, OpenImageMakesTheViewerAtTheCaptureSizeUpToEightHundredBySixHundred) {
  CConsoleController& c = Start("small");
  CurrentSettingsRecord& s = CurrentSettings();
  const struct {
    int32_t width, height;
    std::string made;
    int32_t widthAfter, heightAfter;
  } cases[] = {{0, 0, "800 x 600", 1024, 1280},
               {0, 500, "800 x 500", 1024, 500},
               {640, 480, "640 x 480", 640, 480},
               {3000, 700, "800 x 600", 3000, 700},
               {320, 2000, "320 x 600", 320, 2000}};
  for (const auto& k : cases) {
    s.snapshotViewer = nullptr;
    s.captureFormat.width = k.width;
    s.captureFormat.height = k.height;
    host.log.clear();
    EXPECT_TRUE(c.OpenImage()) << k.made;
    EXPECT_EQ(host.log, (std::vector<std::string>{"make viewer " + k.made, "open", "show viewer"}));
    EXPECT_EQ(s.captureFormat.width, k.widthAfter);
    EXPECT_EQ(s.captureFormat.height, k.heightAfter);
  }
  // The viewer is there: it is reused; a cancelled open leaves it hidden.
  host.opens = false;
  host.log.clear();
  EXPECT_FALSE(c.OpenImage());
  EXPECT_EQ(host.log, std::vector<std::string>{"open"});
  host.opens = true;
  host.log.clear();
  EXPECT_TRUE(c.OpenImage());
  EXPECT_EQ(host.log, (std::vector<std::string>{"open", "show viewer"}));
  EXPECT_TRUE(listener.messages.empty());

  s.snapshotViewer = nullptr;
  host.viewerMade = false;
  s.captureFormat.width = 640;
  s.captureFormat.height = 480;
  host.log.clear();
  EXPECT_FALSE(c.OpenImage());
  EXPECT_EQ(host.log, std::vector<std::string>{"make viewer 640 x 480"});
  EXPECT_EQ(listener.messages, std::vector<std::string>{"Failed to create Image View window."});
}

// The saver's questions answered from a list; its messages kept.
struct SaveAsAnswers : ISaverUi {
  void Message(const std::string& text, const std::string&) override { messages.push_back(text); }
  bool AskSavePath(const std::string&, bool, bool, std::string* path) override {
    ++asked;
    if (answer.empty()) return false;
    *path = answer;
    return true;
  }
  std::string answer;
  int asked = 0;
  std::vector<std::string> messages;
};

// Width, height and bits a pixel of a BMP file's header (0 when it has none).
struct BmpFacts {
  int32_t width = 0, height = 0, bits = 0;
};
BmpFacts ReadBmpFacts(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char h[30] = {};
  BmpFacts f;
  if (!in.read(reinterpret_cast<char*>(h), sizeof h) || h[0] != 'B' || h[1] != 'M') return f;
  auto le32 = [&](int at) { return static_cast<int32_t>(h[at] | h[at + 1] << 8 | h[at + 2] << 16 | h[at + 3] << 24); };
  f.width = le32(18);
  f.height = std::abs(le32(22));
  f.bits = h[28] | h[29] << 8;
  return f;
}

// Samples a pixel of a little-endian TIFF file's first image (tag 277; 1 when the tag is missing),
// 0 when it is no such file.
int TiffSamplesPerPixel(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u16 = [&](size_t at) { return at + 2 <= b.size() ? b[at] | b[at + 1] << 8 : -1; };
  auto u32 = [&](size_t at) {
    return at + 4 <= b.size() ? static_cast<size_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | size_t{b[at + 3]} << 24
                              : size_t{0};
  };
  if (b.size() < 8 || b[0] != 'I' || b[1] != 'I' || u16(2) != 42) return 0;
  const size_t ifd = u32(4);
  const int entries = u16(ifd);
  for (int i = 0; i < entries; ++i) {
    const size_t e = ifd + 2 + 12 * static_cast<size_t>(i);
    if (u16(e) == 277) return u16(e + 8);
  }
  return entries < 0 ? 0 : 1;
}

// Save Image As: refused before any capture; then the last still goes to the saver as it was taken
// (the test sensor's 320 x 240 at 24 bits; the 48-bit image of a 16-bit still, which BMP refuses;
// the grey camera frame when the colour format is 0); a written file makes the still count as from
// a file and is named; a cancelled question writes nothing and keeps the flag.
TEST_F(ConsoleSequences, SaveImageAsHandsTheLastStillToTheSaverAsItWasTaken) {
  CConsoleController& c = Start("small");
  CurrentSettingsRecord& s = CurrentSettings();
  SaveAsAnswers answers;
  CImageSaver saver(&answers);
  host.saver = &saver;
  const std::filesystem::path folder = kp::test::TempRoot() / "console_save_as";
  std::filesystem::create_directories(folder);

  EXPECT_EQ(c.SaveImageAs(), "");
  EXPECT_EQ(listener.messages, std::vector<std::string>{"There is no captured image to save."});
  EXPECT_EQ(answers.asked, 0);
  listener.messages.clear();

  ASSERT_TRUE(c.CaptureImage());
  EXPECT_EQ(c.SaveImageAs(), "");  // cancelled
  EXPECT_EQ(answers.asked, 1);
  EXPECT_EQ(s.still.cameFromFile, 0);

  answers.answer = (folder / "still.bmp").string();
  EXPECT_EQ(c.SaveImageAs(), answers.answer);
  EXPECT_EQ(s.still.cameFromFile, 1);
  const BmpFacts bmp = ReadBmpFacts(answers.answer);
  EXPECT_EQ(bmp.width, 320);
  EXPECT_EQ(bmp.height, 240);
  EXPECT_EQ(bmp.bits, 24);

  // The colour format 0 saves the camera's grey frame: one sample a pixel, not three.
  s.colourFormat = 0.0f;
  answers.answer = (folder / "grey.tif").string();
  EXPECT_EQ(c.SaveImageAs(), answers.answer);
  EXPECT_EQ(TiffSamplesPerPixel(answers.answer), 1);
  s.colourFormat = 1.0f;
  answers.answer = (folder / "colour.tif").string();
  EXPECT_EQ(c.SaveImageAs(), answers.answer);
  EXPECT_EQ(TiffSamplesPerPixel(answers.answer), 3);

  s.sixteenBitOutput = 1;
  c.ApplySampleWidth();
  ASSERT_TRUE(c.CaptureImage());
  answers.answer = (folder / "deep.bmp").string();
  EXPECT_EQ(c.SaveImageAs(), "");
  EXPECT_FALSE(std::filesystem::exists(answers.answer));
  EXPECT_EQ(s.still.cameFromFile, 0);
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_EQ(answers.messages[0].rfind("Unable to save as BMP or JPEG formats.", 0), 0u) << answers.messages[0];
  answers.answer = (folder / "deep.tif").string();
  EXPECT_EQ(c.SaveImageAs(), answers.answer);
  EXPECT_EQ(TiffSamplesPerPixel(answers.answer), 3);
  EXPECT_TRUE(listener.messages.empty());
}

// A pixel-shift still is saved at its own size, the capture size times the factor index, and not
// as RAW (the saver is told it is a pixel-shift still).
TEST_F(ConsoleSequences, SaveImageAsSavesAPixelShiftStillAtTheFactorIndexSize) {
  CConsoleController& c = Start("shift1m");
  CurrentSettingsRecord& s = CurrentSettings();
  SaveAsAnswers answers;
  CImageSaver saver(&answers);
  host.saver = &saver;
  const std::filesystem::path folder = kp::test::TempRoot() / "console_save_shift";
  std::filesystem::create_directories(folder);
  ASSERT_NO_FATAL_FAILURE(StreamSmallPreview());
  s.pixelShiftIndex = 3;
  ASSERT_TRUE(c.CaptureImage()) << (listener.messages.empty() ? "" : listener.messages.back());
  answers.answer = (folder / "shift.bmp").string();
  EXPECT_EQ(c.SaveImageAs(), answers.answer);
  const BmpFacts bmp = ReadBmpFacts(answers.answer);
  EXPECT_EQ(bmp.width, 480);
  EXPECT_EQ(bmp.height, 360);
  answers.answer = (folder / "shift.raw").string();
  EXPECT_EQ(c.SaveImageAs(), "");
  EXPECT_FALSE(std::filesystem::exists(answers.answer));
  EXPECT_EQ(answers.messages, std::vector<std::string>{"A jitterex image cannot be saved in the RAW format."});
}

// Demo mode: the camera's controls (Play, Record, the exposure, capture-exposure and gain sliders,
// Lock and Alt. Exp) are disabled; with a camera none.
TEST_F(ConsoleSequences, DemoModeDisablesTheControlsThatNeedACamera) {
  CConsoleController& c = Start("small");
  EXPECT_TRUE(c.DisabledControls().empty());
  CurrentSettingsRecord& s = CurrentSettings();
  s.cameraPresent = 0;
  std::vector<int> off = c.DisabledControls();
  std::sort(off.begin(), off.end());
  EXPECT_EQ(off, (std::vector<int>{1024, 1027, 1040, 1069, 1070, 1079, 1097}));
  s.cameraPresent = 1;
}

// The settings-file commands: the file offered is the current one, else the most recent name, else
// the program's own; Save As into a missing folder asks before creating it; Save asks before
// overwriting and says when it saved; Load takes only a file it could apply as the current one.
TEST_F(ConsoleSequences, SettingsFileCommandsOfferAskAndTakeTheirFiles) {
  CConsoleController& c = Start("small");
  CurrentSettingsRecord& s = CurrentSettings();
  const std::filesystem::path folder = kp::test::TempRoot() / "console_settings_cmds";
  std::filesystem::remove_all(folder);
  c.SetSettingsFileOffer("/opt/console/Settings.ptw", "Settings (*.ptw)");
  c.SetSettingsFile("");
  c.SetRecentSettingsName("");
  EXPECT_EQ(c.SettingsFileProposal(), "/opt/console/Settings.ptw");
  c.SetRecentSettingsName("recent.ptw");
  EXPECT_EQ(c.SettingsFileProposal(), "recent.ptw");

  // Save Settings without a file of its own does nothing.
  ASSERT_TRUE(c.Execute(res::ID_FILE_SAVE));
  EXPECT_TRUE(host.log.empty());

  const std::string file = (folder / "new" / "a.ptw").string();
  host.chosen = file;
  host.yes = false;
  c.Execute(res::ID_SAVE_SETTINGS_AS);
  EXPECT_EQ(host.proposals, std::vector<std::string>{"recent.ptw"});
  EXPECT_EQ(host.log, (std::vector<std::string>{"choose to save Settings (*.ptw)",
                                                "ask Invalid Filename. Do you want to create the directory:\n" +
                                                    (folder / "new").string() + "/\nFilename: a.ptw"}));
  EXPECT_FALSE(std::filesystem::exists(folder / "new"));
  EXPECT_EQ(c.SettingsFile(), "");

  // Yes creates the one missing folder; a deeper missing path fails and says so.
  std::filesystem::create_directories(folder);
  host.yes = true;
  c.Execute(res::ID_SAVE_SETTINGS_AS);
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(c.SettingsFile(), file);
  EXPECT_EQ(listener.changes.back(), IConsoleListener::Change::kSettingsFile);
  host.chosen = (folder / "x" / "y" / "b.ptw").string();
  c.Execute(res::ID_SAVE_SETTINGS_AS);
  EXPECT_EQ(listener.messages, std::vector<std::string>{"Create Directory Failed."});
  EXPECT_EQ(c.SettingsFile(), file);

  // Save Settings now offers the file: it asks first and writes only after Yes.
  listener.messages.clear();
  host.log.clear();
  host.yes = false;
  std::filesystem::remove(file);
  c.Execute(res::ID_FILE_SAVE);
  EXPECT_EQ(host.log, std::vector<std::string>{"ask Are you sure you want to overwrite the settings?"});
  EXPECT_FALSE(std::filesystem::exists(file));
  host.yes = true;
  c.Execute(res::ID_FILE_SAVE);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(listener.messages, std::vector<std::string>{"Settings saved."});

  // Load: the chosen file applied, the window initialised again, the stream restarted and the
  // engines resumed; a file that cannot be applied does not become the current one.
  s.gamma = 0.5f;
  host.log.clear();
  host.proposals.clear();
  listener.messages.clear();
  c.SetSettingsFile("");
  host.chosen = file;
  c.Execute(res::ID_LOAD_SETTINGS);
  EXPECT_EQ(host.proposals, std::vector<std::string>{file});  // the most recent name: the saved path
  EXPECT_EQ(std::vector<std::string>(host.log.begin(), host.log.begin() + 1),
            std::vector<std::string>{"choose to open Settings (*.ptw)"});
  EXPECT_EQ(host.log.back(), "resume");
  const std::vector<std::string> folded = FoldInitialisation(host.log);
  EXPECT_NE(std::find(folded.begin(), folded.end(), "initialise"), folded.end());
  EXPECT_EQ(c.SettingsFile(), file);
  EXPECT_EQ(c.RecentSettingsName(), "a.ptw");
  EXPECT_NE(s.gamma, 0.5f);
  c.SetSettingsFile("");
  host.chosen = (folder / "missing.ptw").string();
  c.Execute(res::ID_LOAD_SETTINGS);
  EXPECT_EQ(c.SettingsFile(), "");
  std::filesystem::remove_all(folder);
}

// Start-up: with a camera the tool windows are made, then the colour format is read, then the
// model's last settings file is applied (its built-in defaults when it cannot be); the icons, the
// camera's initialisation and the window's place follow. In demo mode only the last three run.
TEST_F(ConsoleSequences, StartUpReadsTheColourFormatBeforeTheLastSettingsFile) {
  CConsoleController& c = Start("colour5m");
  CurrentSettingsRecord& s = CurrentSettings();
  c.SetSettingsFolder("/settings/Last");
  const std::string file = "/settings/Last" + std::to_string(s.cameraModelId) + ".ptw";
  s.colourFormat = 0;
  float colourAtApply = -1;
  host.onStep = [&](const std::string& step) {
    if (step.rfind("apply", 0) == 0) colourAtApply = s.colourFormat;
  };
  host.log.clear();
  c.StartUp();
  host.onStep = nullptr;
  EXPECT_EQ(FoldInitialisation(host.log), (std::vector<std::string>{"tool windows", "apply " + file + " or defaults",
                                                                    "icons", "initialise", "place window"}));
  float colour = 0;
  uint32_t flags = 0;
  ASSERT_TRUE(korcam_get_property(s.camera, KORCAM_PROP_COLOUR, &colour, &flags));
  ASSERT_NE(colour, 0.0f);
  EXPECT_EQ(colourAtApply, colour);

  host.log.clear();
  c.LoadDefaultSettings();
  EXPECT_EQ(host.log, std::vector<std::string>{"apply /settings/Last_default.ptw or defaults"});

  s.cameraPresent = 0;
  host.log.clear();
  c.StartUp();
  EXPECT_EQ(FoldInitialisation(host.log), (std::vector<std::string>{"icons", "initialise", "place window"}));
}

// Camera initialisation with a camera: the title and toolbar on the first run only; About names the
// product; the format, exposure and gain between paused engines, "AEC" offered and checked as the
// settings keep automatic exposure (whose target then shows), the preview started before the engines
// resume; then the layout, the zoom, the preview's place, the top-most dialog above the preview, the
// tool windows, the auto-saving window, the command states, and the preset export removed.
TEST_F(ConsoleSequences, InitialisationRunsTheWindowStepsInOrderAndKeepsTheSettingsRules) {
  CConsoleController& c = Start("colour5m");
  CurrentSettingsRecord& s = CurrentSettings();
  c.SetProductTitle("Capture Console");
  const std::string about = "32789 reads About Capture Console...";
  auto run = [&](bool firstRun, int autoExposure, int keepOnTop, const char* place) {
    std::vector<std::string> steps;
    if (firstRun) steps.push_back("title with camera");
    steps.insert(steps.end(), {about, "pause", "gain controls", "enable 1002",
                               autoExposure ? "check 1002" : "uncheck 1002", "start preview", "resume", "lay out",
                               "zoom 50", place, keepOnTop ? "top-most" : "not top-most", "tool window settings",
                               "tool windows reattached", "auto-save window", "command states", "remove 32862"});
    return steps;
  };
  auto aeTargetShown = [&] {
    return std::any_of(host.placed.begin(), host.placed.end(),
                       [](const auto& p) { return p.first == ExposureSlider::kAeTarget; });
  };
  const struct {
    int autoExposure, keepOnTop;
    int32_t x, y, width, height;
    const char* place;
  } cases[] = {
      {0, 0, 40, 50, 300, 200, "preview at 40,50 300 x 200"},
      {1, 1, 0, 0, 0, 0, "preview beside the dialog"},
      {0, 1, 40, 50, 0, 0, "preview where made"},
      {1, 0, 0, 0, 300, 0, "preview beside the dialog"},
  };
  bool firstRun = true;
  for (const auto& k : cases) {
    s.autoExposure = k.autoExposure;
    s.keepOnTop = k.keepOnTop;
    s.previewZoom = 0.5f;
    s.previewX = k.x;
    s.previewY = k.y;
    s.previewWidth = k.width;
    s.previewHeight = k.height;
    host.log.clear();
    host.placed.clear();
    c.InitCamera();
    EXPECT_EQ(host.log, run(firstRun, k.autoExposure, k.keepOnTop, k.place)) << k.place;
    EXPECT_EQ(aeTargetShown(), k.autoExposure != 0) << k.place;
    EXPECT_EQ(s.autoExposure, k.autoExposure);
    EXPECT_GT(korcam_stream_state(s.camera, 0), 0);
    firstRun = false;
  }
  EXPECT_TRUE(listener.messages.empty());
}

// The tool engines' stored states come after the tool windows' own: the histogram, then the flat
// field (its stored correction started), and only then is the preview wired to the windows again.
// Without tool windows none of the engines is touched. The stored cooling goes on once the preview
// streams, before the layout, with or without tool windows.
TEST_F(ConsoleSequences, InitialisationRestoresTheToolEnginesInOrderOnlyWithToolWindows) {
  CConsoleController& c = Start("cool1m");
  CurrentSettingsRecord& s = CurrentSettings();
  SettingsModel().flatFieldEnabled = 1;
  host.flat.table = true;
  s.histogramOn = 1;
  c.switchHistogram = [&](bool on) { host.Step(on ? "histogram on" : "histogram off"); };
  for (bool windows : {true, false}) {
    s.coolingOn = 1;
    host.flat.Stop();
    ASSERT_TRUE(korcam_set_property(s.camera, KORCAM_PROP_COOLING, 0.0f, 0));
    host.toolWindows = windows;
    std::vector<std::pair<std::string, bool>> coolingAt;
    host.onStep = [&](const std::string& step) {
      float v = 0;
      uint32_t flags = 0;
      korcam_get_property(s.camera, KORCAM_PROP_COOLING, &v, &flags);
      coolingAt.emplace_back(step, (flags & KORCAM_FLAG_COOLING_ON) != 0);
    };
    host.log.clear();
    c.InitCamera();
    host.onStep = nullptr;
    const auto from = std::find(host.log.begin(), host.log.end(), "tool window settings");
    ASSERT_NE(from, host.log.end());
    const auto to = std::find(from, host.log.end(), "auto-save window");
    const std::vector<std::string> tail(from, to);
    const std::vector<std::string> expected =
        windows ? std::vector<std::string>{"tool window settings", "histogram on", "start 1", "tool windows reattached"}
                : std::vector<std::string>{"tool window settings"};
    EXPECT_EQ(tail, expected) << windows;
    // Off while the preview starts; on from the layout on.
    bool laidOut = false;
    for (const auto& [step, cooling] : coolingAt) {
      if (step == "lay out") laidOut = true;
      if (step == "start preview") EXPECT_FALSE(cooling) << step;
      if (laidOut) EXPECT_TRUE(cooling) << step << ' ' << windows;
    }
    EXPECT_TRUE(laidOut);
    EXPECT_EQ(host.flat.IsStarted(), windows);
  }
  SettingsModel().flatFieldEnabled = 0;
}

// Demo mode: only the camera-less steps; the controls that need a camera disabled, the gain text
// "0.0" and both lists at "640 x 480"; the camera is left alone.
TEST_F(ConsoleSequences, InitialisationInDemoModeRunsOnlyTheCameraLessSteps) {
  Start("small");
  CurrentSettingsRecord& s = CurrentSettings();
  CConsoleController demo(s);
  demo.SetHost(&host);
  demo.SetProductTitle("Capture Console");
  s.cameraPresent = 0;
  host.log.clear();
  demo.InitCamera();
  demo.InitCamera();
  const std::vector<std::string> once = {"disable 1070",
                                         "disable 1069",
                                         "disable 1024",
                                         "disable 1027",
                                         "disable 1040",
                                         "disable 1079",
                                         "disable 1097",
                                         "gain 0.0, lists 640 x 480",
                                         "32789 reads About Capture Console...",
                                         "command states",
                                         "remove 32862"};
  std::vector<std::string> expected = {"title"};
  expected.insert(expected.end(), once.begin(), once.end());
  expected.insert(expected.end(), once.begin(), once.end());
  EXPECT_EQ(host.log, expected);
  EXPECT_GT(korcam_stream_state(s.camera, 0), 0);
  s.cameraPresent = 1;
}

// Exit: engines paused; a cooled camera left with cooling off and its stream stopped before the
// preview's place is kept and the last settings file written; the windows closed while the camera
// is still open; then the camera closed and the console's camera objects freed. Only once.
TEST_F(ConsoleSequences, ExitStopsTheCameraAndSavesTheSettingsBeforeClosingIt) {
  CConsoleController& c = Start("cool1m");
  CurrentSettingsRecord& s = CurrentSettings();
  c.SetSettingsFolder("/settings/Last");
  c.FillResolutionLists();
  ASSERT_NE(s.modeTable, nullptr);
  ASSERT_TRUE(korcam_set_property(s.camera, KORCAM_PROP_COOLING, -10.0f, KORCAM_FLAG_COOLING_ON));
  struct ExitMoment {
    bool cooling, streaming, open;
  };
  std::vector<ExitMoment> at;
  host.onStep = [&](const std::string&) {
    float v = 0;
    uint32_t flags = 0;
    korcam_get_property(s.camera, KORCAM_PROP_COOLING, &v, &flags);
    at.push_back({(flags & KORCAM_FLAG_COOLING_ON) != 0, korcam_stream_state(s.camera, 0) > 0, s.camera != nullptr});
  };
  host.log.clear();
  c.Exit();
  host.onStep = nullptr;
  const std::string file = "/settings/Last" + std::to_string(s.cameraModelId) + ".ptw";
  ASSERT_EQ(host.log, (std::vector<std::string>{"pause", "keep preview", "write " + file, "close windows"}));
  EXPECT_TRUE(at[0].cooling);
  EXPECT_TRUE(at[0].streaming);
  for (size_t i = 1; i < at.size(); ++i) {
    EXPECT_FALSE(at[i].cooling) << host.log[i];
    EXPECT_FALSE(at[i].streaming) << host.log[i];
    EXPECT_TRUE(at[i].open) << host.log[i];
  }
  EXPECT_TRUE(listener.messages.empty());
  EXPECT_EQ(s.camera, nullptr);
  EXPECT_EQ(s.modeTable, nullptr);
  EXPECT_EQ(s.exposureControl, nullptr);
  host.log.clear();
  c.Exit();
  EXPECT_TRUE(host.log.empty());
}

// A stream that cannot be stopped is reported and the settings are still written; in demo mode
// nothing is written.
TEST_F(ConsoleSequences, ExitWritesTheSettingsAfterAFailedStopButNotInDemoMode) {
  {
    CConsoleController& c = Start("small");
    c.SetSettingsFolder("/settings/Last");
    ASSERT_TRUE(korcam_sim::unplug(1));
    host.log.clear();
    c.Exit();
    const std::string file = "/settings/Last" + std::to_string(CurrentSettings().cameraModelId) + ".ptw";
    EXPECT_EQ(host.log, (std::vector<std::string>{"pause", "keep preview", "write " + file, "close windows"}));
    EXPECT_EQ(listener.messages, std::vector<std::string>{"Stop Streaming Failed"});
    EXPECT_EQ(listener.captions, std::vector<std::string>{"Error - Destroy Window"});
  }
  CConsoleController demo(CurrentSettings());
  demo.SetHost(&host);
  CurrentSettings().cameraPresent = 0;
  host.log.clear();
  demo.Exit();
  EXPECT_EQ(host.log, (std::vector<std::string>{"pause", "close windows"}));
}

// A settings file that cannot be loaded, with the defaults asked for, gives the saturation overlay its
// own: nothing highlighted, a red ramp (per byte of the blue-first frames: 50, 50, 255 to 0, 0, 255)
// over the band 239 to 255 in every channel, grey ramp 0, 0 over the grey band 239 to 255.
TEST_F(ConsoleSequences, DefaultSettingsGiveTheSaturationOverlayItsOwnDefaults) {
  CConsoleController& c = Start("colour5m");
  CCameraSettings& m = SettingsModel();
  m.highlightSaturated = m.saturationViewColours = m.saturationDisplayCount = 1;
  for (int k = 0; k < 3; ++k) m.rampStart[k] = m.rampEnd[k] = m.bandLow[k] = m.bandHigh[k] = 7;
  m.monoRampStart = m.monoRampEnd = m.monoBandLow = m.monoBandHigh = 7;
  EXPECT_FALSE(c.ApplySettingsFile((kp::test::TempRoot() / "no_such_settings.ptw").string(), true));
  EXPECT_EQ(host.given, std::vector<bool>{true});
  std::vector<int32_t> shown = {m.highlightSaturated, m.saturationViewColours, m.saturationDisplayCount};
  for (const int32_t* v : {m.rampStart, m.rampEnd, m.bandLow, m.bandHigh}) shown.insert(shown.end(), v, v + 3);
  shown.insert(shown.end(), {m.monoRampStart, m.monoRampEnd, m.monoBandLow, m.monoBandHigh});
  EXPECT_EQ(shown,
            (std::vector<int32_t>{0, 0, 0, 50, 50, 255, 0, 0, 255, 239, 239, 239, 255, 255, 255, 0, 0, 239, 255}));
}

// The still saver takes what a settings file keeps: the still path, the naming state, and automatic
// saving on or off as saved; the built-in defaults switch it off with four digits and no name.
TEST_F(ConsoleSequences, SettingsFilesSwitchAutomaticSavingAsTheyKeepIt) {
  CConsoleController& c = Start("small");
  CurrentSettingsRecord& s = CurrentSettings();
  CImageSaver saver(nullptr);
  host.saver = &saver;
  const std::string path = (kp::test::TempRoot() / "console_saver.ptw").string();
  const std::string folder = (kp::test::TempRoot() / "stills").string() + "/";
  const struct {
    bool on;
    int32_t counter, digits, overwrite;
  } cases[] = {{true, 12, 5, 1}, {false, 3, 2, 0}};
  for (const auto& k : cases) {
    s.stillPath = folder + "*.tif";
    if (k.on)
      saver.EnableAutoSave(folder + "cells.tif", k.counter, k.digits, k.overwrite);
    else {
      saver.Naming().Set(folder + "cells.tif", k.counter, k.digits, k.overwrite);
      saver.DisableAutoSave();
    }
    ASSERT_TRUE(c.SaveSettingsFile(path));
    // Everything the other way round before the file is loaded.
    s.stillPath = "*.bmp";
    if (k.on)
      saver.DisableAutoSave();
    else
      saver.EnableAutoSave("elsewhere.bmp", 99, 9, 1 - k.overwrite);
    ASSERT_TRUE(c.ApplySettingsFile(path, false));
    EXPECT_EQ(saver.AutoSaveOn(), k.on ? 1 : 0) << k.on;
    EXPECT_EQ(saver.lastPath, folder + "*.tif");
    EXPECT_EQ(saver.Naming().Template(), folder + "cells.tif");
    EXPECT_EQ(saver.Naming().Counter(), k.counter);
    EXPECT_EQ(saver.Naming().Digits(), k.digits);
    EXPECT_EQ(saver.Naming().Overwrite(), k.overwrite);
  }
  saver.EnableAutoSave("elsewhere.bmp", 99, 9, 1);
  EXPECT_FALSE(c.ApplySettingsFile(path + ".missing", true));
  EXPECT_EQ(saver.AutoSaveOn(), 0);
  EXPECT_EQ(saver.lastPath, "*.bmp");
  EXPECT_EQ(saver.Naming().Template(), "");
  EXPECT_EQ(saver.Naming().Counter(), 0);
  EXPECT_EQ(saver.Naming().Digits(), 4);
  EXPECT_EQ(saver.Naming().Overwrite(), 0);
  std::filesystem::remove(path);
}

// These commands commit the typed exposure before their work, as a capture would.
TEST_F(ConsoleSequences, CommandsThatReadTheExposureCommitTheFieldsFirst) {
  CConsoleController& c = Start("colour5m");
  CurrentSettings().autoExposure = 0;
  for (int id : {res::ID_PREVIEW_HISTOGRAM, res::ID_WB_GLOBAL, res::ID_AVI_SETTINGS, res::ID_AVI_SETTINGS_BUTTON}) {
    host.commits.clear();
    c.Execute(id);
    EXPECT_EQ(host.commits, (std::vector<bool>{false, true})) << id;
  }
}

// A light frequency that rounds the exposure shows the rounded exposure on its slider and fields:
// 33 ms at 50 Hz is three whole 10 ms periods.
TEST_F(ConsoleSequences, ALightFrequencyShowsTheRoundedExposure) {
  CConsoleController& c = Start("small");
  CurrentSettingsRecord& s = CurrentSettings();
  s.autoExposure = 0;
  s.exposure = 33.0f;
  host.placed.clear();
  host.controlsShown = 0;
  ASSERT_TRUE(c.Execute(res::ID_FREQ_50));
  EXPECT_FLOAT_EQ(s.exposure, 30.0f);
  ASSERT_FALSE(host.placed.empty());
  EXPECT_EQ(host.placed.front(),
            std::make_pair(ExposureSlider::kExposure, c.SliderPosition(ExposureSlider::kExposure)));
  EXPECT_EQ(host.controlsShown, 1);
}

// Preview Histogram switches the live histogram the other way from what the engine does now; at
// initialisation it runs as the settings keep it. The colours: blue background and yellow bars on
// colour frames, black background and grey 230 bars on grey ones.
TEST_F(ConsoleSequences, PreviewHistogramSwitchesTheHistogramTheOtherWay) {
  CConsoleController& c = Start("small");
  std::vector<bool> switched;
  c.switchHistogram = [&](bool on) { switched.push_back(on); };
  engines.histogram = false;
  c.Execute(res::ID_PREVIEW_HISTOGRAM);
  engines.histogram = true;
  c.Execute(res::ID_PREVIEW_HISTOGRAM);
  CurrentSettings().histogramOn = 1;
  c.InitHistogram();
  CurrentSettings().histogramOn = 0;
  c.InitHistogram();
  EXPECT_EQ(switched, (std::vector<bool>{true, false, true, false}));

  const CConsoleController::HistogramColours p = CConsoleController::HistogramPalette();
  EXPECT_EQ(std::vector<int32_t>(p.background, p.background + 3), (std::vector<int32_t>{0, 0, 255}));
  EXPECT_EQ(std::vector<int32_t>(p.bar, p.bar + 3), (std::vector<int32_t>{255, 255, 0}));
  EXPECT_EQ(p.monoBackground, 0);
  EXPECT_EQ(p.monoBar, 230);
}

TEST_F(ConsoleSequences, RecordReadsStopAndPlayIsNotOfferedWhileARecordingRuns) {
  const struct {
    bool recording;
    const char* record;
    bool play;
  } cases[] = {{true, "Stop", false}, {false, "Record", true}};
  for (const auto& k : cases) {
    const CConsoleController::MovieButtons b = CConsoleController::MovieButtonsWhile(k.recording);
    EXPECT_EQ(b.recordText, k.record);
    EXPECT_EQ(b.playEnabled, k.play);
  }
}

// The preset export is named by the camera's serial number; without one it is reported and refused.
TEST_F(ConsoleSequences, ThePresetExportTakesTheCamerasSerialNumber) {
  CConsoleController& c = Start("small:serial=4711");
  EXPECT_EQ(c.PresetSerialNumber(), "4711");
  EXPECT_TRUE(listener.messages.empty());
  korcam_close(CurrentSettings().camera);
  CurrentSettings().camera = nullptr;
  EXPECT_EQ(c.PresetSerialNumber(), "");
  EXPECT_EQ(listener.messages,
            std::vector<std::string>{"Error Exporting Pellix Dadavav Preset:Cannot Get Camera Serial Number"});
  EXPECT_EQ(listener.captions, std::vector<std::string>{""});
}

// "Extended Range" and "Alt. Exp" show the stored switches (the capture has its own exposure when it
// does not follow the preview's); the exposure row is labelled for the AE target with automatic
// exposure.
TEST_F(ConsoleSequences, ExposureSwitchesShowTheStoredChoices) {
  CConsoleController& c = Start("small");
  CurrentSettingsRecord& s = CurrentSettings();
  const struct {
    int extendedRange, follows, autoExposure;
    bool extendedOn, alternateOn;
    const char* label;
  } cases[] = {{0, 1, 0, false, false, "Exposure (ms):"},
               {1, 1, 0, true, false, "Exposure (ms):"},
               {0, 0, 1, false, true, "Brightness Target:"},
               {1, 0, 0, true, true, "Exposure (ms):"},
               {0, 1, 1, false, false, "Brightness Target:"}};
  for (const auto& k : cases) {
    s.extendedRange = k.extendedRange;
    s.captureFollowsPreview = k.follows;
    s.autoExposure = k.autoExposure;
    const ExposureControlsState e = c.ExposureControls();
    EXPECT_EQ(e.extendedRangeOn, k.extendedOn) << k.extendedRange << k.follows;
    EXPECT_EQ(e.alternateOn, k.alternateOn) << k.extendedRange << k.follows;
    EXPECT_EQ(e.exposureLabel, k.label) << k.autoExposure;
  }
}

// Locking the lists again makes the capture row follow the preview row chosen meanwhile.
TEST_F(ConsoleSequences, LockingTheListsAgainMakesTheCaptureFollowThePreview) {
  CConsoleController& c = Start("colour5m");
  CurrentSettingsRecord& s = CurrentSettings();
  c.FillResolutionLists();
  ASSERT_NE(s.modeTable, nullptr);
  const auto& preview = s.modeTable->PreviewRows();
  ASSERT_GE(preview.size(), 2u);
  const int row = static_cast<int>(preview.size()) - 1;
  c.SetResolutionLock(false);
  c.ChoosePreviewRow(row);
  c.ChooseCaptureRow(0);
  ASSERT_NE(s.modeTable->CaptureRows()[0].mode, preview[static_cast<size_t>(row)].mode);
  c.ToggleResolutionLock();
  EXPECT_TRUE(c.ResolutionLock());
  EXPECT_EQ(c.PreviewRow(), row);
  EXPECT_EQ(s.modeTable->CaptureRows()[static_cast<size_t>(c.CaptureRow())].mode,
            preview[static_cast<size_t>(row)].mode);
  EXPECT_EQ(s.captureFormat.width, preview[static_cast<size_t>(row)].width);
}

}  // namespace
}  // namespace kp::capture::test
