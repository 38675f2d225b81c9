/*
 * Checks how the option dialogs move values between their public fields and their controls. A test
 * sets fields before show(), edits controls found by id, then presses OK or Cancel. OK checks the
 * text and copies it into the fields, or reports one message and stays open; Cancel leaves the
 * fields as they were. The screen gamma dialog differs in that it applies slider moves at once
 * through a callback and has to undo them on Cancel.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <vector>

#include "image/dialogs/option_dialogs.h"
#include "platform/ui/message_box.h"

namespace kp {
namespace {

// The helper returns void because a failing ASSERT_NE returns without a value. It leaves this
// helper and not the calling test, which runs on.
void SetText(QWidget* dlg, int id, const QString& text) {
  auto* e = qobject_cast<QLineEdit*>(kp::ui::FindControl(dlg, id));
  ASSERT_NE(e, nullptr) << id;
  e->setText(text);
}

QString Text(QWidget* dlg, int id) { return qobject_cast<QLineEdit*>(kp::ui::FindControl(dlg, id))->text(); }

void Click(QWidget* dlg, int id) {
  auto* b = qobject_cast<QAbstractButton*>(kp::ui::FindControl(dlg, id));
  ASSERT_NE(b, nullptr) << id;
  b->click();
}

// Control ids of the OK and Cancel buttons, looked up with FindControl like the other controls.
constexpr int kOk = 1, kCancel = 2;

TEST(FlatDialog, RadiusIsCheckedAgainstItsRange) {
  // Values on both sides of each limit, 2 and 3, 256 and 257, plus text with a trailing letter. A
  // refused entry leaves the default radius of 31.
  const struct {
    const char* text;
    bool accepted;
    int radius;
  } cases[] = {{"2", false, 31}, {"3", true, 3}, {"256", true, 256}, {"257", false, 31}, {"1x", false, 31}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A new recorder and dialog per case, so neither the message count nor an accepted radius
    // carries over.
    kp::ui::RecordingMessageBoxes boxes;
    CDlgFlat dlg;
    dlg.show();
    EXPECT_EQ(Text(&dlg, CDlgFlat::kRadius), "31");
    SetText(&dlg, CDlgFlat::kRadius, c.text);
    Click(&dlg, kOk);
    EXPECT_EQ(dlg.isVisible(), !c.accepted);
    EXPECT_EQ(dlg.m_radius, c.radius);
    EXPECT_EQ(boxes.texts.size(), c.accepted ? 0 : 1);
    if (!c.accepted) { EXPECT_EQ(boxes.texts.value(0), "Please enter an integer between 3 and 256."); }
  }
}

TEST(UnsharpDialog, OkTakesAllFourValuesAndARefusedOneTakesNone) {
  kp::ui::RecordingMessageBoxes boxes;
  CDlgUnsharp dlg;
  dlg.show();
  EXPECT_EQ(Text(&dlg, CDlgUnsharp::kLatitude), "0.5");
  SetText(&dlg, CDlgUnsharp::kRadius, "21");
  // Radius 21 and high 3 are valid, yet neither may reach the fields while this one is refused: OK
  // takes the four values together or not at all.
  SetText(&dlg, CDlgUnsharp::kLatitude, "2.5");  // above 2
  SetText(&dlg, CDlgUnsharp::kHigh, "3");
  Click(&dlg, kOk);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(boxes.texts, QStringList{"Please enter a number between 0 and 2."});
  EXPECT_EQ(dlg.m_radius, 11);
  EXPECT_FLOAT_EQ(dlg.m_high, 1.0f);

  // The edits still hold 21 and 3 from the refused attempt, so correcting the latitude is enough
  // for the second OK to take them.
  SetText(&dlg, CDlgUnsharp::kLatitude, "0.29");
  SetText(&dlg, CDlgUnsharp::kCombine, "1");
  Click(&dlg, kOk);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.m_radius, 21);
  EXPECT_FLOAT_EQ(dlg.m_latitude, 0.29f);
  EXPECT_FLOAT_EQ(dlg.m_high, 3.0f);
  EXPECT_FLOAT_EQ(dlg.m_combine, 1.0f);
}

TEST(UnsharpDialog, CancelKeepsTheValues) {
  CDlgUnsharp dlg;
  // Differs from the default of 11, so the check at the end tells a kept value from a reset one.
  dlg.m_radius = 40;
  dlg.show();
  SetText(&dlg, CDlgUnsharp::kRadius, "99");
  Click(&dlg, kCancel);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.m_radius, 40);
}

TEST(IncrementsDialog, UpDownControlsSpanExactlyWhatOkAccepts) {
  CDlgIncr dlg;
  dlg.m_hue = 7;
  dlg.show();
  for (int id : {CDlgIncr::kIntensity, CDlgIncr::kSaturation, CDlgIncr::kHue}) {
    auto* box = qobject_cast<QSpinBox*>(kp::ui::FindControl(&dlg, id));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->minimum(), 1);
    EXPECT_EQ(box->maximum(), 128);
  }
  auto* intensity = qobject_cast<QSpinBox*>(kp::ui::FindControl(&dlg, CDlgIncr::kIntensity));
  // Selecting the old text makes the typed digits replace it instead of being added to it.
  intensity->selectAll();
  QTest::keyClicks(intensity, "200");  // cannot go past 128
  Click(&dlg, kOk);
  // The spin box drops a digit that would take the number past its maximum. Which digits remain is
  // left open, so the test asks for a value in range and not for an exact one.
  EXPECT_LE(dlg.m_intensity, 128);
  EXPECT_GE(dlg.m_intensity, 1);
  EXPECT_EQ(dlg.m_hue, 7);
  EXPECT_EQ(dlg.m_saturation, 16);
}

// Gamma is an integer in hundredths. The accepted starts are 1, 500 and 180 in that order, so
// GetGamma must end at the last one.
TEST(ScreenGammaDialog, RefusesStartsOutsideOneToFiveHundred) {
  CDlgGammaScreen dlg(nullptr);
  const struct {
    int g;
    bool taken;
  } cases[] = {{0, false}, {-5, false}, {501, false}, {1, true}, {500, true}, {180, true}};
  for (const auto& c : cases) EXPECT_EQ(dlg.SetGamma(c.g), c.taken) << c.g;
  EXPECT_EQ(dlg.GetGamma(), 180);
}

TEST(ScreenGammaDialog, SliderAppliesAtOnceAndCancelRestoresTheStart) {
  std::vector<int> applied;
  CDlgGammaScreen dlg([&](int g) { applied.push_back(g); });
  ASSERT_TRUE(dlg.SetGamma(150));
  dlg.show();
  auto* slider = qobject_cast<QSlider*>(kp::ui::FindControl(&dlg, CDlgGammaScreen::kSlider));
  EXPECT_EQ(slider->value(), 150);
  EXPECT_EQ(Text(&dlg, CDlgGammaScreen::kValue), "1.50");
  // Loading the slider with the start value must not count as a change by the user, so the
  // callback has not run yet.
  EXPECT_TRUE(applied.empty());
  slider->setValue(220);
  EXPECT_EQ(applied, std::vector<int>{220});
  EXPECT_EQ(Text(&dlg, CDlgGammaScreen::kValue), "2.20");
  Click(&dlg, kCancel);
  // Cancel calls the callback once more with the start value, which takes back the 220 that was
  // already applied.
  EXPECT_EQ(applied, (std::vector<int>{220, 150}));
  EXPECT_EQ(dlg.GetGamma(), 150);
}

TEST(ScreenGammaDialog, SliderReachesFiveHundred) {
  std::vector<int> applied;
  CDlgGammaScreen dlg([&](int g) { applied.push_back(g); });
  ASSERT_TRUE(dlg.SetGamma(100));
  dlg.show();
  auto* slider = qobject_cast<QSlider*>(kp::ui::FindControl(&dlg, CDlgGammaScreen::kSlider));
  slider->setValue(450);
  EXPECT_EQ(slider->value(), 450);
  EXPECT_EQ(Text(&dlg, CDlgGammaScreen::kValue), "4.50");
  // The slider limits 600 to 500, so the callback receives 500. OK adds no call of its own, which
  // leaves three entries in the list.
  slider->setValue(600);
  EXPECT_EQ(slider->value(), 500);
  slider->setValue(450);
  Click(&dlg, kOk);
  EXPECT_EQ(dlg.GetGamma(), 450) << "the screen keeps 450; the command stores 400";
  EXPECT_EQ(applied, (std::vector<int>{450, 500, 450}));
}

TEST(JpegDialog, OkTakesTheCheckedQualityAndCancelDoesNot) {
  for (bool ok : {true, false}) {
    CDlgJpeg dlg;
    dlg.m_index = 1;
    dlg.show();
    // The radio ids are consecutive, so the id is kFirstRadio plus the index: m_index 1 is shown
    // by the second button.
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(kp::ui::FindControl(&dlg, CDlgJpeg::kFirstRadio + 1))->isChecked());
    Click(&dlg, CDlgJpeg::kFirstRadio + 3);  // "Average"
    Click(&dlg, ok ? kOk : kCancel);
    EXPECT_EQ(dlg.m_index, ok ? 3 : 1);
  }
}

TEST(LutDialog, InvertTwiceRestoresTheOutputs) {
  CDlgLut dlg;
  dlg.m_y1 = 0.25f;
  dlg.m_y2 = 0.9f;
  dlg.show();
  // Invert replaces each output y by 1 - y in the edits: 0.25 becomes 0.75 and 0.9 becomes 0.1.
  Click(&dlg, CDlgLut::kInvert);
  EXPECT_EQ(Text(&dlg, CDlgLut::kY1), "0.75");
  EXPECT_DOUBLE_EQ(Text(&dlg, CDlgLut::kY2).toDouble(), 0.1);
  Click(&dlg, CDlgLut::kInvert);
  EXPECT_DOUBLE_EQ(Text(&dlg, CDlgLut::kY1).toDouble(), 0.25);
  // The fields are floats, and 0.9f widened to double is not 0.9. The comparison holds only if the
  // text is rounded to a short decimal.
  EXPECT_DOUBLE_EQ(Text(&dlg, CDlgLut::kY2).toDouble(), 0.9);
  Click(&dlg, CDlgLut::kInvert);
  Click(&dlg, kOk);
  // Three clicks are an odd number, so the flag is set and the fields take the inverted outputs.
  EXPECT_TRUE(dlg.m_invert);
  EXPECT_FLOAT_EQ(dlg.m_y1, 0.75f);
}

TEST(LutDialog, ACurveTheTableWouldRefuseIsReportedAndKeepsTheDialogOpen) {
  // The smallest accepted distance x2 - x1 lies above 0.05 and at most at 0.11. The last row shows
  // that the outputs may fall from 1 to 0; it is the inputs that must increase.
  const struct {
    const char *x1, *x2, *y1, *y2;
    bool accepted;
  } cases[] = {
      {"0.2", "0.8", "0", "1", true},  {"0.5", "0.55", "0", "1", false},  // x2 - x1 = 0.05
      {"0.6", "0.4", "0", "1", false},                                    // decreasing
      {"0", "1", "1.2", "0", false},                                      // outside [0,1]
      {"0", "0.11", "1", "0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << " " << c.x2 << " " << c.y1 << " " << c.y2);
    kp::ui::RecordingMessageBoxes boxes;
    CDlgLut dlg;
    dlg.show();
    SetText(&dlg, CDlgLut::kX1, c.x1);
    SetText(&dlg, CDlgLut::kX2, c.x2);
    SetText(&dlg, CDlgLut::kY1, c.y1);
    SetText(&dlg, CDlgLut::kY2, c.y2);
    // Chosen in the refused cases too, where m_channel must still read 0: a bad curve holds back
    // the channel as well.
    Click(&dlg, CDlgLut::kFirstChannel + 2);
    Click(&dlg, kOk);
    EXPECT_EQ(dlg.isVisible(), !c.accepted);
    EXPECT_EQ(boxes.texts.size(), c.accepted ? 0 : 1);
    EXPECT_EQ(dlg.m_channel, c.accepted ? 2 : 0);
    if (c.accepted) { EXPECT_FLOAT_EQ(dlg.m_x1, QString(c.x1).toFloat()); }
  }
}

TEST(DeblurDialog, StrengthStaysWithinOneToTwoHundred) {
  // The kept column counts only where ok is true. The last row ends with Cancel, so its 300 must
  // survive although the slider can show no more than 200.
  const struct {
    int start, move, kept;
    bool ok;
  } cases[] = {{80, 250, 200, true}, {80, 0, 1, true}, {80, 100, 100, true}, {300, 150, 80 /* untouched */, false}};
  for (const auto& c : cases) {
    CDlgDeblur dlg;
    dlg.m_strength = c.start;
    dlg.show();
    auto* slider = qobject_cast<QSlider*>(kp::ui::FindControl(&dlg, CDlgDeblur::kSlider));
    EXPECT_EQ(slider->value(), std::clamp(c.start, 1, 200));
    slider->setValue(c.move);
    // The text follows the limited slider position and not the requested one: a move to 250 reads
    // 200, a move to 0 reads 1.
    EXPECT_EQ(Text(&dlg, CDlgDeblur::kValue), QString::number(std::clamp(c.move, 1, 200)));
    Click(&dlg, c.ok ? kOk : kCancel);
    EXPECT_EQ(dlg.m_strength, c.ok ? c.kept : c.start) << c.start << " -> " << c.move;
  }
}

TEST(WindowSizeDialog, BothSidesAreSixtyFourToThreeThousand) {
  // The first row sits on the lower width limit and the upper height limit; the others miss by
  // one, first in width, then in height.
  const struct {
    const char *w, *h;
    bool accepted;
  } cases[] = {{"64", "3000", true}, {"63", "600", false}, {"800", "3001", false}};
  for (const auto& c : cases) {
    kp::ui::RecordingMessageBoxes boxes;
    CDlgWindowSize dlg;
    dlg.show();
    SetText(&dlg, CDlgWindowSize::kWidth, c.w);
    SetText(&dlg, CDlgWindowSize::kHeight, c.h);
    Click(&dlg, kOk);
    EXPECT_EQ(dlg.isVisible(), !c.accepted) << c.w << "x" << c.h;
    // Packs both sides into one number, 643000 here, without overlap because a height stays below
    // 10000. The expected size is that of the one accepted row, so another accepted row needs its
    // own.
    if (c.accepted) { EXPECT_EQ(dlg.m_width * 10000 + dlg.m_height, 64 * 10000 + 3000); }
  }
}

}  // namespace
}  // namespace kp
