// The Crop and Manual White Balance dialogs, the latter on a simulated camera.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "acquire/dialogs/dlg_crop.h"
#include "acquire/dialogs/dlg_manual_wb.h"
#include "pellcam/pellcam.h"
#include "platform/korcamapi/korcamapi_sim.h"
#include "platform/system/profile.h"
#include "platform/ui/dialog.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

// The type must match the control behind the id. qobject_cast gives null for another type, and the
// tests use the result without checking it.
template <typename T>
T* Control(QWidget* dialog, int id) {
  return qobject_cast<T*>(kp::ui::FindControl(dialog, id));
}

// ---- Crop ----

struct RegionCase {
  // Left, top, right and bottom, with right and bottom exclusive: 100 to 400 is 300 wide.
  int l, t, r, b;
  QRect expected;
};

// Each axis is judged by itself. An edge outside the image or a length under 32 replaces that axis
// with the full side and leaves the other as it was. For example, 131 - 100 = 31 gives 0 to 1000
// across, while 50 to 350 stays down the image. Reversed edges give a negative length and fall
// under the same rule.
TEST(CropDialog, RegionOutsideTheImageOrUnder32PixelsBecomesTheWholeSide) {
  const QSize image(1000, 800);
  const RegionCase cases[] = {
      {100, 50, 400, 350, QRect(100, 50, 300, 300)},   // kept
      {-1, 50, 400, 350, QRect(0, 50, 1000, 300)},     // left outside: whole width
      {100, 50, 1001, 350, QRect(0, 50, 1000, 300)},   // right outside
      {100, 50, 131, 350, QRect(0, 50, 1000, 300)},    // 31 wide
      {100, 50, 132, 82, QRect(100, 50, 32, 32)},      // 32 x 32 kept
      {100, 800, 400, 900, QRect(100, 0, 300, 800)},   // top at the edge
      {400, 50, 100, 350, QRect(0, 50, 1000, 300)},    // reversed edges
  };
  for (const RegionCase& c : cases) {
    EXPECT_EQ(kp::CDlgCrop::Validate(c.l, c.t, c.r, c.b, image), c.expected) << c.l << "," << c.t << "," << c.r
                                                                              << "," << c.b;
  }
}

TEST(CropDialog, CentreAndWidthPlaceTheRegionAndWriteItBackAtOnce) {
  std::vector<QRect> applied;
  // The callback records each region the dialog hands out, so the tests can check what was applied
  // and not just what the fields show.
  kp::CDlgCrop dialog(QRect(100, 100, 300, 200), QSize(1000, 800), [&](const QRect& r) { applied.push_back(r); },
                      nullptr);
  auto* centre = Control<QCheckBox>(&dialog, kp::CDlgCrop::kCentre);
  auto* width = Control<QLineEdit>(&dialog, kp::CDlgCrop::kWidth);
  auto* left = Control<QLineEdit>(&dialog, kp::CDlgCrop::kLeft);
  width->setText(QStringLiteral("300"));
  Control<QLineEdit>(&dialog, kp::CDlgCrop::kHeight)->setText(QStringLiteral("200"));
  // Setting the text of a line edit does not emit editingFinished, so the two sizes typed above
  // are taken up when this box is switched.
  centre->setChecked(true);
  ASSERT_FALSE(applied.empty());
  // (1000 - 300) / 2 and (800 - 200) / 2.
  EXPECT_EQ(applied.back(), QRect(350, 300, 300, 200));
  // With centring on, the position follows from the size, so the left edge is no longer open to
  // typing.
  EXPECT_FALSE(left->isEnabled());
  width->setText(QStringLiteral("501"));
  // The signal is emitted by hand because setText does not raise it. It stands for the user
  // leaving the field.
  emit width->editingFinished();
  EXPECT_EQ(applied.back(), QRect(249, 300, 501, 200));  // (1000 - 501) / 2 by integer division
  EXPECT_EQ(left->text(), QStringLiteral("249"));
  // The right edge is exclusive: 249 + 501 = 750.
  EXPECT_EQ(Control<QLineEdit>(&dialog, kp::CDlgCrop::kRight)->text(), QStringLiteral("750"));
  // A width under 32 gives the whole width.
  width->setText(QStringLiteral("20"));
  emit width->editingFinished();
  EXPECT_EQ(applied.back(), QRect(0, 300, 1000, 200));
}

TEST(CropDialog, OkStoresTheOptionsAndCancelStoresNothing) {
  kp::sys::Profile& profile = kp::sys::AppProfile();
  // Known zeros are stored first, so that the check after Cancel can tell an unchanged value from
  // a written one.
  profile.WriteProfileInt("MASK", "ROI", 0);
  profile.WriteProfileInt("ROI", "RETAIN", 0);
  {
    kp::CDlgCrop dialog(QRect(0, 0, 640, 480), QSize(640, 480), nullptr, nullptr);
    Control<QCheckBox>(&dialog, kp::CDlgCrop::kMask)->setChecked(true);
    Control<QCheckBox>(&dialog, kp::CDlgCrop::kRetain)->setChecked(true);
    dialog.reject();
  }
  // The default of -1 differs from both stored states, so a missing key cannot pass for an
  // unticked box.
  EXPECT_EQ(profile.GetProfileInt("MASK", "ROI", -1), 0);
  EXPECT_EQ(profile.GetProfileInt("ROI", "RETAIN", -1), 0);
  {
    kp::CDlgCrop dialog(QRect(0, 0, 640, 480), QSize(640, 480), nullptr, nullptr);
    Control<QCheckBox>(&dialog, kp::CDlgCrop::kMask)->setChecked(true);
    Control<QCheckBox>(&dialog, kp::CDlgCrop::kRetain)->setChecked(true);
    dialog.SetMaskColour(QColor(10, 20, 30));
    dialog.accept();
  }
  EXPECT_EQ(profile.GetProfileInt("MASK", "ROI", -1), 1);
  EXPECT_EQ(profile.GetProfileInt("ROI", "RETAIN", -1), 1);
  EXPECT_EQ(profile.GetProfileInt("MASK", "COLOR", -1), 10 | (20 << 8) | (30 << 16));  // 0x00BBGGRR
}

// ---- Manual White Balance ----

class ManualWhiteBalance : public ::testing::Test {
 protected:
  // Puts one simulated camera of the given model in place and opens it. The order matters: the
  // model is set before the cameras are enumerated, and the serial number found there goes to the
  // constructor. A name filled in by the constructor is taken as proof that the camera opened.
  void Open(const std::string& model) {
    ASSERT_TRUE(korcam_sim::set_cameras(model));
    folder_ = kp::test::TempRoot() / ("mwb-" + model);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    unsigned long serials[pellcam::kMaxCameras] = {};
    ASSERT_EQ(pellcam::EnumCameras(serials), 1);
    std::string name;
    camera_ = std::make_unique<pellcam::CPellixVision>(1, serials[0], &lut_, &histogram_, &overlay_,
                                                       folder_.string() + "/", &name);
    ASSERT_FALSE(name.empty());
  }
  // The camera object goes first, while its simulated device still exists. Only then is the
  // simulated camera list changed.
  void TearDown() override {
    camera_.reset();
    korcam_sim::set_cameras("");
  }
  float Property(int32_t id) {
    float v = 0;
    uint32_t flags = 0;
    korcam_get_property(camera_->camera, id, &v, &flags);
    return v;
  }

  // The camera receives pointers to these three objects. They are declared before it, so they are
  // destroyed after it.
  pellcam::CLiveLut lut_;
  pellcam::CHistogram histogram_;
  pellcam::CBitmapOverlay overlay_;
  fs::path folder_;
  std::unique_ptr<pellcam::CPellixVision> camera_;
};

// The sliders work in hundredths, so 200 means a gain of 2.0, and moving one changes the camera
// parameters at once. Cancel therefore has to write the old gains back. The dialog has one green
// value for two gains, so green 2 returns as 1.10 and not as its former 1.30.
TEST_F(ManualWhiteBalance, CancelRestoresTheGainsItFoundAndBothGreensTakeTheFirstGreen) {
  Open("colour1m");
  pellcam::CImagingParameters& p = camera_->parameters;
  p.gain_red = 1.20f;
  p.gain_green1 = 1.10f;
  p.gain_green2 = 1.30f;  // the camera's greens differ: the dialog shows green 1
  p.gain_blue = 1.40f;
  // The gains are in place before the dialog is built, because the values it finds at opening are
  // the ones Cancel goes back to.
  camera_->Update_AnalogColorGains();
  {
    kp::CDlgManualWB dialog(*camera_, nullptr);
    Control<QSlider>(&dialog, kp::CDlgManualWB::kGreenSlider)->setValue(200);
    Control<QSlider>(&dialog, kp::CDlgManualWB::kRedSlider)->setValue(250);
    EXPECT_FLOAT_EQ(p.gain_green1, 2.0f);
    EXPECT_FLOAT_EQ(p.gain_green2, 2.0f);
    EXPECT_FLOAT_EQ(p.gain_red, 2.5f);
    dialog.reject();
  }
  EXPECT_FLOAT_EQ(p.gain_red, 1.20f);
  EXPECT_FLOAT_EQ(p.gain_green1, 1.10f);
  EXPECT_FLOAT_EQ(p.gain_green2, 1.10f) << "the green shown at opening, for both";
  EXPECT_FLOAT_EQ(p.gain_blue, 1.40f);
}

TEST_F(ManualWhiteBalance, TypedValueIsClampedToTheBoundsAndReachesTheCamera) {
  Open("colour1m");
  // The limits are read from the opened camera, so the test holds for whatever range the model
  // reports.
  const float max = camera_->maximum.gain_red, min = camera_->minimum.gain_blue;
  bool okRan = false;
  kp::CDlgManualWB dialog(*camera_, [&] { okRan = true; });
  auto* red = Control<QLineEdit>(&dialog, kp::CDlgManualWB::kRedEdit);
  red->setText(QStringLiteral("99"));
  emit red->editingFinished();
  EXPECT_FLOAT_EQ(camera_->parameters.gain_red, max);
  EXPECT_EQ(red->text().toFloat(), max);
  // The field and the slider must follow the clamped gain, not the typed 99. The slider position
  // is the gain times 100 with the fraction cut off.
  EXPECT_EQ(Control<QSlider>(&dialog, kp::CDlgManualWB::kRedSlider)->value(), static_cast<int>(max * 100));
  auto* blue = Control<QLineEdit>(&dialog, kp::CDlgManualWB::kBlueEdit);
  blue->setText(QStringLiteral("-3"));
  emit blue->editingFinished();
  EXPECT_FLOAT_EQ(camera_->parameters.gain_blue, min);
  // The OK callback runs on accept, and unlike Cancel this path leaves the gains as they are.
  dialog.accept();
  EXPECT_TRUE(okRan);
  EXPECT_FLOAT_EQ(camera_->parameters.gain_red, max) << "OK keeps the new gains";
}

// On this model the green controls still exist but are disabled, so looking them up by id works as
// before.
TEST_F(ManualWhiteBalance, SingleGreenCameraOffersNoGreenSlider) {
  Open("hd1m");
  kp::CDlgManualWB dialog(*camera_, nullptr);
  EXPECT_FALSE(Control<QSlider>(&dialog, kp::CDlgManualWB::kGreenSlider)->isEnabled());
  EXPECT_FALSE(Control<QLineEdit>(&dialog, kp::CDlgManualWB::kGreenEdit)->isEnabled());
}

}  // namespace
