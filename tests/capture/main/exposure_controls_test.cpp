// The exposure controls of the main dialog: the logarithmic exposure slider with flicker rounding,
// automatic exposure's layout and the alternate exposure switch.
#include <QCheckBox>
#include <QLabel>
#include <QSlider>

#include <memory>

#include "capture/main/capture_fixture.h"
#include "capture/main/main_dialog.h"
#include "capture/model/exposure_control.h"
#include "resources/capture/ids.h"

namespace kp::capture::test {
namespace {

// Drives the main dialog against an attached camera and checks what its exposure controls do to
// the settings record, the widgets and the camera. Tests call the slider handler directly with a
// position or click a checkbox, then read the results back. The record from CurrentSettings() is
// shared with the dialog, so a reference taken once shows each later change. Start() must run
// before any control is used, and settings that the dialog should begin with are written before
// it.
class ExposureControls : public CaptureTest {
 protected:
  // The dialog goes first, while the state held by the base fixture still exists.
  void TearDown() override {
    dialog.reset();
    CaptureTest::TearDown();
  }
  // The camera is attached and the settings opened before the dialog is constructed, because the
  // dialog starts from them. The returned reference is valid until TearDown() or another Start()
  // replaces the dialog.
  CMyDialog& Start(const char* camera) {
    Attach(camera);
    OpenIntoSettings();
    KeepRecordAsLastSettings();
    dialog = std::make_unique<CMyDialog>();
    dialog->show();
    return *dialog;
  }
  std::unique_ptr<CMyDialog> dialog;
};

TEST_F(ExposureControls, SliderTopAtSixtyHertzStaysWithinSixtyPeriods) {
  CurrentSettings().lightFrequency = 60;
  CMyDialog& d = Start("mono1m");  // 2000 ms maximum; without extended range the slider ends at 500 ms
  CurrentSettingsRecord& s = CurrentSettings();
  ASSERT_EQ(s.exposureSliderCeiling, 500);
  d.OnExposureSlider(res::IDC_EXPOSURE_SLIDER, 400, true);
  // A flicker period at 60 Hz lasts 8.3333 ms, so the 500 ms at the slider's top round to 60
  // periods, 499.998 ms.
  EXPECT_NEAR(s.exposure, 60 * 8.3333f, 1e-3);
  float camera = 0;
  uint32_t flags = 0;
  korcam_get_property(s.camera, KORCAM_PROP_EXPOSURE, &camera, &flags);
  EXPECT_NEAR(camera, 499.998f, 1e-2);
  // Position 269 of 400 is about 100 ms, rounded to 12 periods.
  d.OnExposureSlider(res::IDC_EXPOSURE_SLIDER, 269, true);
  EXPECT_NEAR(s.exposure, 12 * 8.3333f, 1e-3);
  // The test never moves the slider itself, so this position was set by the dialog from the
  // rounded exposure.
  EXPECT_EQ(static_cast<QSlider*>(d.GetDlgItem(res::IDC_EXPOSURE_SLIDER))->value(), 269);
  // Following the preview, the alternate exposure moves too.
  EXPECT_FLOAT_EQ(s.alternateExposure, s.exposure);
}

TEST_F(ExposureControls, AutomaticExposureSwapsTheExposureRowForItsTarget) {
  CMyDialog& d = Start("colour5m");
  auto* aec = static_cast<QCheckBox*>(d.GetDlgItem(res::IDC_AEC));
  ASSERT_TRUE(aec->isEnabled());
  aec->click();
  const CurrentSettingsRecord& s = CurrentSettings();
  EXPECT_EQ(s.autoExposure, 1);
  // isVisibleTo() asks about visibility relative to the dialog, so the answer doesn't depend on
  // the window really being on screen.
  EXPECT_FALSE(d.GetDlgItem(res::IDC_EXPOSURE_SLIDER)->isVisibleTo(&d));
  EXPECT_TRUE(d.GetDlgItem(res::IDC_AE_TARGET_SLIDER)->isVisibleTo(&d));
  EXPECT_EQ(static_cast<QLabel*>(d.GetDlgItem(res::IDC_EXPOSURE_LABEL))->text(), "Brightness Target:");
  EXPECT_EQ(static_cast<QLabel*>(d.GetDlgItem(res::IDC_AE_TARGET_TEXT))->text(), "128");
  EXPECT_FALSE(d.IsMenuItemEnabled(res::ID_FREQ_60));
  // The target slider: position 200 of 400 is 127.5.
  d.OnExposureSlider(res::IDC_AE_TARGET_SLIDER, 200, true);
  EXPECT_EQ(static_cast<QLabel*>(d.GetDlgItem(res::IDC_AE_TARGET_TEXT))->text(), "128");
  d.OnExposureSlider(res::IDC_AE_TARGET_SLIDER, 100, true);
  // The target is linear up to 255: 100 of 400 steps give 63.75. The record keeps the fraction,
  // while the label shows whole numbers, as with 127.5 shown as 128.
  EXPECT_FLOAT_EQ(s.aeTarget, 63.75f);
  aec->click();
  EXPECT_EQ(s.autoExposure, 0);
  EXPECT_TRUE(d.GetDlgItem(res::IDC_EXPOSURE_SLIDER)->isVisibleTo(&d));
  EXPECT_EQ(static_cast<QLabel*>(d.GetDlgItem(res::IDC_EXPOSURE_LABEL))->text(), "Exposure (ms):");
  EXPECT_TRUE(d.IsMenuItemEnabled(res::ID_FREQ_60));
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

TEST_F(ExposureControls, AlternateExposureSwitchesTheCaptureExposureApart) {
  CMyDialog& d = Start("colour5m");
  CurrentSettingsRecord& s = CurrentSettings();
  auto* alt = static_cast<QCheckBox*>(d.GetDlgItem(res::IDC_ALT_EXPOSURE));
  alt->click();
  // The flag is the inverse of the checkbox: checked means that capture no longer follows the
  // preview.
  EXPECT_EQ(s.captureFollowsPreview, 0);
  EXPECT_TRUE(alt->isChecked());
  // Copied by value, since s would show a changed exposure on both sides of the comparison.
  const float preview = s.exposure;
  d.OnExposureSlider(res::IDC_ALT_EXPOSURE_SLIDER, 300, true);
  EXPECT_NE(s.alternateExposure, preview);
  EXPECT_FLOAT_EQ(s.exposure, preview);
  alt->click();
  EXPECT_EQ(s.captureFollowsPreview, 1);
  EXPECT_FLOAT_EQ(s.alternateExposure, s.exposure);
}

}  // namespace
}  // namespace kp::capture::test

namespace kp::capture::test {
namespace {

TEST_F(ExposureControls, SwitchingAutomaticExposureOffAboveTheNormalRangeTurnsExtendedRangeOn) {
  CMyDialog& d = Start("colour5m");  // 2000 ms maximum, normal range 500 ms
  CurrentSettingsRecord& s = CurrentSettings();
  auto* aec = static_cast<QCheckBox*>(d.GetDlgItem(res::IDC_AEC));
  auto* extended = static_cast<QCheckBox*>(d.GetDlgItem(res::IDC_EXTENDED_RANGE));
  ASSERT_FALSE(extended->isChecked());
  aec->click();
  // Automatic exposure reached 600 ms.
  korcam_auto_exposure_off(s.camera);
  // Set at the camera behind the dialog's back, whose checkbox stays checked, so the next click is
  // the one that switches automatic exposure off and takes over the 600 ms.
  ASSERT_TRUE(d.ExposureControl()->SetExposure(600.0f, 0));
  aec->click();
  EXPECT_EQ(s.autoExposure, 0);
  EXPECT_NEAR(s.exposure, 600.0f, 1e-3);
  // 600 ms lies beyond the normal 500 ms, so keeping it unclamped requires the extended range.
  EXPECT_TRUE(extended->isChecked());
  EXPECT_EQ(s.extendedRange, 1);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

}  // namespace
}  // namespace kp::capture::test
