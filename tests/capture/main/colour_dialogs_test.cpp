// White balance with the simulated camera and the colour and tone dialogs.
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include <memory>

#include "capture/main/capture_fixture.h"
#include "capture/main/colour_dialogs.h"
#include "capture/main/main_dialog.h"
#include "capture/main/preview.h"
#include "resources/capture/ids.h"

namespace kp::capture::test {
namespace {

// These tests attach a simulated camera, open it into the shared settings record and drive the
// main dialog and its colour dialogs. Start must come first in each test, because the dialogs and
// the Read helper work on the camera it opens. Commands go through the menu, while dialog handlers
// are called directly. The results are then compared in up to three places: the settings record,
// the camera's own property and the text on screen.
class ColourDialogs : public CaptureTest {
 protected:
  // The main dialog goes before the base fixture is torn down, since its destruction still saves
  // the open camera's settings.
  void TearDown() override {
    dialog.reset();
    CaptureTest::TearDown();
  }
  // The camera must be open before the dialog is built, and the exposure is shortened in between.
  // The returned reference lasts until TearDown or another Start.
  CMyDialog& Start(const char* camera) {
    Attach(camera);
    OpenIntoSettings();
    CurrentSettings().exposure = 5.0f;  // short settle waits
    dialog = std::make_unique<CMyDialog>();
    dialog->show();
    return *dialog;
  }
  // The call's result is not checked; v starts at -1 so that an unfilled value does not pass for a
  // plausible gain.
  static float Read(int32_t id) {
    float v = -1;
    uint32_t f = 0;
    korcam_get_property(CurrentSettings().camera, id, &v, &f);
    return v;
  }
  // Both casts are unchecked: d must be a CDialog and id must name a label in it.
  static QString Text(QWidget* d, int id) {
    return static_cast<QLabel*>(static_cast<kp::ui::CDialog*>(d)->GetDlgItem(id))->text();
  }
  std::unique_ptr<CMyDialog> dialog;
};

TEST_F(ColourDialogs, OneShotBalanceAimsTheGainsAtTheTarget) {
  CMyDialog& d = Start("colour1m:noise=0:stage=0");
  CurrentSettingsRecord& s = CurrentSettings();
  // Set on the camera only, so the record can match it below only if the command stores the gains.
  korcam_set_property(s.camera, KORCAM_PROP_GAIN_RED, 3.0f, 0);  // far off balance
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_WB_GLOBAL));
  // The stored gains are the camera's, and the red gain came back toward the others.
  EXPECT_FLOAT_EQ(s.red, Read(KORCAM_PROP_GAIN_RED));
  EXPECT_FLOAT_EQ(s.blue, Read(KORCAM_PROP_GAIN_BLUE));
  EXPECT_LT(s.red, 3.0f);
  // A warmer target asks for more red than the neutral one.
  const float neutralRed = s.red / s.green1;
  // Red is now wanted at 255/200 = 1.275 times green. Dividing by green1 cancels any common
  // scaling of the gains, and the 1.1 factor leaves room for an inexact balance.
  s.wbTargetRed = 255;
  s.wbTargetGreen = 200;
  s.wbTargetBlue = 200;
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_WB_GLOBAL));
  EXPECT_GT(s.red / s.green1, neutralRed * 1.1f);
}

TEST_F(ColourDialogs, SpotBalanceIsArmedByTheCommandAndRunByOneClick) {
  CMyDialog& d = Start("colour1m");
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_WB_SPOT));
  EXPECT_TRUE(d.SpotArmed());
  // Choosing the command again disarms it, so a third choice is needed before the balance can run.
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_WB_SPOT));
  EXPECT_FALSE(d.SpotArmed());
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_WB_SPOT));
  korcam_set_property(CurrentSettings().camera, KORCAM_PROP_GAIN_RED, 3.0f, 0);
  d.WhiteBalanceSpotAt(100, 50);
  EXPECT_FALSE(d.SpotArmed());
  EXPECT_FLOAT_EQ(CurrentSettings().red, Read(KORCAM_PROP_GAIN_RED));
  EXPECT_NE(CurrentSettings().red, 3.0f);
}

TEST_F(ColourDialogs, TargetDialogKeepsItsValuesWithinABytesRange) {
  Start("colour1m");
  CWBTarget dlg(dialog.get());
  auto* r = static_cast<QLineEdit*>(dlg.GetDlgItem(CWBTarget::IDC_R));
  auto* g = static_cast<QLineEdit*>(dlg.GetDlgItem(CWBTarget::IDC_G));
  // setText does not count as the user leaving the field, so the handler that limits the value is
  // called by hand.
  r->setText("300");
  dlg.OnEditLeft(CWBTarget::IDC_R);
  EXPECT_EQ(r->text(), "255");
  g->setText("");
  dlg.OnEditLeft(CWBTarget::IDC_G);
  EXPECT_EQ(g->text(), "0");
  static_cast<QLineEdit*>(dlg.GetDlgItem(CWBTarget::IDC_B))->setText("128");
  // accept stores the values and hides the dialog, but the object lives on, so its edits can still
  // be read after Pick.
  dlg.accept();
  EXPECT_EQ(CurrentSettings().wbTargetRed, 255);
  EXPECT_EQ(CurrentSettings().wbTargetGreen, 0);
  EXPECT_EQ(CurrentSettings().wbTargetBlue, 128);
  // Picking from the palette fills the edits with a pale tint (near white at the bottom row).
  dlg.Pick(100, 74);
  EXPECT_EQ(r->text(), "255");
}

TEST_F(ColourDialogs, ContrastDialogShowsAndSendsItsScales) {
  Start("colour1m");
  CurrentSettingsRecord& s = CurrentSettings();
  CContrast dlg(dialog.get());
  dlg.OnSlider(CContrast::IDC_BRIGHTNESS, -37);
  EXPECT_FLOAT_EQ(s.brightness, -37.0f);
  EXPECT_EQ(Text(&dlg, CContrast::IDC_BRIGHTNESS_TEXT), "-37");
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_BRIGHTNESS), -37.0f);
  // Position 50 gives 2.00, and the 1.5 set by OnInitialize below gives position 37. Both fit 25
  // steps per unit of gamma, with 37.5 cut to 37.
  dlg.OnSlider(CContrast::IDC_GAMMA, 50);
  EXPECT_FLOAT_EQ(s.gamma, 2.0f);
  EXPECT_EQ(Text(&dlg, CContrast::IDC_GAMMA_TEXT), "2.00");
  dlg.OnInitialize();
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_GAMMA), 1.5f);
  EXPECT_EQ(static_cast<QSlider*>(dlg.GetDlgItem(CContrast::IDC_GAMMA))->value(), 37);
  EXPECT_EQ(Text(&dlg, CContrast::IDC_CONTRAST_TEXT), "0");
}

TEST_F(ColourDialogs, SaturationIsShownAroundZero) {
  Start("colour1m");
  CHueSat dlg(dialog.get());
  dlg.OnInitialize();
  // The label shows the slider position less 100: 100 reads "0", 200 reads "100" and 0 reads
  // "-100".
  EXPECT_EQ(Text(&dlg, CHueSat::IDC_SATURATION_TEXT), "0");
  dlg.OnSlider(CHueSat::IDC_SATURATION, 200);  // the top of the range (2.0)
  EXPECT_EQ(Text(&dlg, CHueSat::IDC_SATURATION_TEXT), "100");
  dlg.OnSlider(CHueSat::IDC_SATURATION, 0);
  EXPECT_EQ(Text(&dlg, CHueSat::IDC_SATURATION_TEXT), "-100");
}

}  // namespace
}  // namespace kp::capture::test

namespace kp::capture::test {
namespace {

TEST_F(ColourDialogs, AClickInTheLivePictureRunsTheArmedSpotBalance) {
  CMyDialog& d = Start("colour1m");
  CPreview* p = d.Preview();
  ASSERT_NE(p, nullptr);
  QWidget* surface = nullptr;
  // findChildren also returns nested widgets, so the parent check keeps to direct children, and
  // leaving out scroll bars leaves the picture area.
  for (QWidget* w : p->findChildren<QWidget*>())
    if (!qobject_cast<QScrollBar*>(w) && w->parentWidget() == p) surface = w;
  ASSERT_NE(surface, nullptr);
  korcam_set_property(CurrentSettings().camera, KORCAM_PROP_GAIN_RED, 3.0f, 0);
  // Not armed: a click does nothing.
  QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_GAIN_RED), 3.0f);
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_WB_SPOT));
  EXPECT_EQ(p->cursor().shape(), Qt::CrossCursor);
  // The same point as the click that did nothing, so only the arming can explain the changed gain.
  QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_FALSE(d.SpotArmed());
  EXPECT_NE(Read(KORCAM_PROP_GAIN_RED), 3.0f);
  EXPECT_FLOAT_EQ(CurrentSettings().red, Read(KORCAM_PROP_GAIN_RED));
}

}  // namespace
}  // namespace kp::capture::test
