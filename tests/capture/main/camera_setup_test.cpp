// Camera initialisation over a table of models, the resolution lists with their lock and failure
// path, the gain slider and camera reset, observed through the SDK spy.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>

#include <cmath>
#include <memory>

#include "capture/main/capture_fixture.h"
#include "capture/main/main_dialog.h"
#include "capture/main/preview.h"
#include "capture/main/sdk_spy.h"
#include "capture/model/exposure_control.h"
#include "capture/model/mode_table.h"
#include "resources/capture/ids.h"

namespace kp::capture::test {
namespace {

// Drives CMyDialog against simulated cameras and compares three views of the result: the calls the
// SDK spy recorded, the properties the camera holds, and the shared settings record. A test
// attaches a camera, opens it into CurrentSettings(), edits that record and keeps it as the last
// settings where stored values matter, and only then calls Start(), because the dialog initialises
// the camera from them. The spy is cleared just before the action under test, so that writes from
// initialisation are not mistaken for its own.
class CameraSetup : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    SdkSpy::Get().Clear();
  }
  void TearDown() override {
    // The dialog works on the camera and the settings record, so it has to go before the base
    // fixture is taken down.
    dialog.reset();
    SdkSpy::Get().Clear();
    CaptureTest::TearDown();
  }
  // Prepare the settings record before calling this. A second call would build the new dialog
  // before the old one is destroyed, since make_unique runs ahead of the assignment; the loops
  // below therefore reset dialog at the end of each round.
  CMyDialog& Start() {
    dialog = std::make_unique<CMyDialog>();
    dialog->show();
    return *dialog;
  }
  // Gives id and value of the recorded writes to the listed properties in call order, so front()
  // is the first write and back() the one that stands. The flags are dropped.
  static std::vector<std::pair<int32_t, float>> Writes(std::initializer_list<int32_t> ids) {
    std::vector<std::pair<int32_t, float>> out;
    for (const SpyCall& c : SdkSpy::Get().Calls("set_property"))
      if (std::find(ids.begin(), ids.end(), c.id) != ids.end()) out.emplace_back(c.id, c.value);
    return out;
  }
  // Asks the camera itself and not the spy, so it shows the value the camera ended up with. The
  // call's result is not checked; v merely starts at -1.
  static float Read(int32_t id) {
    float v = -1;
    uint32_t f = 0;
    korcam_get_property(CurrentSettings().camera, id, &v, &f);
    return v;
  }
  QComboBox* List(int id) { return static_cast<QComboBox*>(dialog->GetDlgItem(id)); }
  // Moves the selection and then runs the dialog's handler by hand. Rows come from findText, which
  // gives -1 for a text not in the list, and setCurrentIndex takes -1 as no selection.
  void ChoosePreview(int row) {
    List(res::IDC_PREVIEW_RESOLUTION)->setCurrentIndex(row);
    dialog->OnPreviewResolution();
  }
  std::unique_ptr<CMyDialog> dialog;
};

// One simulated model with the state expected once the dialog has started. Two fields use a
// special value, 0 and -1, to pick another rule or to say that nothing is expected.
struct ModelCase {
  const char* camera;
  int32_t model;
  bool colour;
  // With 0.5 a camera gain of 2.0 is shown as 1.00; with 0 a camera gain of 1.4 is shown as 1.00.
  float gainShownPerCameraUnit;  // 0: shown as camera gain - 0.4
  bool previewQualityMenu;
  bool lockShown;
  float property64;  // written before the read back; -1: not written
};

TEST_F(CameraSetup, InitialisationBringsCameraSettingsAndMenusIntoOneStatePerModel) {
  const ModelCase cases[] = {
      {"colour5m", 453, true, 0.5f, true, true, -1}, {"mono1m", 431, false, 0.5f, false, true, -1},
      {"cool1m", 421, false, 0.5f, false, true, -1}, {"shift1m", 160, true, 0.0f, true, false, -1},
      {"hd1m", 1015, true, 0.5f, true, true, 8.0f},  {"mono11m", 456, false, 0.5f, true, true, 1.0f},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.camera);
    // The record is shared by all rounds, so it is reset first; otherwise values of the previous
    // model would count as stored ones for this one.
    ResetCurrentSettings();
    SdkSpy::Get().Clear();
    Attach(c.camera);
    OpenIntoSettings();
    CurrentSettingsRecord& s = CurrentSettings();
    s.red = 1.25f;
    s.blue = 1.5f;
    s.contrast = 1.2f;
    s.lightSource = 5.0f;
    s.lightFrequency = 50;
    // Has to follow the edits above, since it is this kept copy that initialisation takes as the
    // last settings.
    KeepRecordAsLastSettings();
    CMyDialog& d = Start();
    EXPECT_EQ(s.cameraModelId, c.model);
    // Gain in display units by the model's rule from what the camera holds, shown once rounded.
    const float cameraGain = Read(KORCAM_PROP_GAIN);
    const float shown = c.gainShownPerCameraUnit > 0 ? cameraGain * c.gainShownPerCameraUnit : cameraGain - 0.4f;
    EXPECT_NEAR(s.gain, shown, 1e-5);
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", shown);
    EXPECT_EQ(static_cast<QLabel*>(d.GetDlgItem(res::IDC_GAIN_TEXT))->text(), text);
    EXPECT_TRUE(d.GetDlgItem(res::IDC_GAIN_SLIDER)->isEnabled());
    // The stored tone values reach the camera.
    EXPECT_NE(Writes({KORCAM_PROP_CONTRAST}), (std::vector<std::pair<int32_t, float>>{}));
    // Initialisation may write the contrast more than once; the last write is the one the camera
    // keeps.
    EXPECT_FLOAT_EQ(Writes({KORCAM_PROP_CONTRAST}).back().second, 1.2f);
    // Colour gains: the stored ones reach a colour camera and are read back from it.
    if (c.colour) {
      EXPECT_FLOAT_EQ(Read(KORCAM_PROP_GAIN_RED), 1.25f);
      EXPECT_FLOAT_EQ(Read(KORCAM_PROP_GAIN_BLUE), 1.5f);
      EXPECT_FLOAT_EQ(s.red, 1.25f);
    }
    // Monochrome cameras lose white balance and light source; Preview Quality only outside its set.
    EXPECT_EQ(d.IsMenuItemEnabled(res::ID_LIGHT_HALOGEN), c.colour);
    EXPECT_EQ(d.IsMenuItemEnabled(res::ID_PREVIEW_SPEED), c.previewQualityMenu);
    if (c.colour) {
      // The light source 5.0 stored above is what selects the halogen item, just as the stored 50
      // selects the 50 Hz item below.
      EXPECT_TRUE(d.IsMenuItemChecked(res::ID_LIGHT_HALOGEN));
    }
    EXPECT_TRUE(d.IsMenuItemChecked(res::ID_FREQ_50));
    EXPECT_FALSE(d.IsMenuItemChecked(res::ID_FREQ_DC));
    // isVisibleTo asks whether the button would show when the dialog does, so the answer does not
    // hang on the window itself being on screen.
    EXPECT_EQ(d.GetDlgItem(res::IDC_LOCK)->isVisibleTo(&d), c.lockShown);
    const auto quality = Writes({KORCAM_PROP_PREVIEW_QUALITY});
    if (c.property64 > 0) {
      ASSERT_FALSE(quality.empty());
      // front() picks the write made ahead of the read back; later writes to the same property do
      // not matter here.
      EXPECT_FLOAT_EQ(quality.front().second, c.property64);
      EXPECT_TRUE(d.IsMenuItemChecked(res::ID_PREVIEW_SPEED));
    }
    EXPECT_TRUE(d.GetDlgItem(res::IDC_PREVIEW_RESOLUTION)->isEnabled());
    // The dialog goes first because it uses the handle. The handle is then closed and nulled so
    // that the next round starts without a stale camera in the record.
    dialog.reset();
    korcam_close(s.camera);
    s.camera = nullptr;
  }
}

TEST_F(CameraSetup, AStoredExposureOutOfRangeStartsAtTheCameraMaximumOnTheMonoCamera) {
  // Below the minimum as well as above the maximum: the maximum, not the nearer end.
  const struct {
    float stored;
    bool becomesMaximum;
  } cases[] = {{-5.0f, true}, {1.0e7f, true}, {20.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ResetCurrentSettings();
    Attach("mono1m");
    OpenIntoSettings();
    CurrentSettingsRecord& s = CurrentSettings();
    s.exposure = c.stored;
    KeepRecordAsLastSettings();
    Start();
    // The limits initialisation took from exposure control.
    const float maximum = s.exposureMaximum;
    // The 20.0 case proves that a stored value is kept only if 20.0 lies inside the limits, so
    // both ends are checked first.
    ASSERT_GT(maximum, 20.0f);
    ASSERT_LT(s.exposureMinimum, 20.0f);
    EXPECT_FLOAT_EQ(s.exposure, c.becomesMaximum ? maximum : c.stored);
    dialog.reset();
    korcam_close(s.camera);
    s.camera = nullptr;
  }
}

TEST_F(CameraSetup, ABinnedPreviewNeutralisesTheColourGainsAndAnUnbinnedOneRestoresThem) {
  Attach("tap1m");  // model 1809: a colour camera of the binning set
  OpenIntoSettings();
  CurrentSettingsRecord& s = CurrentSettings();
  s.red = 1.3f;
  s.blue = 1.7f;
  KeepRecordAsLastSettings();
  CMyDialog& d = Start();
  auto* list = List(res::IDC_PREVIEW_RESOLUTION);
  const int binned = list->findText("688 x 520 (binning 2x2)");
  const int plain = list->findText("1280 x 1024");
  // A missing entry would give -1 and select nothing, and the checks below would then fail for the
  // wrong reason.
  ASSERT_GE(binned, 0);
  ASSERT_GE(plain, 0);
  SdkSpy::Get().Clear();
  ChoosePreview(binned);
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_GAIN_RED), 1.0f);
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_GAIN_BLUE), 1.0f);
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_PREVIEW_QUALITY), 0.0f);
  const auto formats = SdkSpy::Get().Calls("set_format");
  ASSERT_FALSE(formats.empty());
  EXPECT_EQ(formats.back().format.subsample_x, 2);
  EXPECT_EQ(formats.back().format.flags_y, 1);
  EXPECT_EQ(s.previewFormat.width, 688);
  // The stored 1.3 and 1.7 must outlive the binned mode: the camera was at 1.0 for both gains, so
  // the values that return can only come from the settings.
  ChoosePreview(plain);
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_GAIN_RED), 1.3f);
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_GAIN_BLUE), 1.7f);
  EXPECT_EQ(d.Preview()->FrameWidth(), 1280u);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

// Keeps the state of the last pause request: a nonzero argument sets paused, zero clears it. It
// reports itself as never busy, so nothing has to wait for it.
class CountingEngine : public IFrameEngine {
 public:
  int32_t Pause(int32_t pause) override {
    paused = pause != 0;
    return 1;
  }
  bool IsBusy() const override { return false; }
  bool paused = false;
};

TEST_F(CameraSetup, ARefusedPreviewFormatRestartsTheLastGoodOneAndResumesTheEngines) {
  Attach("mono1m");
  OpenIntoSettings();
  CMyDialog& d = Start();
  CountingEngine engine;
  d.Engines().histogram = &engine;
  const CurrentSettingsRecord& s = CurrentSettings();
  // A copy, because s refers to the live record, which would follow a change of format.
  const FormatSetting before = s.previewFormat;
  const int row = List(res::IDC_PREVIEW_RESOLUTION)->currentIndex();
  KORCAM_FRAME_FORMAT good{};
  float rate = 0;
  korcam_get_format(s.camera, &good, &rate);
  SdkSpy::Get().Clear();
  // Set only after Start(), so that initialisation gets its own format through and there is a good
  // one to return to.
  SdkSpy::Get().failSetFormat = 1;
  ChoosePreview(List(res::IDC_PREVIEW_RESOLUTION)->findText("640 x 480"));
  ASSERT_EQ(boxes.texts, QStringList{"Failed to set the video format."});
  EXPECT_EQ(boxes.captions.front(), "Error - Preview Resize");
  EXPECT_FALSE(engine.paused);
  EXPECT_EQ(korcam_stream_state(s.camera, 0), KORCAM_STATE_WINDOW);
  KORCAM_FRAME_FORMAT now{};
  korcam_get_format(s.camera, &now, &rate);
  EXPECT_EQ(now.width, good.width);
  EXPECT_EQ(now.height, good.height);
  EXPECT_EQ(s.previewFormat.width, before.width);
  // The list returns to its old row too, so that list, record and camera agree again after the
  // refusal.
  EXPECT_EQ(List(res::IDC_PREVIEW_RESOLUTION)->currentIndex(), row);
  // The dialog holds a plain pointer to a local object and lives until TearDown, after engine is
  // gone, so the pointer is taken out here.
  d.Engines().histogram = nullptr;
}

TEST_F(CameraSetup, CaptureResolutionTouchesTheCameraOnlyWhenLocked) {
  Attach("mono1m");
  OpenIntoSettings();
  KeepRecordAsLastSettings();
  CMyDialog& d = Start();
  const CurrentSettingsRecord& s = CurrentSettings();
  auto* capture = List(res::IDC_CAPTURE_RESOLUTION);
  ASSERT_TRUE(d.Controller().ResolutionLock());
  d.OnResolutionLock();  // unlock
  ASSERT_FALSE(d.Controller().ResolutionLock());
  SdkSpy::Get().Clear();
  capture->setCurrentIndex(capture->findText("800 x 600"));
  d.OnCaptureResolution();
  // Unlocked, the choice changes the capture format in the record and nothing else: no format goes
  // to the camera and the preview keeps its width.
  EXPECT_TRUE(SdkSpy::Get().Calls("set_format").empty());
  EXPECT_EQ(s.captureFormat.width, 800);
  EXPECT_NE(s.previewFormat.width, 800);
  d.OnResolutionLock();  // lock again: the capture follows the preview
  EXPECT_EQ(s.captureFormat.width, s.previewFormat.width);
  capture->setCurrentIndex(capture->findText("1024 x 768"));
  d.OnCaptureResolution();
  // Locked, a capture choice runs through everything: the preview format in the record, the
  // preview list and the format sent to the camera all become 1024 wide.
  EXPECT_EQ(s.previewFormat.width, 1024);
  EXPECT_EQ(List(res::IDC_PREVIEW_RESOLUTION)->currentText(), "1024 x 768");
  ASSERT_FALSE(SdkSpy::Get().Calls("set_format").empty());
  EXPECT_EQ(SdkSpy::Get().Calls("set_format").back().format.width, 1024);
}

TEST_F(CameraSetup, PixelShiftPreviewChoiceOffersTheShiftRowsAgain) {
  Attach("shift1m");
  OpenIntoSettings();
  Start();
  const CurrentSettingsRecord& s = CurrentSettings();
  auto* preview = List(res::IDC_PREVIEW_RESOLUTION);
  auto* capture = List(res::IDC_CAPTURE_RESOLUTION);
  ChoosePreview(preview->findText("640 x 480"));
  // Checked with ASSERT because the rows are read by number below. They run from 640 x 480 up to
  // 2560 x 1920, four times as many pixels in each direction.
  ASSERT_EQ(capture->count(), 5);
  EXPECT_EQ(capture->itemText(0), "640 x 480 Demosaic");
  EXPECT_EQ(capture->itemText(4), "2560 x 1920 Jitterex");
  EXPECT_EQ(capture->currentIndex(), 0);
  EXPECT_EQ(s.pixelShiftIndex, 0);
}

TEST_F(CameraSetup, ResetAskedAndCancelledLeavesTheCameraAlone) {
  Attach("colour5m");
  OpenIntoSettings();
  CMyDialog& d = Start();
  SdkSpy::Get().Clear();
  // Queues the answer the next message box returns; it must be in place before the click, which
  // raises the box.
  boxes.answers.push_back(kp::ui::IDCANCEL);
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CAMERA_RESET));
  EXPECT_EQ(boxes.texts, QStringList{"This will reset the camera.  OK to continue?"});
  // Asked without a name, Calls() covers every recorded kind of call, so a cancelled reset may not
  // leave a single one.
  EXPECT_TRUE(SdkSpy::Get().Calls().empty());
}

TEST_F(CameraSetup, ResetFromTheMenuWritesTheDefaultGainByTheModelsRule) {
  // Twice the range default outside the gain-minus-0.4 set and model 420; default + 0.4 inside the
  // set; the default itself on 420.
  const struct {
    const char* camera;
    // Expected camera gain is factor x range default + offset. For a default of 1.0 the three
    // cases would give 2.0, 1.4 and 1.0.
    float factor, offset;
  } cases[] = {{"colour5m", 2.0f, 0.0f}, {"shift1m", 1.0f, 0.4f}, {"slow3m_b", 1.0f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.camera);
    ResetCurrentSettings();
    Attach(c.camera);
    OpenIntoSettings();
    CurrentSettingsRecord& s = CurrentSettings();
    float mn = 0, mx = 0, def = 0;
    uint32_t fl = 0;
    ASSERT_TRUE(korcam_property_range(s.camera, KORCAM_PROP_GAIN, &mn, &mx, &def, &fl));
    CMyDialog& d = Start();
    // Moves the gain with the slider first, so that the reset has a changed value to bring back.
    d.OnGainSlider(390);
    SdkSpy::Get().Clear();
    boxes.texts.clear();
    QAction* reset = d.MenuAction(res::ID_CAMERA_RESET);
    ASSERT_NE(reset, nullptr);
    ASSERT_TRUE(reset->isEnabled());
    // No answer is queued here, and the reset is still expected to go ahead, unlike in the
    // cancelled case above.
    reset->trigger();
    EXPECT_EQ(boxes.texts, QStringList{"This will reset the camera.  OK to continue?"});
    const auto gains = Writes({KORCAM_PROP_GAIN});
    ASSERT_FALSE(gains.empty());
    EXPECT_FLOAT_EQ(gains.front().second, c.factor * def + c.offset);
    EXPECT_EQ(korcam_stream_state(s.camera, 0), KORCAM_STATE_WINDOW);
    dialog.reset();
    korcam_close(s.camera);
    s.camera = nullptr;
  }
}

TEST_F(CameraSetup, AnUnreadableGainIsNotConvertedAgainAndARefusedWriteKeepsTheStoredGain) {
  Attach("shift1m:fail=40");
  OpenIntoSettings();
  CMyDialog& d = Start();
  CurrentSettingsRecord& s = CurrentSettings();
  // With the range unreadable the stored display values are used as they are.
  EXPECT_EQ(boxes.texts, QStringList{"The gain readings are invalid"});
  boxes.texts.clear();
  // The camera gives no usable range, so limits and gain are put into the record by hand to give
  // the slider something to work with.
  s.gainMinimum = 1.0f;
  s.gainMaximum = 8.0f;
  s.gain = 2.0f;
  d.OnGainSlider(400);
  EXPECT_EQ(boxes.texts, QStringList{"Failed to set the gain."});
  // The record and the label change only with a successful write; both still show 2.0 here
  // although the slider stands at 400.
  EXPECT_FLOAT_EQ(s.gain, 2.0f);
  EXPECT_EQ(static_cast<QLabel*>(d.GetDlgItem(res::IDC_GAIN_TEXT))->text(), "2.00");
}

TEST_F(CameraSetup, GainSliderWritesTheModelsCameraUnits) {
  Attach("shift1m");
  OpenIntoSettings();
  CMyDialog& d = Start();
  SdkSpy::Get().Clear();
  d.OnGainSlider(400);
  // Position 400 is 8.0 in display units, and model 160 takes 0.4 more in camera units.
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_GAIN), 8.4f);
  SdkSpy::Get().Clear();
  // 1.00 on model 160 is 1.4 in camera units.
  d.OnGainSlider(0);
  const auto w = SdkSpy::Get().Calls("set_property");
  ASSERT_FALSE(w.empty());
  // The gain must also be the last property written, so no other write follows it.
  EXPECT_EQ(w.back().id, KORCAM_PROP_GAIN);
  EXPECT_FLOAT_EQ(w.back().value, 1.4f);
  EXPECT_EQ(static_cast<QLabel*>(d.GetDlgItem(res::IDC_GAIN_TEXT))->text(), "1.00");
}

}  // namespace
}  // namespace kp::capture::test
