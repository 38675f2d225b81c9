/*
 * Drives the bitmap overlay dialog through its controls and checks what reaches its callbacks. The
 * fixture builds the dialog from preset settings, records the settings it applies and the paths it
 * offers for loading, and answers the file question from a member. A click runs the whole exchange
 * before it returns, so a test sets its answers first and reads the records straight after.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>

#include <string>
#include <vector>

#include "platform/ui/message_box.h"
#include "workspace/dialogs/dlg_bitmap_overlay.h"

namespace kp {
namespace {

class OverlayDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    start.apply_to_preview = 1;
    start.location = 3;
    start.bitmap_source = "/logos/old.bmp";
  }
  std::unique_ptr<CDlgBitmapOverlay> Make() {
    auto dlg = std::make_unique<CDlgBitmapOverlay>(
        start, [this](const BitmapOverlaySettings& s) { applied.push_back(s); },
        [this](const std::string& path) {
          loads.push_back(path);
          // Refuses the empty path and broken.bmp and accepts the rest, so a test picks the
          // outcome by the path it answers.
          return path != "/logos/broken.bmp" && !path.empty();
        });
    // The lambda reads the member at the time of the click, so one dialog can get a different file
    // at each press.
    dlg->SetPathAsker([this] { return answer; });
    dlg->show();
    return dlg;
  }
  static void Press(QWidget* d, int id) { qobject_cast<QAbstractButton*>(kp::ui::FindControl(d, id))->click(); }
  static QString Path(QWidget* d) {
    return qobject_cast<QLineEdit*>(kp::ui::FindControl(d, CDlgBitmapOverlay::kPath))->text();
  }
  BitmapOverlaySettings start;
  std::vector<BitmapOverlaySettings> applied;
  std::vector<std::string> loads;
  QString answer;
  kp::ui::RecordingMessageBoxes boxes;
};

TEST_F(OverlayDialog, PositionsMapByGroupOrderAndActAtOnce) {
  auto dlg = Make();
  EXPECT_TRUE(qobject_cast<QAbstractButton*>(kp::ui::FindControl(dlg.get(), 1489))->isChecked()) << "3 bottom right";
  // The control numbers do not run in step with the locations: 1490 gives 0 but 1488 gives 1, so a
  // plain subtraction from a base number would fail.
  const struct { int control, location; } cases[] = {{1490, 0}, {1488, 1}, {1491, 2}, {1489, 3}, {1492, 4}};
  for (const auto& c : cases) {
    Press(dlg.get(), c.control);
    ASSERT_FALSE(applied.empty());
    EXPECT_EQ(applied.back().location, c.location) << c.control;
  }
  Press(dlg.get(), CDlgBitmapOverlay::kCapture);
  EXPECT_EQ(applied.back().apply_to_capture, 1);
  EXPECT_EQ(applied.back().apply_to_preview, 1);
}

TEST_F(OverlayDialog, CancelKeepsTheSwitchesAndTheFileChosen) {
  auto dlg = Make();
  Press(dlg.get(), CDlgBitmapOverlay::kPreview);
  answer = "/logos/new.bmp";
  Press(dlg.get(), CDlgBitmapOverlay::kFile);
  EXPECT_EQ(Path(dlg.get()), "/logos/new.bmp");
  const size_t applies = applied.size();
  Press(dlg.get(), 2);
  EXPECT_EQ(applied.size(), applies) << "nothing is put back";
  EXPECT_EQ(applied.back().apply_to_preview, 0);
  EXPECT_EQ(loads, (std::vector<std::string>{"/logos/new.bmp"}));
  EXPECT_EQ(dlg->State().apply_to_preview, 0);
  EXPECT_EQ(dlg->State().bitmap_source, "/logos/new.bmp");
}

TEST_F(OverlayDialog, FileChoiceAsksFirstAndACancelledFileDialogRemovesTheOverlay) {
  auto dlg = Make();
  boxes.answers = {kp::ui::IDCANCEL};
  Press(dlg.get(), CDlgBitmapOverlay::kFile);
  EXPECT_TRUE(loads.empty()) << "the message was cancelled";
  EXPECT_EQ(boxes.texts.value(0), "Please use a small-format bitmap (i.e. 200x200) for the overlay.");
  answer.clear();  // file dialog cancelled
  Press(dlg.get(), CDlgBitmapOverlay::kFile);
  // No message answer is queued for this press, yet it gets past the message; the cancelled file
  // dialog then arrives as a load of the empty path.
  EXPECT_EQ(loads, std::vector<std::string>{""});
  EXPECT_TRUE(Path(dlg.get()).isEmpty());
  answer = "/logos/broken.bmp";
  Press(dlg.get(), CDlgBitmapOverlay::kFile);
  EXPECT_TRUE(Path(dlg.get()).isEmpty()) << "a refused bitmap leaves no path";
  Press(dlg.get(), 1);
  EXPECT_EQ(dlg->State().bitmap_source, "");
}

}  // namespace
}  // namespace kp
