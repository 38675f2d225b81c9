// The console's controller without windows: which commands each kind of console offers and checks,
// the radio groups and tool-window switches, and what the commands do to the settings and the
// simulated camera. No Qt, no QApplication.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/model/camera_fixture.h"
#include "capture/model/command_ids.h"
#include "capture/model/console_controller.h"
#include "capture/model/exposure_control.h"
#include "platform/korcamapi/korcamapi_sim.h"

namespace kp::capture::test {
namespace {

namespace res = kp::capture::res;

// Records what the controller tells its view.
struct Listener : IConsoleListener {
  void SettingsChanged(Change change) override { changes.push_back(change); }
  void ToolSwitchSet(ToolSwitch which, bool on) override { switches.emplace_back(which, on); }
  void Message(const std::string& text, const std::string& caption) override { messages.push_back(text + "|" + caption); }
  void FrameTick() override {}
  std::vector<Change> changes;
  std::vector<std::pair<ToolSwitch, bool>> switches;
  std::vector<std::string> messages;
};

struct Engines : IEngineStatus {
  bool HistogramOn() const override { return histogram; }
  bool FlatFieldHasTable() const override { return table; }
  bool FlatFieldOn() const override { return correcting; }
  bool histogram = false, table = false, correcting = false;
};

class ConsoleController : public CameraTest {
 protected:
  void TearDown() override {
    controller.reset();
    CurrentSettingsRecord& s = CurrentSettings();
    if (s.exposureControl) s.exposureControl->Release();
    delete s.exposureControl;
    s.exposureControl = nullptr;
    CameraTest::TearDown();
  }
  // The console on that simulated camera (nullptr: demo mode), through the start-up steps the
  // main dialog runs.
  CConsoleController& Start(const char* camera) {
    CurrentSettingsRecord& s = CurrentSettings();
    if (camera) {
      Attach(camera);
      OpenIntoSettings();
      float colour = 0;
      uint32_t flags = 0;
      if (korcam_get_property(s.camera, KORCAM_PROP_COLOUR, &colour, &flags)) s.colourFormat = colour;
      s.exposureControl = new CExposureControl(s.camera);
    } else {
      s.cameraPresent = 0;
    }
    controller = std::make_unique<CConsoleController>(s);
    controller->SetListener(&listener);
    controller->SetEngines(&engines);
    controller->BeginInitialisation();
    controller->TakeCameraModel();
    if (camera) {
      controller->InitCaptureQuality();
      controller->InitQualityAndLightSource();
    }
    return *controller;
  }
  float Read(int32_t property) {
    float v = -1;
    uint32_t flags = 0;
    korcam_get_property(CurrentSettings().camera, property, &v, &flags);
    return v;
  }
  bool Enabled(int id) const { return controller->State(id).enabled; }
  bool Checked(int id) const { return controller->State(id).checked; }
  std::unique_ptr<CConsoleController> controller;
  Listener listener;
  Engines engines;
};

// Which commands each console offers, from camera initialisation: demo mode grays every camera
// command (only Keep On Top and Focus Meter stay in Options); a monochrome camera grays white
// balance, hue / saturation and the light source, and preview quality unless its model has it;
// cooling is offered on the cooled models only.
TEST_F(ConsoleController, EachKindOfConsoleOffersItsCommands) {
  const char* consoles[] = {nullptr, "colour5m", "mono1m", "mono4m", "cool1m"};
  struct Row {
    int id;
    bool offered[5];  // demo, colour, mono, mono with preview quality, cooled mono
  } rows[] = {
      {res::ID_APP_EXIT, {1, 1, 1, 1, 1}},
      {res::ID_ABOUT, {1, 1, 1, 1, 1}},
      {res::ID_OPEN_IMAGE, {1, 1, 1, 1, 1}},
      {res::ID_KEEP_ON_TOP, {1, 1, 1, 1, 1}},
      {res::ID_FOCUS_METER, {1, 1, 1, 1, 1}},
      {res::ID_RESTORE_MAIN_POSITION, {1, 1, 1, 1, 1}},
      {res::ID_LOAD_SETTINGS, {0, 1, 1, 1, 1}},
      {res::ID_SAVE_SETTINGS_AS, {0, 1, 1, 1, 1}},
      {res::ID_CAPTURE_IMAGE, {0, 1, 1, 1, 1}},
      {res::ID_BRIGHTNESS_CONTRAST, {0, 1, 1, 1, 1}},
      {res::ID_CAMERA_RESET, {0, 1, 1, 1, 1}},
      {res::ID_AVI_SETTINGS, {0, 1, 1, 1, 1}},
      {res::ID_AVI_SETTINGS_BUTTON, {0, 1, 1, 1, 1}},
      {res::ID_CONVERT_AVI, {0, 1, 1, 1, 1}},
      {res::ID_AUTO_SAVING, {0, 1, 1, 1, 1}},
      {res::ID_SIXTEEN_BIT, {0, 1, 1, 1, 1}},
      {res::ID_FLIP_HORIZONTAL, {0, 1, 1, 1, 1}},
      {res::ID_FLIP_VERTICAL, {0, 1, 1, 1, 1}},
      {res::ID_PREVIEW_FRAMERATE, {0, 1, 1, 1, 1}},
      {res::ID_PREVIEW_HISTOGRAM, {0, 1, 1, 1, 1}},
      {res::ID_HIGHLIGHT_SATURATED, {0, 1, 1, 1, 1}},
      {res::ID_BITMAP_OVERLAY, {0, 1, 1, 1, 1}},
      {res::ID_AVERAGING, {0, 1, 1, 1, 1}},
      {res::ID_AVERAGING_SETTINGS, {0, 1, 1, 1, 1}},
      {res::ID_FFC_GENERATE, {0, 1, 1, 1, 1}},
      {res::ID_FFC_LOAD, {0, 1, 1, 1, 1}},
      {res::ID_ZOOM_25, {0, 1, 1, 1, 1}},
      {res::ID_ZOOM_800, {0, 1, 1, 1, 1}},
      {res::ID_SHARPEN_STRONG, {0, 1, 1, 1, 1}},
      {res::ID_FREQ_50, {0, 1, 1, 1, 1}},
      {res::ID_RESTORE_PREVIEW_POSITION, {0, 1, 1, 1, 1}},
      {res::ID_RESTORE_IMAGE_POSITION, {0, 1, 1, 1, 1}},
      {res::ID_WB_GLOBAL, {0, 1, 0, 0, 0}},
      {res::ID_WB_SPOT, {0, 1, 0, 0, 0}},
      {res::ID_WB_MANUAL, {0, 1, 0, 0, 0}},
      {res::ID_WB_TARGET, {0, 1, 0, 0, 0}},
      {res::ID_HUE_SATURATION, {0, 1, 0, 0, 0}},
      {res::ID_LIGHT_INCANDESCENT, {0, 1, 0, 0, 0}},
      {res::ID_LIGHT_LED, {0, 1, 0, 0, 0}},
      {res::ID_PREVIEW_SPEED, {0, 1, 0, 1, 0}},
      {res::ID_PREVIEW_QUALITY, {0, 1, 0, 1, 0}},
      {res::ID_COOLING_ON, {0, 0, 0, 0, 1}},
      {res::ID_COOLING_SETTINGS, {0, 0, 0, 0, 1}},
      // Waiting for a state: a settings file chosen, a still shown, a gain table, an overlay in use.
      {res::ID_FILE_SAVE, {0, 0, 0, 0, 0}},
      {res::ID_SAVE_IMAGE_AS, {0, 0, 0, 0, 0}},
      {res::ID_FFC_ENABLE, {0, 0, 0, 0, 0}},
      {res::ID_FFC_SAVE, {0, 0, 0, 0, 0}},
      {res::ID_OVERLAY_PREVIEW, {0, 0, 0, 0, 0}},
      {res::ID_OVERLAY_CAPTURE, {0, 0, 0, 0, 0}},
      {res::ID_OVERLAY_ALPHA, {0, 0, 0, 0, 0}},
  };
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(consoles[k] ? consoles[k] : "demo");
    Start(consoles[k]);
    for (const Row& r : rows) EXPECT_EQ(Enabled(r.id), r.offered[k]) << r.id;
    // The submenus of white balance and light source go gray with their items on a mono camera.
    const bool mono = k >= 2;
    EXPECT_EQ(controller->SubmenuState(res::ID_WB_GLOBAL), mono ? 0 : 1);
    EXPECT_EQ(controller->SubmenuState(res::ID_LIGHT_INCANDESCENT), mono ? 0 : 1);
    EXPECT_EQ(controller->SubmenuState(res::ID_PREVIEW_SPEED), k == 2 || k == 4 ? 0 : 1);
    TearDown();
    SetUp();
  }
}

TEST_F(ConsoleController, AutomaticExposureGraysTheLightFrequency) {
  Start("colour5m");
  for (int id : {res::ID_FREQ_60, res::ID_FREQ_50, res::ID_FREQ_DC}) EXPECT_TRUE(Enabled(id));
  CurrentSettings().autoExposure = 1;
  for (int id : {res::ID_FREQ_60, res::ID_FREQ_50, res::ID_FREQ_DC}) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_EQ(controller->SubmenuState(res::ID_FREQ_60), 0);
}

TEST_F(ConsoleController, RadioGroupsCheckExactlyTheStoredChoice) {
  CConsoleController& c = Start("colour5m");
  CurrentSettingsRecord& s = CurrentSettings();
  const int lights[] = {res::ID_LIGHT_FLUORESCENT, res::ID_LIGHT_DAYLIGHT, res::ID_LIGHT_INCANDESCENT,
                        res::ID_LIGHT_HALOGEN, res::ID_LIGHT_LED};
  // Stored light source value -> the one item checked (any other value shows as incandescent).
  const struct {
    float value;
    int item;
  } sources[] = {{1, res::ID_LIGHT_FLUORESCENT}, {2, res::ID_LIGHT_DAYLIGHT}, {3, res::ID_LIGHT_INCANDESCENT},
                 {5, res::ID_LIGHT_HALOGEN},     {6, res::ID_LIGHT_LED},      {0, res::ID_LIGHT_INCANDESCENT},
                 {4, res::ID_LIGHT_INCANDESCENT}};
  for (const auto& l : sources) {
    s.lightSource = l.value;
    for (int id : lights) EXPECT_EQ(Checked(id), id == l.item) << l.value << " " << id;
  }
  const int frequencies[] = {res::ID_FREQ_60, res::ID_FREQ_50, res::ID_FREQ_DC};
  const struct {
    int32_t value;
    int item;
  } stored[] = {{60, res::ID_FREQ_60}, {50, res::ID_FREQ_50}, {0, res::ID_FREQ_DC}, {55, res::ID_FREQ_DC}};
  for (const auto& f : stored) {
    s.lightFrequency = f.value;
    for (int id : frequencies) EXPECT_EQ(Checked(id), id == f.item) << f.value << " " << id;
  }
  // Zoom: the item of the zoom the preview shows; a zoom without an item checks none.
  const int zooms[] = {res::ID_ZOOM_25, res::ID_ZOOM_50, res::ID_ZOOM_100, res::ID_ZOOM_200, res::ID_ZOOM_400,
                       res::ID_ZOOM_800};
  const float values[] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f};
  for (int i = 0; i < 6; ++i) {
    c.SetShownZoom(values[i]);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(Checked(zooms[k]), k == i) << values[i];
  }
  c.SetShownZoom(0.75f);
  for (int id : zooms) EXPECT_FALSE(Checked(id));
  // Without a preview a zoom command changes nothing.
  EXPECT_TRUE(c.Execute(res::ID_ZOOM_25));
  EXPECT_FLOAT_EQ(c.ShownZoom(), 0.75f);
  // Sharpening: "None" at start; any strength sharpens.
  const int sharpen[] = {res::ID_SHARPEN_NONE, res::ID_SHARPEN_SUBTLE, res::ID_SHARPEN_MODERATE,
                         res::ID_SHARPEN_STRONG};
  EXPECT_TRUE(Checked(res::ID_SHARPEN_NONE));
  for (int chosen : {res::ID_SHARPEN_MODERATE, res::ID_SHARPEN_STRONG, res::ID_SHARPEN_SUBTLE, res::ID_SHARPEN_NONE}) {
    EXPECT_TRUE(c.Execute(chosen));
    for (int id : sharpen) EXPECT_EQ(Checked(id), id == chosen) << chosen;
    EXPECT_EQ(c.SharpenOn(), chosen != res::ID_SHARPEN_NONE);
  }
}

TEST_F(ConsoleController, QualityChoicesReachTheCameraAndCheckTheirItem) {
  CConsoleController& c = Start("colour5m");
  CurrentSettingsRecord& s = CurrentSettings();
  ASSERT_TRUE(c.CaptureQualityOffered());
  // Preview: quality writes 2 to property 64, speed 1.
  EXPECT_TRUE(c.Execute(res::ID_PREVIEW_QUALITY));
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_PREVIEW_QUALITY), 2.0f);
  EXPECT_TRUE(Checked(res::ID_PREVIEW_QUALITY));
  EXPECT_FALSE(Checked(res::ID_PREVIEW_SPEED));
  EXPECT_TRUE(c.Execute(res::ID_PREVIEW_SPEED));
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_PREVIEW_QUALITY), 1.0f);
  EXPECT_TRUE(Checked(res::ID_PREVIEW_SPEED));
  EXPECT_FALSE(Checked(res::ID_PREVIEW_QUALITY));
  // Capture: quality takes the readout speed's maximum, speed its minimum.
  float mn = 0, mx = 0, def = 0;
  uint32_t flags = 0;
  ASSERT_TRUE(korcam_property_range(s.camera, KORCAM_PROP_READOUT_SPEED, &mn, &mx, &def, &flags));
  ASSERT_NE(mn, mx);
  EXPECT_TRUE(c.Execute(res::ID_CAPTURE_QUALITY));
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_READOUT_SPEED), mx);
  EXPECT_EQ(s.captureQualitySpeed, 0);
  EXPECT_TRUE(Checked(res::ID_CAPTURE_QUALITY));
  EXPECT_FALSE(Checked(res::ID_CAPTURE_SPEED));
  EXPECT_TRUE(c.Execute(res::ID_CAPTURE_SPEED));
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_READOUT_SPEED), mn);
  EXPECT_TRUE(Checked(res::ID_CAPTURE_SPEED));
}

TEST_F(ConsoleController, ACameraWithoutReadoutSpeedGraysCaptureQualityAndRunsForSpeed) {
  CurrentSettings().captureQualitySpeed = 0;
  CConsoleController& c = Start("colour3m");
  ASSERT_FALSE(c.CaptureQualityOffered());
  EXPECT_EQ(CurrentSettings().captureQualitySpeed, 1);
  for (int id : {res::ID_CAPTURE_SPEED, res::ID_CAPTURE_QUALITY}) {
    EXPECT_FALSE(Enabled(id));
    EXPECT_FALSE(Checked(id));
  }
  EXPECT_EQ(c.SubmenuState(res::ID_CAPTURE_SPEED), 0);
}

TEST_F(ConsoleController, LightFrequencyRoundsTheExposureToWholePeriods) {
  CConsoleController& c = Start("colour5m");
  CurrentSettingsRecord& s = CurrentSettings();
  const struct {
    float before;
    int command;
    float after;
    int32_t frequency;
  } cases[] = {{12.0f, res::ID_FREQ_60, 8.3333f, 60},
               {13.0f, res::ID_FREQ_60, 16.6666f, 60},
               {14.0f, res::ID_FREQ_50, 10.0f, 50},
               {16.6666f, res::ID_FREQ_DC, 16.6666f, 0}};
  for (const auto& k : cases) {
    s.exposure = k.before;
    listener.changes.clear();
    EXPECT_TRUE(c.Execute(k.command));
    EXPECT_NEAR(s.exposure, k.after, 1e-3) << k.before << " at " << k.frequency;
    EXPECT_EQ(s.lightFrequency, k.frequency);
    EXPECT_TRUE(Checked(k.command));
    // The exposure controls are told to show the rounded value (DC changes nothing).
    EXPECT_EQ(listener.changes.size(), k.frequency ? 1u : 0u);
  }
}

TEST_F(ConsoleController, LightSourceAndFlipsReachTheCamera) {
  CConsoleController& c = Start("colour5m");
  EXPECT_TRUE(c.Execute(res::ID_LIGHT_HALOGEN));
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_LIGHT_SOURCE), 5.0f);
  // Property 66: bit 0 the mirror, bit 1 the flip.
  const struct {
    int command;
    float flip;
  } steps[] = {{res::ID_FLIP_HORIZONTAL, 1}, {res::ID_FLIP_VERTICAL, 3}, {res::ID_FLIP_HORIZONTAL, 2},
               {res::ID_FLIP_VERTICAL, 0}};
  for (const auto& k : steps) {
    EXPECT_TRUE(c.Execute(k.command));
    EXPECT_FLOAT_EQ(Read(KORCAM_PROP_FLIP), k.flip);
    EXPECT_EQ(Checked(res::ID_FLIP_HORIZONTAL), (static_cast<int>(k.flip) & 1) != 0);
    EXPECT_EQ(Checked(res::ID_FLIP_VERTICAL), (static_cast<int>(k.flip) & 2) != 0);
  }
}

TEST_F(ConsoleController, OnOffCommandsSwitchOnOffAndOnAndReportWhatTheViewMustApply) {
  CConsoleController& c = Start("colour5m");
  CurrentSettingsRecord& s = CurrentSettings();
  using Change = IConsoleListener::Change;
  const struct {
    int command;
    int* flag;
    std::vector<Change> reported;
  } cases[] = {{res::ID_AVERAGING, &s.averagingOn, {}},
               {res::ID_KEEP_ON_TOP, &s.keepOnTop, {Change::kKeepOnTop}},
               {res::ID_SIXTEEN_BIT, &s.sixteenBitOutput, {Change::kSampleWidth}}};
  for (const auto& k : cases) {
    const bool first = *k.flag != 0;
    for (int round = 1; round <= 3; ++round) {
      listener.changes.clear();
      EXPECT_TRUE(c.Execute(k.command));
      const bool want = (round % 2 == 1) != first;
      EXPECT_EQ(*k.flag != 0, want) << k.command << " round " << round;
      EXPECT_EQ(Checked(k.command), want) << k.command;
      EXPECT_EQ(listener.changes, k.reported) << k.command;
    }
  }
  // The frame-rate display registers its callback while on.
  EXPECT_TRUE(c.Execute(res::ID_PREVIEW_FRAMERATE));
  EXPECT_TRUE(Checked(res::ID_PREVIEW_FRAMERATE));
  EXPECT_GE(c.FrameRateCallbackId(), 0);
  EXPECT_TRUE(c.Execute(res::ID_PREVIEW_FRAMERATE));
  EXPECT_FALSE(Checked(res::ID_PREVIEW_FRAMERATE));
  EXPECT_EQ(c.FrameRateCallbackId(), -1);
}

TEST_F(ConsoleController, ToolWindowSwitchesShowOnTheirItemsAndOverlayCommandsSetThem) {
  CConsoleController& c = Start("colour5m");
  const struct {
    ToolSwitch which;
    int item;
  } shown[] = {{ToolSwitch::kAutoSave, res::ID_AUTO_SAVING},
               {ToolSwitch::kSaturation, res::ID_HIGHLIGHT_SATURATED},
               {ToolSwitch::kOverlay, res::ID_BITMAP_OVERLAY},
               {ToolSwitch::kOverlayPreview, res::ID_OVERLAY_PREVIEW},
               {ToolSwitch::kOverlayCapture, res::ID_OVERLAY_CAPTURE},
               {ToolSwitch::kOverlayAlpha, res::ID_OVERLAY_ALPHA}};
  for (const auto& k : shown) {
    c.SetToolSwitch(k.which, true);
    EXPECT_TRUE(Checked(k.item)) << k.item;
    c.SetToolSwitch(k.which, false);
    EXPECT_FALSE(Checked(k.item)) << k.item;
  }
  // The three overlay items are offered while the overlay dialog's "Use bitmap overlay" is checked;
  // each command flips its switch and has the overlay dialog apply it.
  const int overlay[] = {res::ID_OVERLAY_PREVIEW, res::ID_OVERLAY_CAPTURE, res::ID_OVERLAY_ALPHA};
  for (int id : overlay) EXPECT_FALSE(Enabled(id));
  c.SetToolSwitch(ToolSwitch::kOverlayUsable, true);
  for (int id : overlay) {
    EXPECT_TRUE(Enabled(id));
    listener.switches.clear();
    EXPECT_TRUE(c.Execute(id));
    EXPECT_TRUE(Checked(id));
    ASSERT_EQ(listener.switches.size(), 1u);
    EXPECT_TRUE(listener.switches[0].second);
    EXPECT_TRUE(c.Execute(id));
    EXPECT_FALSE(Checked(id));
  }
}

TEST_F(ConsoleController, SaveCommandsWaitForWhatTheySave) {
  CConsoleController& c = Start("colour5m");
  CurrentSettingsRecord& s = CurrentSettings();
  // Save Settings: once Load or Save As chose a file.
  EXPECT_FALSE(Enabled(res::ID_FILE_SAVE));
  c.SetSettingsFile("/tmp/x.ptw");
  EXPECT_TRUE(Enabled(res::ID_FILE_SAVE));
  // Save Image As: while a captured still is shown; closing the viewer or a new initialisation
  // takes the offer back.
  c.SetStillOffered(true);
  EXPECT_FALSE(Enabled(res::ID_SAVE_IMAGE_AS));  // nothing captured
  s.still.rgb24.assign(12, 0);
  s.still.outWidth = 2;
  s.still.outHeight = 2;
  ASSERT_FALSE(s.still.Empty());
  EXPECT_TRUE(Enabled(res::ID_SAVE_IMAGE_AS));
  c.SetStillOffered(false);
  EXPECT_FALSE(Enabled(res::ID_SAVE_IMAGE_AS));
  c.SetStillOffered(true);
  c.TakeCameraModel();
  EXPECT_FALSE(Enabled(res::ID_SAVE_IMAGE_AS));
  // Flat field: a gain table offers Enable and Save; correcting locks Generate and Load.
  engines.table = true;
  EXPECT_TRUE(Enabled(res::ID_FFC_ENABLE));
  EXPECT_TRUE(Enabled(res::ID_FFC_SAVE));
  engines.correcting = true;
  EXPECT_TRUE(Checked(res::ID_FFC_ENABLE));
  EXPECT_FALSE(Enabled(res::ID_FFC_GENERATE));
  EXPECT_FALSE(Enabled(res::ID_FFC_LOAD));
  // Averaging is not offered for a pixel-shift capture row.
  s.pixelShiftIndex = 1;
  EXPECT_FALSE(Enabled(res::ID_AVERAGING));
  EXPECT_FALSE(Enabled(res::ID_AVERAGING_SETTINGS));
}

TEST_F(ConsoleController, CoolingSwitchesTowardsItsTargetAndAFailedStartIsReportedButStaysOn) {
  CConsoleController& c = Start("cool1m:fail=108");
  CurrentSettingsRecord& s = CurrentSettings();
  EXPECT_TRUE(c.Execute(res::ID_COOLING_ON));
  EXPECT_FLOAT_EQ(s.coolingTarget, -15.0f);
  ASSERT_EQ(listener.messages.size(), 1u);
  EXPECT_EQ(listener.messages[0].rfind("Error ", 0), 0u) << listener.messages[0];
  EXPECT_EQ(s.coolingOn, 1);
  EXPECT_TRUE(Checked(res::ID_COOLING_ON));
  EXPECT_TRUE(c.Execute(res::ID_COOLING_ON));
  EXPECT_EQ(s.coolingOn, 0);
  EXPECT_FALSE(Checked(res::ID_COOLING_ON));
}

TEST_F(ConsoleController, CommandsThatCannotRunInThePresentStateSayWhy) {
  CConsoleController& c = Start("colour5m");
  CurrentSettingsRecord& s = CurrentSettings();
  auto why = [&](int id) { return c.RefusalOf(id).text; };
  // Capture Image: a binned capture row while correction runs.
  s.captureFormat.factorX = s.captureFormat.factorY = 2;
  s.captureFormat.flagX = s.captureFormat.flagY = 1;
  EXPECT_EQ(why(res::ID_CAPTURE_IMAGE), "");
  engines.correcting = true;
  EXPECT_EQ(why(res::ID_CAPTURE_IMAGE).rfind("Flat field correction should not be used with binned captures.", 0), 0u);
  s.captureFormat.flagX = s.captureFormat.flagY = 0;  // sub-sampled: allowed
  EXPECT_EQ(why(res::ID_CAPTURE_IMAGE), "");
  // Generate: a binned preview only (binning bit of X), not a sub-sampled one.
  s.previewFormat.factorX = 2;
  s.previewFormat.flagX = 1;
  EXPECT_EQ(why(res::ID_FFC_GENERATE), "It is not possible to generate the flat field frame while in binning mode.");
  s.previewFormat.flagX = 0;
  EXPECT_EQ(why(res::ID_FFC_GENERATE), "");
  // Save Image As: nothing captured yet.
  EXPECT_EQ(why(res::ID_SAVE_IMAGE_AS), "There is no captured image to save.");
  // Commands without a refusal.
  EXPECT_FALSE(c.RefusalOf(res::ID_FLIP_VERTICAL));
}

TEST_F(ConsoleController, APixelShiftCaptureOfSixteenBitSamplesIsRefused) {
  CConsoleController& c = Start("shift1m");
  CurrentSettingsRecord& s = CurrentSettings();
  // Factor 1 is a shift capture on a colour camera; 0 is none.
  const struct {
    int32_t index;
    int32_t samples;
    bool refused;
  } cases[] = {{0, 1, false}, {1, 1, true}, {2, 1, true}, {2, 0, false}};
  for (const auto& k : cases) {
    s.pixelShiftIndex = k.index;
    s.streamPixelFormat = k.samples;
    EXPECT_EQ(c.RefusalOf(res::ID_CAPTURE_IMAGE).text == "Jitterex capture not supported with 16-bit output.",
              k.refused)
        << k.index << " " << k.samples;
  }
}

TEST_F(ConsoleController, AutomaticExposureRunsOnTheCameraWhereItHasItsOwnElseOnTheSdk) {
  {
    CConsoleController& c = Start("tap3m");
    CurrentSettingsRecord& s = CurrentSettings();
    const uint32_t flags = c.ExposureRangeFlags();
    ASSERT_NE(flags & KORCAM_FLAG_CAMERA_AE, 0u);
    s.aeTarget = 90.0f;
    EXPECT_TRUE(c.StartAutoExposure(flags));
    EXPECT_FLOAT_EQ(Read(KORCAM_PROP_AE_TARGET), 90.0f);
    EXPECT_TRUE(c.SetAeTarget(140.0f) == CConsoleController::GainResult::kSet);
    EXPECT_FLOAT_EQ(s.aeTarget, 140.0f);
    // Off: the exposure reached is kept in whole flicker periods (12 ms at 60 Hz: one period).
    s.lightFrequency = 60;
    s.exposure = 12.0f;
    s.captureFollowsPreview = 1;
    c.StopAutoExposure(flags);
    EXPECT_NEAR(s.exposure, 8.3333f, 1e-3);
    EXPECT_FLOAT_EQ(s.alternateExposure, s.exposure);
    EXPECT_TRUE(listener.messages.empty());
  }
  TearDown();
  SetUp();
  CConsoleController& c = Start("colour5m");
  const uint32_t flags = c.ExposureRangeFlags();
  ASSERT_EQ(flags & KORCAM_FLAG_CAMERA_AE, 0u);
  EXPECT_TRUE(c.StartAutoExposure(flags));
  c.StopAutoExposure(flags);
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(ConsoleController, PixelShiftCamerasKeepTheResolutionsLocked) {
  CConsoleController& c = Start("shift1m");
  EXPECT_TRUE(c.PixelShiftMode());
  EXPECT_TRUE(c.ResolutionLock());
  c.ToggleResolutionLock();
  EXPECT_FALSE(c.ResolutionLock());
  ASSERT_EQ(listener.changes.size(), 1u);
  EXPECT_EQ(listener.changes[0], IConsoleListener::Change::kResolutionLock);
  c.TakeCameraModel();
  EXPECT_TRUE(c.ResolutionLock());
}

}  // namespace
}  // namespace kp::capture::test
