/*
 * Drives two image adjustment dialogs and a comparison pane against one live preview. The fixture
 * fills a 40 x 20 image, hands its bytes to the preview and keeps both for the test. A dialog
 * takes the pair through SetTarget, which must succeed before its sliders are moved; each move
 * then shows up in the preview, the value text and the dialog's fields.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSlider>

#include <vector>

#include "image/dialogs/adjust_dialogs.h"

namespace kp {
namespace {

class AdjustDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // BGR888 puts red at byte 2 of a pixel. A row takes 40 * 3 = 120 bytes, a multiple of 4, so
    // QImage adds no padding and constBits() is tightly packed.
    original = QImage(40, 20, QImage::Format_BGR888);
    original.fill(QColor(200, 60, 30));
    ASSERT_TRUE(preview.Setup(40, 20, original.constBits()));
  }
  static QSlider* Slider(QWidget* d, int id) { return qobject_cast<QSlider*>(kp::ui::FindControl(d, id)); }
  static QString Text(QWidget* d, int id) { return qobject_cast<QLineEdit*>(kp::ui::FindControl(d, id))->text(); }
  QImage original;
  CAdjustPreview preview;
};

TEST_F(AdjustDialogs, InteractiveRefusesNoPreviewAndClampsItsPageSizes) {
  CDlgInteractive none;
  EXPECT_FALSE(none.SetTarget(nullptr, original, 16, 16, 16));
  CDlgInteractive dlg;
  ASSERT_TRUE(dlg.SetTarget(&preview, original, 0, 300, 40));
  EXPECT_EQ(Slider(&dlg, CDlgInteractive::kHue)->pageStep(), 1);
  EXPECT_EQ(Slider(&dlg, CDlgInteractive::kSaturation)->pageStep(), 255);
  EXPECT_EQ(Slider(&dlg, CDlgInteractive::kIntensity)->pageStep(), 40);
  EXPECT_EQ(Slider(&dlg, CDlgInteractive::kIntensity)->minimum(), -255);
  EXPECT_EQ(Slider(&dlg, CDlgInteractive::kIntensity)->maximum(), 255);
}

TEST_F(AdjustDialogs, InteractiveSlidersDriveThePreviewAndTheValues) {
  CDlgInteractive dlg;
  ASSERT_TRUE(dlg.SetTarget(&preview, original, 16, 16, 16));
  dlg.show();
  const std::vector<std::uint8_t> before = preview.Render();
  // One page down from 0 with page size 16 gives -16, so this also checks that SetTarget's page
  // size is in use.
  Slider(&dlg, CDlgInteractive::kIntensity)->triggerAction(QAbstractSlider::SliderPageStepSub);
  Slider(&dlg, CDlgInteractive::kHue)->setValue(30);
  EXPECT_EQ(preview.IntensityOffset(), -16);
  EXPECT_EQ(preview.HueOffset(), 30);
  EXPECT_EQ(preview.SaturationOffset(), 0);
  EXPECT_NE(preview.Render(), before);
  EXPECT_EQ(Text(&dlg, CDlgInteractive::kIntensityValue), "-16");
  EXPECT_EQ(Text(&dlg, CDlgInteractive::kHueValue), "30");
  EXPECT_EQ(dlg.m_intensity, -16);
  EXPECT_EQ(dlg.m_hue, 30);
}

TEST_F(AdjustDialogs, GammaSliderShowsTheGammaAndDarkensThePreview) {
  CDlgGammaImage dlg;
  EXPECT_FALSE(CDlgGammaImage().SetTarget(nullptr, original));
  ASSERT_TRUE(dlg.SetTarget(&preview, original));
  dlg.show();
  EXPECT_EQ(Slider(&dlg, CDlgGammaImage::kSlider)->value(), 100);
  // Byte 2 is the red of the first pixel, about 200. With exponent 2 it falls to about 255 * (200
  // / 255)^2 = 157.
  const int redBefore = preview.Render()[2];
  Slider(&dlg, CDlgGammaImage::kSlider)->setValue(50);  // gamma 0.5: exponent 2, darker
  EXPECT_EQ(dlg.m_gamma, 50);
  EXPECT_EQ(Text(&dlg, CDlgGammaImage::kValue), "0.5");
  EXPECT_LT(preview.Render()[2], redBefore);
}

TEST_F(AdjustDialogs, TheComparisonShowsPreviewAndOriginalSideBySide) {
  CAdjustComparison pane(&preview, original);
  pane.resize(400, 120);
  // QRect::right() is left + width - 1, so a value below 200 keeps the preview inside the left
  // half of the 400 pixel pane.
  EXPECT_LT(pane.PreviewRect().right(), 200);
  EXPECT_GE(pane.OriginalRect().left(), 200);
  EXPECT_EQ(pane.PreviewRect().size(), pane.OriginalRect().size());
  EXPECT_EQ(pane.PreviewRect().width(), 2 * pane.PreviewRect().height()) << "aspect 2:1 kept";
}

}  // namespace
}  // namespace kp
