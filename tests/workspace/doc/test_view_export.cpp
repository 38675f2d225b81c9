// Save As of a still image writes the flattened picture of its region (or
// of the whole image), each side rounded down to a multiple of 8.
#include <QImage>
#include <QMenu>
#include <QMenuBar>

#include "resources/analysis/ids.h"
#include "support/file_dialogs.h"
#include "acquire/dialogs/dlg_crop.h"
#include "platform/ui/dialog.h"
#include "workspace/doc/view_fixture.h"
#include <QPushButton>

namespace kptest {
namespace {

namespace res = kp::analysis::res;

class ViewExportTest : public DocTest {
 protected:
  // The item of command `id` as the menus show it.
  QAction* MenuItem(const QList<QAction*>& items, int id) {
    for (QAction* a : items) {
      if (!a->menu() && a->data().toInt() == id) return a;
      if (a->menu()) {
        if (QAction* found = MenuItem(a->menu()->actions(), id)) return found;
      }
    }
    return nullptr;
  }
  // File > Save As answered with `file` (a bitmap), as the menu item does.
  QImage SaveAs(const fs::path& file) {
    SetProfileInt("FILE_TYPE", "SAVE", 2);
    kp::test::AnswerFileDialog(QString::fromStdString(file.string()));
    QAction* item = MenuItem(Frame().menuBar()->actions(), res::ID_FILE_SAVE_AS);
    EXPECT_NE(item, nullptr);
    if (!item || !Enabled(res::ID_FILE_SAVE_AS)) return {};
    item->trigger();
    Pump();
    return QImage(QString::fromStdString(file.string()));
  }
};

TEST_F(ViewExportTest, SavedStillIsCutToMultiplesOfEightAndToItsRegion) {
  // Made in the application (a picture file would be cut as it opens).
  app_->OpenImageAsDocument(std::make_unique<kp::CImageHistory>(6, MakePicture(641, 479)), QStringLiteral("odd"));
  kp::CKp9View* view = ActiveView();
  ASSERT_NE(view, nullptr);
  const QImage shown = view->DisplayImage();
  ASSERT_EQ(shown.size(), QSize(641, 479));

  const QImage whole = SaveAs(files_ / "whole.bmp");
  ASSERT_EQ(whole.size(), QSize(640, 472));
  for (QPoint q : {QPoint(0, 0), QPoint(639, 0), QPoint(0, 471), QPoint(639, 471), QPoint(200, 200)}) {
    EXPECT_EQ(whole.pixelColor(q), shown.pixelColor(q)) << q.x() << "," << q.y();
  }

  // A 17 x 11 region at (3, 5) is written as its 16 x 8 top-left part.
  ActiveView()->SetRegion(QRect(3, 5, 17, 11));
  const QImage part = SaveAs(files_ / "part.bmp");
  ASSERT_EQ(part.size(), QSize(16, 8));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      ASSERT_EQ(part.pixelColor(x, y), shown.pixelColor(x + 3, y + 5)) << x << "," << y;
    }
  }
}

TEST_F(ViewExportTest, RegionDragOnAStillOpensTheRegionDialog) {
  app_->OpenImageAsDocument(std::make_unique<kp::CImageHistory>(6, MakePicture(200, 160)), QStringLiteral("region"));
  ViewMouse mouse{ActiveView()};
  mouse.Place(100, QPoint(100, 80));
  struct Case {
    bool ok;
    QRect drag, kept;
  } cases[] = {
      {true, QRect(20, 30, 100, 60), QRect(20, 30, 100, 60)},
      {false, QRect(50, 50, 40, 40), QRect(20, 30, 100, 60)},  // the region before the drag returns
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ok);
    ASSERT_TRUE(Run(res::ID_ADJUST_CROP));
    ASSERT_TRUE(mouse.view->InRegionMode());
    bool asked = false;
    WhenModal([&](QWidget* dialog) {
      asked = dialog->windowTitle() == QStringLiteral("Crop");
      const int control = c.ok ? res::IDOK_CONTROL : res::IDCANCEL_CONTROL;
      qobject_cast<QPushButton*>(kp::ui::FindControl(dialog, control))->click();
    });
    const QRect drag = c.drag;
    mouse.Press(mouse.At(drag.left(), drag.top()));
    mouse.Drag(mouse.At(drag.right() + 1, drag.bottom() + 1));
    mouse.Release(mouse.At(drag.right() + 1, drag.bottom() + 1));
    Pump();
    EXPECT_TRUE(asked) << "no region dialog after the drag";
    EXPECT_FALSE(mouse.view->InRegionMode());
    EXPECT_EQ(mouse.view->Region(), c.kept);
  }
  EXPECT_EQ(ProfileInt("ROI", "L"), 20);
  EXPECT_EQ(ProfileInt("ROI", "T"), 30);
  EXPECT_EQ(ProfileInt("ROI", "R"), 120);
  EXPECT_EQ(ProfileInt("ROI", "B"), 90);
}

}  // namespace
}  // namespace kptest
