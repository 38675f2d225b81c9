// The controller's camera sequences without windows: Capture Image, the exposure controls, the
// sample width and the resolution lists, on simulated cameras, with a host that records what the
// view is asked to do. No Qt, no QApplication.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "capture/model/camera_fixture.h"
#include "capture/model/command_ids.h"
#include "capture/model/console_controller.h"
#include "capture/model/exposure_control.h"
#include "capture/model/exposure_scale.h"
#include "capture/model/mode_table.h"
#include "platform/korcamapi/korcamapi_sim.h"
#include "support/test_env.h"

namespace kp::capture::test {
namespace {

namespace res = kp::capture::res;

struct SequenceListener : IConsoleListener {
  void SettingsChanged(Change) override {}
  void ToolSwitchSet(ToolSwitch, bool) override {}
  void Message(const std::string& text, const std::string&) override { messages.push_back(text); }
  void FrameTick() override {}
  std::vector<std::string> messages;
};

struct SequenceEngines : IEngineStatus {
  bool HistogramOn() const override { return false; }
  bool FlatFieldHasTable() const override { return correcting; }
  bool FlatFieldOn() const override { return correcting; }
  bool correcting = false;
};

// Records the window work asked for; takes run at once, without dialogs.
struct Host : IConsoleHost {
  bool CommitExposure(bool alternate) override {
    commits.push_back(alternate);
    return commitsPass;
  }
  int32_t PauseAllEngines() override { return ++pauses; }
  int32_t ResumeAllEngines() override { return ++resumes; }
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
  CImageSaver* ImageSaver() override { return nullptr; }
  void ShowResolutionRows() override { ++rowsShown; }
  int32_t StartPreview() override {
    return korcam_stream_control(CurrentSettings().camera, KORCAM_STREAM_START, nullptr);
  }
  void ShowSampleWidth(bool) override {}
  void ShowExposureControls() override { ++controlsShown; }
  void PlaceSlider(ExposureSlider which, int32_t position) override { placed.emplace_back(which, position); }
  void ShowExposureValue(ExposureSlider, float) override {}
  float PreviewZoom() override { return 1.0f; }
  void GiveBackPreviewZoom(float, bool) override {}
  void GiveWindowSettings(bool defaults) override { given.push_back(defaults); }
  bool AskYesNo(const std::string&, const std::string&) override { return true; }
  void KeepWindowPlaces() override { ++placesKept; }
  void TakeToolWindowSettings(CCameraSettings&) override { ++toolsTaken; }
  bool SaveFlatFieldGains() override { return gainsSaved; }

  bool commitsPass = true, gainsSaved = true;
  std::vector<bool> commits, holds, progressShown, given;
  int placesKept = 0, toolsTaken = 0;
  std::vector<std::pair<ExposureSlider, int32_t>> placed;
  int pauses = 0, resumes = 0, longExposures = 0, stillsShown = 0, rowsShown = 0, controlsShown = 0;
};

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
  // A small preview window, so that the shift stays quick.
  s.previewFormat = FormatSetting{160, 120, 0, 0, 1, 1, 0, 0};
  KORCAM_FRAME_FORMAT f = Format();
  f.width = 160;
  f.height = 120;
  f.subsample_x = f.subsample_y = 1;
  f.flags_x = f.flags_y = 0;
  korcam_stream_control(s.camera, KORCAM_STREAM_STOP, nullptr);
  ASSERT_TRUE(korcam_set_format(s.camera, &f, 0.0f));
  korcam_stream_control(s.camera, KORCAM_STREAM_START, nullptr);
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
  c.ApplySampleWidth();
  EXPECT_EQ(Format().pixel_format, KORCAM_PIXEL_GREY16);
  EXPECT_EQ(s.streamPixelFormat, 1);
  EXPECT_EQ(host.pauses, 1);
  EXPECT_EQ(host.resumes, 1);
  EXPECT_EQ(host.holds, (std::vector<bool>{true, false}));
  // Unchanged: the camera is not touched.
  c.ApplySampleWidth();
  EXPECT_EQ(host.pauses, 1);
  ASSERT_TRUE(c.Execute(res::ID_SIXTEEN_BIT));
  c.ApplySampleWidth();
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
  host.gainsSaved = false;
  EXPECT_TRUE(c.SaveSettingsFile(path));
  EXPECT_EQ(listener.messages, std::vector<std::string>{"Could not save Flat Field Correction image When exists."});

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

}  // namespace
}  // namespace kp::capture::test
