/*
 * Checks a toolbar button that puts a slider on each toolbar it is added to and reports moves to
 * the main window as WM_COMMAND. Buttons with the same command id share range and position, so a
 * change through one has to reach the sliders of the others. The fixture's message handler appends
 * incoming commands to a list, which lets a test tell a user's move, which is reported, from a
 * change by the program, which is not. Tests add the button to a toolbar before asking for its
 * slider, and show the frame before sending input or reading pixels.
 */
#include "workspace/controls/sliders.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>

#include <memory>
#include <vector>

#include "platform/system/archive.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"

namespace {

using kp::CBCGSliderButton;
using kp::CBCGSliderCtrl;

constexpr int kZoom = 33092;

// A main window with two toolbars that records the WM_COMMANDs it gets.
class SliderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = std::make_unique<QMainWindow>();
    frame_->resize(800, 300);
    top_ = frame_->addToolBar("Standard");
    top_->setObjectName("Standard");
    second_ = new QToolBar("Second", frame_.get());
    second_->setObjectName("Second");
    frame_->addToolBar(Qt::BottomToolBarArea, second_);
    // The handler captures the fixture and stays with the frame, so the frame must not outlive the
    // fixture; TearDown frees it first.
    kp::ui::OnMessage(frame_.get(), kp::WM_COMMAND, [this](kp::ui::WPARAM w, kp::ui::LPARAM l) {
      commands_.push_back({static_cast<int>(w), l});
      return kp::ui::LRESULT{0};
    });
  }
  // Runs after the test body, when the slider buttons declared there as locals are already
  // destroyed, so the frame goes after the buttons that were given a pointer to it.
  void TearDown() override { frame_.reset(); }

  void Show() {
    frame_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get(), 60000));
  }

  // Rebuilds the style option from the slider's current state and asks the style where it would
  // place the handle. The result is in slider coordinates and holds until the value or size
  // changes, so call it after SetPos and Show.
  static QPoint ThumbCentre(CBCGSliderCtrl* s) {
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.orientation = s->orientation();
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    opt.sliderPosition = s->sliderPosition();
    opt.sliderValue = s->value();
    return s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s).center();
  }

  // Grabbing renders the widget afresh, so the colour reflects its state now and does not depend
  // on a pending repaint.
  static QColor PixelAt(QWidget* w, QPoint p) { return w->grab().toImage().pixelColor(p); }

  struct Command {
    int id;
    kp::ui::LPARAM lParam;
  };
  std::unique_ptr<QMainWindow> frame_;
  QToolBar* top_ = nullptr;
  QToolBar* second_ = nullptr;
  std::vector<Command> commands_;
};

TEST_F(SliderTest, TwoToolbarsShowingTheCommandMoveTogether) {
  // Two buttons of the same command (as after customisation), and one of
  // them on both toolbars.
  CBCGSliderButton a(kZoom, 0, 0, 0, frame_.get());
  // Created before the range is set on the other button, yet it is expected to show 1 to 400 and
  // 100 later, because both carry the same command id.
  CBCGSliderButton b(kZoom, 0, 0, 0, frame_.get());
  a.SetRange(1, 400);
  a.SetPos(100, false);
  top_->addAction(&a);
  second_->addAction(&b);
  second_->addAction(&a);
  Show();
  // One slider exists per toolbar, not per button: the first button sits on two toolbars and has
  // two, the second has one.
  ASSERT_EQ(a.Sliders().size(), 2);
  ASSERT_EQ(b.Sliders().size(), 1);
  EXPECT_EQ(b.Min(), 1);
  EXPECT_EQ(b.Max(), 400);
  EXPECT_EQ(b.GetHwnd()->value(), 100);

  CBCGSliderCtrl* slider = a.GetHwnd();
  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_Right);
  QApplication::processEvents();
  ASSERT_EQ(commands_.size(), 1u);
  EXPECT_EQ(commands_[0].id, kZoom);
  EXPECT_EQ(commands_[0].lParam, 0);
  EXPECT_EQ(a.Pos(), 101);
  EXPECT_EQ(b.Pos(), 101);
  for (CBCGSliderCtrl* s : a.Sliders() + b.Sliders()) EXPECT_EQ(s->value(), 101);

  // Set from the program: every window follows, nothing is reported.
  b.SetPos(250, false);
  QApplication::processEvents();
  EXPECT_EQ(commands_.size(), 1u);
  for (CBCGSliderCtrl* s : a.Sliders() + b.Sliders()) EXPECT_EQ(s->value(), 250);
  EXPECT_EQ(CBCGSliderButton::GetPos(kZoom), 250);

  // A key that moves nothing reports nothing.
  a.SetPos(400, false);
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(commands_.size(), 1u);
}

// A notch is 120 units and moves one step, so 360 goes from 100 to 103 and 600 from 399 would
// reach 404 but stops at 400. One wheel event gives one command however many notches it holds, and
// even at the end of the range, where a key press gives none.
TEST_F(SliderTest, TheWheelStaysWithinTheRange) {
  CBCGSliderButton a(kZoom, 0, 0, 0, frame_.get());
  top_->addAction(&a);
  a.SetRange(1, 400);
  Show();
  CBCGSliderCtrl* slider = a.GetHwnd();
  const struct {
    int start, wheel, expected;
  } cases[] = {
      {100, 120, 101},                                    // one notch, one step
      {100, 360, 103}, {100, -240, 98}, {399, 600, 400},  // clamped at the top
      {2, -1200, 1},                                      // and at the bottom
      {400, 120, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wheel);
    a.SetPos(c.start, false);
    // Cleared for each case, so the count below belongs to this wheel event alone.
    commands_.clear();
    const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
    QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, c.wheel), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
    EXPECT_EQ(a.Pos(), c.expected);
    EXPECT_EQ(slider->value(), c.expected);
    ASSERT_EQ(commands_.size(), 1u);
    EXPECT_EQ(commands_[0].id, kZoom);
  }
}

TEST_F(SliderTest, AVerticalToolbarTurnsTheSlider) {
  CBCGSliderButton a(kZoom, 0, 0, 120, frame_.get());
  top_->addAction(&a);
  CBCGSliderCtrl* slider = a.GetHwnd();
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->orientation(), Qt::Horizontal);
  EXPECT_EQ(a.CalculateSize(Qt::Horizontal), QSize(120, 25));
  EXPECT_EQ(slider->size(), QSize(118, 23));  // inset by 1 on every side

  // Adding the toolbar to another area moves it, and the button has to turn its existing slider:
  // the pointer fetched earlier is still used. Length and thickness swap, so 120 x 25 becomes 25 x
  // 120, less one pixel on each side.
  frame_->addToolBar(Qt::LeftToolBarArea, top_);
  ASSERT_EQ(top_->orientation(), Qt::Vertical);
  EXPECT_EQ(slider->orientation(), Qt::Vertical);
  EXPECT_EQ(a.CalculateSize(Qt::Vertical), QSize(25, 120));
  EXPECT_EQ(slider->size(), QSize(23, 118));

  frame_->addToolBar(Qt::TopToolBarArea, top_);
  EXPECT_EQ(slider->orientation(), Qt::Horizontal);
  EXPECT_EQ(slider->size(), QSize(118, 23));

  // A width of 0 asks for the default, 150.
  CBCGSliderButton wide(kZoom + 1, 0, 0, 0);
  EXPECT_EQ(wide.Width(), 150);
}

TEST_F(SliderTest, TheThumbIsGreenOnlyWhileThePointerIsOverIt) {
  CBCGSliderButton a(kZoom, 0, 0, 0, frame_.get());
  top_->addAction(&a);
  a.SetRange(1, 400);
  a.SetPos(200, false);
  Show();
  CBCGSliderCtrl* slider = a.GetHwnd();
  // Position 200 of 1 to 400 puts the thumb near the middle, which leaves the left edge free as a
  // spot on the slider but off the thumb.
  const QPoint thumb = ThumbCentre(slider);
  EXPECT_EQ(PixelAt(slider, thumb), QColor(0, 0, 128));

  QTest::mouseMove(slider, thumb);
  QApplication::processEvents();
  EXPECT_TRUE(slider->IsHot());
  EXPECT_EQ(PixelAt(slider, thumb), QColor(0, 128, 0));

  // Off the thumb but still on the slider.
  QTest::mouseMove(slider, QPoint(2, slider->height() / 2));
  QApplication::processEvents();
  EXPECT_FALSE(slider->IsHot());
  EXPECT_EQ(PixelAt(slider, thumb), QColor(0, 0, 128));

  // Leaving the slider from the thumb.
  QTest::mouseMove(slider, thumb);
  QApplication::processEvents();
  ASSERT_TRUE(slider->IsHot());
  // Sent directly while the last known pointer position is still on the thumb, so the hot state
  // has to end through the leave event itself, not through a move.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(slider, &leave);
  EXPECT_FALSE(slider->IsHot());
  EXPECT_EQ(PixelAt(slider, thumb), QColor(0, 0, 128));
  // No move was reported.
  EXPECT_TRUE(commands_.empty());
}

TEST_F(SliderTest, ReleasingTheButtonAlwaysReports) {
  CBCGSliderButton a(kZoom, 0, 0, 0, frame_.get());
  top_->addAction(&a);
  a.SetRange(1, 400);
  a.SetPos(200, false);
  Show();
  CBCGSliderCtrl* slider = a.GetHwnd();
  const QPoint thumb = ThumbCentre(slider);
  // Press and release at the same spot: the position stays 200, yet the release still sends a
  // command.
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, thumb);
  EXPECT_TRUE(slider->IsPressed());
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, thumb);
  EXPECT_FALSE(slider->IsPressed());
  ASSERT_EQ(commands_.size(), 1u);
  EXPECT_EQ(a.Pos(), 200);

  // Dragging the thumb reports each move and the release.
  commands_.clear();
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, thumb);
  // The move event carries the held left button, which marks it as a drag and not a hover.
  QMouseEvent move(QEvent::MouseMove, QPointF(thumb + QPoint(30, 0)),
                   slider->mapToGlobal(QPointF(thumb + QPoint(30, 0))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(slider, &move);
  EXPECT_GT(a.Pos(), 200);
  EXPECT_EQ(commands_.size(), 1u);
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, thumb + QPoint(30, 0));
  EXPECT_EQ(commands_.size(), 2u);
}

// Range and position can be set before the button has a slider; they are kept and appear once it
// is added to a toolbar. The static lookup by command id skips buttons without a slider and
// returns -1 when it finds none, also after the last slider is removed.
TEST_F(SliderTest, APositionIsReadOnlyFromAButtonWithAWindow) {
  CBCGSliderButton a(kZoom, 0, 0, 0, frame_.get());
  a.SetRange(1, 400);
  a.SetPos(50, false);
  EXPECT_EQ(a.GetHwnd(), nullptr);
  EXPECT_EQ(CBCGSliderButton::GetPos(kZoom), -1);
  top_->addAction(&a);
  EXPECT_EQ(CBCGSliderButton::GetPos(kZoom), 50);
  EXPECT_EQ(CBCGSliderButton::GetPos(kZoom + 7), -1);
  EXPECT_EQ(kp::ui::ControlId(a.GetHwnd()), kZoom);
  top_->removeAction(&a);
  EXPECT_EQ(CBCGSliderButton::GetPos(kZoom), -1);
}

TEST_F(SliderTest, TheToolbarStateHoldsWidthStyleRangeAndPosition) {
  CBCGSliderButton a(kZoom, 0, 0x0100, 90, frame_.get());
  a.SetRange(1, 400);
  a.SetPos(123, false);
  CArchive out = CArchive::ToBytes();
  a.Serialize(out);
  // Five 32-bit fields, low byte first: 400 is 0x190 and is stored as 0x90, 0x01. The 0x0100 given
  // to the constructor comes back combined with the added style bits as 0x50000110.
  const std::vector<uint8_t> expected = {90,   0,    0,    0,     // width
                                         0x10, 0x01, 0x00, 0x50,  // style | WS_CHILD | WS_VISIBLE | TBS_NOTICKS
                                         1,    0,    0,    0,     // minimum
                                         0x90, 0x01, 0,    0,     // maximum 400
                                         123,  0,    0,    0};    // position
  EXPECT_EQ(out.Bytes(), expected);

  // Restored into the toolbar after a reset: every button of the command
  // takes the range and position, and nothing is reported.
  a.SetRange(0, 0);
  a.SetPos(0, false);
  CBCGSliderButton restored(kZoom, 0, 0, 0, frame_.get());
  top_->addAction(&restored);
  second_->addAction(&a);
  CArchive in = CArchive::FromBytes(expected);
  restored.Serialize(in);
  EXPECT_EQ(restored.Width(), 90);
  EXPECT_EQ(restored.Style(), 0x50000110u);
  // 90 - 2 by 25 - 2: the restored width reaches the slider that is already on the toolbar.
  EXPECT_EQ(restored.GetHwnd()->size(), QSize(88, 23));
  for (CBCGSliderButton* b : {&a, &restored}) {
    EXPECT_EQ(b->Min(), 1);
    EXPECT_EQ(b->Max(), 400);
    EXPECT_EQ(b->Pos(), 123);
    EXPECT_EQ(b->GetHwnd()->value(), 123);
  }
  EXPECT_TRUE(commands_.empty());

  // A truncated state changes nothing.
  CArchive shortState = CArchive::FromBytes({1, 0, 0, 0, 2, 0});
  EXPECT_THROW(restored.Serialize(shortState), CArchiveException);
  EXPECT_EQ(restored.Width(), 90);
  EXPECT_EQ(restored.Pos(), 123);

  // A copy takes width, style, range and position but keeps its own command id.
  CBCGSliderButton copy(kZoom + 3, 0, 0, 0);
  copy.CopyFrom(restored);
  EXPECT_EQ(copy.Width(), 90);
  EXPECT_EQ(copy.Style(), restored.Style());
  EXPECT_EQ(copy.Max(), 400);
  EXPECT_EQ(copy.Pos(), 123);
  EXPECT_EQ(copy.CommandId(), kZoom + 3);
}

}  // namespace
