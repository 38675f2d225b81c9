// The camera, colour and flip panels drive the simulated camera: what a user
// does in a panel reaches the camera object's parameters and, through the
// library, the SDK's properties.
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>

#include <cmath>

#include "panel_fixture.h"
#include "platform/korcamapi/korcamapi.h"

namespace paneltest {
namespace {

using kp::acquire::CDlgControlCamera;
using kp::acquire::CDlgControlEx;
using kp::acquire::CDlgControlGeometry;

// The event is sent synchronously to the panel itself, so the key's effects can be checked on the
// next line and no focus is needed.
void PressKey(QWidget* panel, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(panel, &press);
}

// One user action in a panel and the property write it must end in.
struct ChangeCase {
  const char* what;
  int group;  // panel group
  std::function<void(QWidget*)> act;
  // SDK property id, looked up among the writes that the spy recorded.
  int32_t property;
  // Value in the SDK's scale, which can differ from the one typed: contrast 100 in the panel is
  // 2.0 here.
  float value;
};

// The rows run in order on one camera and the flip rows build on each other: horizontal on gives
// 3, vertical added gives 1, and horizontal clicked off again gives 0. Moving one of them changes
// what the next must expect. Sliders hold whole positions, so gain 250 stands for 2.50, while the
// exposure slider is logarithmic: position 80 is 10^(80/44) - 1, about 64.79.
TEST_F(PanelTest, PanelChangesReachTheCamera) {
  OpenPanels();
  const ChangeCase cases[] = {
      {"exposure typed", 2, [](QWidget* p) { Type(p, CDlgControlCamera::kExposureValue, "120"); },
       KORCAM_PROP_EXPOSURE, 120.0f},
      {"exposure slider 80", 2, [](QWidget* p) { Slide(p, CDlgControlCamera::kExposureSlider, 80); },
       KORCAM_PROP_EXPOSURE, static_cast<float>(std::pow(10.0, 80 / 44.0) - 1.0)},
      {"gain slider 250", 2, [](QWidget* p) { Slide(p, CDlgControlCamera::kGainSlider, 250); }, 40, 2.5f},
      {"gain typed", 2, [](QWidget* p) { Type(p, CDlgControlCamera::kGainValue, "3.25"); }, 40, 3.25f},
      {"gamma typed", 2, [](QWidget* p) { Type(p, CDlgControlCamera::kGammaValue, "0.8"); }, 5, 0.8f},
      {"gamma slider", 2, [](QWidget* p) { Slide(p, CDlgControlCamera::kGammaSlider, 120); }, 5, 1.2f},
      {"saturation typed", 7, [](QWidget* p) { Type(p, CDlgControlEx::kSaturationValue, "1.5"); }, 3, 1.5f},
      {"hue slider", 7, [](QWidget* p) { Slide(p, CDlgControlEx::kHueSlider, 12); }, 2, 12.0f},
      {"brightness typed", 7, [](QWidget* p) { Type(p, CDlgControlEx::kBrightnessValue, "-7"); }, 0, -7.0f},
      {"contrast typed 150 is clamped to 100", 7, [](QWidget* p) { Type(p, CDlgControlEx::kContrastValue, "150"); },
       1, 2.0f},
      {"contrast typed -150 is clamped to -100", 7,
       [](QWidget* p) { Type(p, CDlgControlEx::kContrastValue, "-150"); }, 1, 0.0f},
      {"horizontal flip", 5, [](QWidget* p) { Control<QCheckBox>(p, CDlgControlGeometry::kHorizontal)->click(); }, 66,
       3.0f},
      {"both flips", 5, [](QWidget* p) { Control<QCheckBox>(p, CDlgControlGeometry::kVertical)->click(); }, 66, 1.0f},
      {"vertical flip only", 5,
       [](QWidget* p) { Control<QCheckBox>(p, CDlgControlGeometry::kHorizontal)->click(); }, 66, 0.0f},
  };
  for (const ChangeCase& c : cases) {
    // Clearing before each action makes LastWrite return NaN if the action writes nothing. NaN
    // fails EXPECT_NEAR, so a write left by an earlier row can't pass for this one.
    camtest::SdkSpy::Get().Clear();
    c.act(panels->GroupPanel(c.group));
    EXPECT_NEAR(LastWrite(c.property), c.value, 1e-4) << c.what;
  }
  // State left by the last contrast and flip rows. The camera keeps contrast in the SDK's scale,
  // where the clamped -100 is 0.0, while the edit goes on showing the panel's -100.
  EXPECT_NEAR(cam->parameters.contrast, 0.0f, 1e-6);
  EXPECT_EQ(cam->parameters.flip_h, 0);
  EXPECT_EQ(cam->parameters.flip_v, 1);
  EXPECT_EQ(Text(panels->Colour(), CDlgControlEx::kContrastValue), "-100");
}

// Each edit is left through Type, which emits editingFinished, and the result is read in three
// places: the text, the camera parameter and the slider.
TEST_F(PanelTest, TypedValuesAreClampedSilentlyToTheShownRange) {
  OpenPanels();
  CDlgControlCamera* p = panels->CameraPanel();
  Type(p, CDlgControlCamera::kExposureValue, "9999");
  EXPECT_EQ(Text(p, CDlgControlCamera::kExposureValue), "500.000");
  EXPECT_EQ(cam->parameters.exposure, 500.0f);
  // The logarithmic scale cut to a whole position: 44 * log10(500 + 1) is about 118.8, which gives
  // 118.
  EXPECT_EQ(Control<QSlider>(p, CDlgControlCamera::kExposureSlider)->value(), 118);
  Type(p, CDlgControlCamera::kGainValue, "-4");
  // Compared with the minimum shown beside the edit, so the test does not depend on the camera's
  // exact lowest gain.
  EXPECT_EQ(Text(p, CDlgControlCamera::kGainValue), Text(p, CDlgControlCamera::kGainMin));
  EXPECT_LT(cam->parameters.gain, 1.5f);
  Type(p, CDlgControlCamera::kGammaValue, "not a number");
  // Text that is no number ends at the minimum, not at the previous gamma.
  EXPECT_EQ(cam->parameters.gamma, cam->minimum.gamma);
  // A hue typed with decimals keeps them; its slider takes the whole part.
  Type(panels->Colour(), CDlgControlEx::kHueValue, "12.7");
  EXPECT_NEAR(cam->parameters.hue, 12.7f, 1e-5);
  EXPECT_EQ(Control<QSlider>(panels->Colour(), CDlgControlEx::kHueSlider)->value(), 12);
}

// With auto exposure on, the exposure belongs to the camera: its slider is locked, the target
// slider opens, and Enter applies the other edits while passing over the exposure.
TEST_F(PanelTest, AutoExposureLocksTheExposureAndEnterLeavesItAlone) {
  OpenPanels();
  CDlgControlCamera* p = panels->CameraPanel();
  Control<QCheckBox>(p, CDlgControlCamera::kAutoExposure)->click();
  EXPECT_EQ(cam->parameters.auto_exposure, 1);
  EXPECT_FALSE(Control<QSlider>(p, CDlgControlCamera::kExposureSlider)->isEnabled());
  EXPECT_TRUE(Control<QSlider>(p, CDlgControlCamera::kTargetSlider)->isEnabled());

  // The target slider is read by the camera's auto exposure: no SDK call.
  camtest::SdkSpy::Get().Clear();
  Slide(p, CDlgControlCamera::kTargetSlider, 90);
  EXPECT_EQ(cam->parameters.auto_exposure_target, 90);
  EXPECT_TRUE(Writes().empty());

  // The edits below are filled with setText alone, without editingFinished, so all three values
  // are still pending when Return is pressed. The exposure is kept here to show that the pending
  // 300 is not applied.
  const float exposure = cam->parameters.exposure;
  Control<QLineEdit>(p, CDlgControlCamera::kExposureValue)->setText("300");
  Control<QLineEdit>(p, CDlgControlCamera::kGainValue)->setText("2");
  Control<QLineEdit>(p, CDlgControlCamera::kGammaValue)->setText("1.4");
  PressKey(p, Qt::Key_Return);
  EXPECT_EQ(cam->parameters.exposure, exposure);
  EXPECT_FLOAT_EQ(cam->parameters.gain, 2.0f);
  EXPECT_FLOAT_EQ(cam->parameters.gamma, 1.4f);

  // The live view's command flips it back.
  host.panels->ToggleAutoExposure();
  // The toggle came through the sink the host holds, not through the check box, so the box and the
  // slider must follow the camera's state.
  EXPECT_EQ(cam->parameters.auto_exposure, 0);
  EXPECT_FALSE(Control<QCheckBox>(p, CDlgControlCamera::kAutoExposure)->isChecked());
  EXPECT_TRUE(Control<QSlider>(p, CDlgControlCamera::kExposureSlider)->isEnabled());
}

// The extended range raises the maximum from 500 to 2000. Switching it off while the exposure is
// above 500 must pull the exposure down along with the limit.
TEST_F(PanelTest, SwitchingTheExtendedRangeOffBringsTheExposureBackFirst) {
  OpenPanels();
  CDlgControlCamera* p = panels->CameraPanel();
  auto* extended = Control<QCheckBox>(p, CDlgControlCamera::kExtended);
  extended->click();
  EXPECT_EQ(cam->maximum.exposure, 2000.0f);
  // Same scale as for the normal range: 44 * log10(2000 + 1) is about 145.3, which gives 145.
  EXPECT_EQ(Control<QSlider>(p, CDlgControlCamera::kExposureSlider)->maximum(), 145);
  // 1500 is valid only in the extended range; with the normal one it would be clamped to 500 and
  // the switch back would have nothing to correct.
  Type(p, CDlgControlCamera::kExposureValue, "1500");
  EXPECT_EQ(cam->parameters.exposure, 1500.0f);
  // Drops the writes made for 1500, so that the final check sees just those caused by switching
  // off.
  camtest::SdkSpy::Get().Clear();
  extended->click();
  EXPECT_EQ(cam->parameters.exposure, 500.0f);
  EXPECT_EQ(cam->maximum.exposure, 500.0f);
  EXPECT_EQ(Control<QSlider>(p, CDlgControlCamera::kExposureSlider)->maximum(), 118);
  EXPECT_EQ(Text(p, CDlgControlCamera::kExposureValue), "500.000");
  EXPECT_FALSE(Writes().empty());  // applied to the camera
}

// Comparing the whole list pins the number and order of the writes as well as their values:
// saturation 1, hue 0, brightness 0, contrast 1. A contrast of 1.0 in the SDK's scale is the
// middle between the 0.0 and 2.0 of the panel's ends.
TEST_F(PanelTest, ResetAppliesTheFourNeutralValues) {
  OpenPanels();
  camtest::SdkSpy::Get().Clear();
  Control<QPushButton>(panels->Colour(), CDlgControlEx::kReset)->click();
  const std::vector<camtest::PropertyWrite> expected = {
      {3, 1.0f, 0x80000000u}, {2, 0.0f, 0x80000000u}, {0, 0.0f, 0x80000000u}, {1, 1.0f, 0x80000000u}};
  EXPECT_EQ(Writes(), expected);
}

TEST_F(PanelTest, CoolingIsOfferedOnlyWhereTheCameraCools) {
  OpenPanels("cool1m:noise=0:stage=0");
  CDlgControlCamera* p = panels->CameraPanel();
  auto* cooling = Control<QCheckBox>(p, CDlgControlCamera::kCooling);
  EXPECT_TRUE(cooling->isEnabled());
  // Brings cooling to a known on state whatever the camera started with, so that the next click
  // surely switches it off.
  if (!cooling->isChecked()) cooling->click();
  camtest::SdkSpy::Get().Clear();
  cooling->click();  // off
  EXPECT_EQ(cam->parameters.cooling, 0);
  // Switching off takes exactly these two writes, in this order, and the temperature text is
  // emptied with them.
  EXPECT_EQ(Writes(), (std::vector<camtest::PropertyWrite>{{108, 0.0f, 0u}, {118, 0.0f, 0u}}));
  EXPECT_TRUE(Text(p, CDlgControlCamera::kTemperature).isEmpty());
  cooling->click();  // on
  // The reading is requested through the sink, so the test waits for no timer.
  host.panels->ShowTemperature();
  EXPECT_FALSE(Text(p, CDlgControlCamera::kTemperature).isEmpty());
}

TEST_F(PanelTest, ACameraThatCannotCoolNeverShowsATemperature) {
  OpenPanels();
  CDlgControlCamera* p = panels->CameraPanel();
  EXPECT_FALSE(Control<QCheckBox>(p, CDlgControlCamera::kCooling)->isEnabled());
  // Even an explicit request must leave the field empty when the camera has no cooling.
  host.panels->ShowTemperature();
  EXPECT_TRUE(Text(p, CDlgControlCamera::kTemperature).isEmpty());
}

// The host opens no window; it stores the requested state and returns it from LiveWindowOpen. That
// stored state lets the second click find the window open and ask for it to be closed.
TEST_F(PanelTest, PreviewButtonOpensAndClosesTheLiveWindowAtSensorSize) {
  OpenPanels();
  auto* preview = Control<QPushButton>(panels->CameraPanel(), CDlgControlCamera::kPreview);
  preview->click();
  EXPECT_EQ(host.newWindowSize, QSize(cam->sensor_width, cam->sensor_height));
  preview->click();
  EXPECT_EQ(host.liveRequests, (std::vector<bool>{true, false}));
}

// MakePanels is called directly because OpenPanels asserts that a camera was opened. The host's
// camera pointer stays null throughout.
TEST_F(PanelTest, WithoutACameraEveryPanelIsDisabledAndDoesNothing) {
  Attach("");
  MakePanels();
  // Group numbers start at 1 and run up to and including kGroups.
  for (int g = 1; g <= kp::acquire::CCameraPanels::kGroups; ++g)
    EXPECT_FALSE(panels->GroupPanel(g)->isEnabled()) << "group " << g;
  // The handlers are called directly, since click() on a disabled button does nothing and would
  // leave their own handling of a null camera untested.
  panels->Capture()->OnCapture();
  panels->Capture()->OnAdd();
  panels->Capture()->OnWhiteBalance();
  panels->CameraPanel()->ApplyEdits();
  panels->Colour()->ApplyEdits();
  panels->Timer()->OnStart();
  EXPECT_EQ(host.captures, 0);
  EXPECT_FALSE(panels->Timer()->Series().Running());
  EXPECT_TRUE(Control<QPushButton>(panels->CameraPanel(), CDlgControlCamera::kPreview)->isHidden());
  // Still capture names its files all the same.
  ASSERT_TRUE(host.namer);
  EXPECT_FALSE(host.namer(false).empty());
}

// Update needs both a selected preset and a change made after it was selected. The gain moved
// before any preset exists enables nothing, and a new preset that matches the camera leaves the
// button disabled until the saturation moves.
TEST_F(PanelTest, SlidersEnableUpdateOnlyWhileAPresetIsSelected) {
  OpenPanels();
  auto* update = Control<QPushButton>(panels->Capture(), kp::acquire::CDlgCapture::kUpdate);
  Slide(panels->CameraPanel(), CDlgControlCamera::kGainSlider, 200);
  EXPECT_FALSE(update->isEnabled());
  cam->Create_Preset("one");
  panels->Capture()->Refresh();
  EXPECT_FALSE(update->isEnabled());
  Slide(panels->Colour(), CDlgControlEx::kSaturationSlider, 120);
  EXPECT_TRUE(update->isEnabled());
}

}  // namespace
}  // namespace paneltest
