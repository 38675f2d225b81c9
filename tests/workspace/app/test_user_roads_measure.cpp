// User road: open a picture, measure a line, an area, a polygon and a
// polyline with the mouse, and read the result bar.
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

#include "support/file_dialogs.h"
#include "user_road_fixture.h"
#include "workspace/bars/result/measure_info_bar.h"
#include "workspace/bars/result/result_table.h"

namespace kptest {
namespace {

class MeasureRoadTest : public UserRoadTest {
 protected:
  // A 200 x 160 picture with a few dark discs, opened through File > Open.
  void OpenPicture() {
    const QString path = QString::fromStdString((root_ / "cells.png").string());
    ASSERT_TRUE(SaveDiscsPicture(path));
    kp::test::AnswerFileDialog(path);
    ASSERT_TRUE(Choose({"File", "Open..."}));
    ASSERT_TRUE(WaitUntil([this] { return ActiveView() != nullptr; }));
  }

  // The rows as the result bar's table shows them.
  QList<QStringList> ShownRows() {
    QAbstractItemModel* model = Frame().ResultBar()->Table()->model();
    QList<QStringList> rows;
    for (int r = 0; r < model->rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < 4; ++c) cells << model->data(model->index(r, c)).toString();
      rows << cells;
    }
    return rows;
  }

  void ClickPixels(QWidget* canvas, kp::CKp9View* view, std::initializer_list<QPoint> pixels) {
    for (QPoint px : pixels) Click(canvas, PixelPoint(view, px.x(), px.y()));
  }
};

TEST_F(MeasureRoadTest, LineAreaPolygonAndPolylineDrawnWithTheMouseShowTheirRows) {
  StartKp9();
  OpenPicture();
  ASSERT_TRUE(Choose({"View", "Zoom", "200%"}));  // the whole picture in the window, 2 x 2 points a pixel
  kp::CKp9View* view = ActiveView();
  QWidget* canvas = Canvas(view);
  ASSERT_NE(canvas, nullptr);
  PopupWatch popups;

  ASSERT_TRUE(Choose({"Measure", "Point to Point"}));
  ClickPixels(canvas, view, {{20, 20}, {50, 60}});  // 3-4-5: 50 pixels

  ASSERT_TRUE(Choose({"Measure", "Area Perimeter"}));  // freehand: a 20 x 30 box dragged
  Press(canvas, PixelPoint(view, 100, 10));
  for (QPoint p : {QPoint(120, 10), QPoint(120, 40), QPoint(100, 40)}) Move(canvas, PixelPoint(view, p.x(), p.y()));
  Release(canvas, PixelPoint(view, 100, 40));

  // Polygon and polyline end with a right double-click on the last point.
  ASSERT_TRUE(Choose({"Measure", "Polygon"}));
  ClickPixels(canvas, view, {{140, 100}, {180, 100}, {180, 140}, {140, 140}});
  DoubleClick(canvas, PixelPoint(view, 140, 140), Qt::RightButton);
  ASSERT_TRUE(Choose({"Measure", "Polyline"}));
  ClickPixels(canvas, view, {{10, 100}, {40, 140}, {40, 150}});
  DoubleClick(canvas, PixelPoint(view, 40, 150), Qt::RightButton);
  Pump();

  EXPECT_EQ(popups.shown, QStringList()) << "a right click with a tool active opened a menu";
  const QList<QStringList> expected = {
      {"Point to Point", "Distance", "50.00", "um"},  //
      {"Polygon", "Area", "600.00", "um2"},           // the dragged box
      {"Polygon", "Perimeter", "100.00", "um"},
      {"Polygon", "Area", "1600.00", "um2"},  // the clicked square
      {"Polygon", "Perimeter", "160.00", "um"},
      {"Polyline", "Length Total", "60.00", "um"},
      {"Polyline", "Length Average", "30.00", "um"},
      {"Polyline", "Distance", "50.00", "um"},
      {"Polyline", "Distance", "10.00", "um"},
  };
  EXPECT_EQ(ShownRows(), expected);
}

// Enable All on a fresh profile docks the Measurement bar in the bottom row at
// its default width; a measured line's row shows all four columns there.
TEST_F(MeasureRoadTest, AtItsDefaultWidthTheMeasurementBarShowsAllFourColumns) {
  ASSERT_NO_FATAL_FAILURE(StartFreshWithEveryBar(1600, 1000));
  QTableView* table = Frame().ResultBar()->Table();
  ASSERT_TRUE(WaitUntil([table] { return table->isVisible(); }));
  OpenPicture();
  ASSERT_TRUE(Choose({"View", "Zoom", "200%"}));
  kp::CKp9View* view = ActiveView();
  ASSERT_TRUE(Choose({"Measure", "Point to Point"}));
  ClickPixels(Canvas(view), view, {{20, 20}, {50, 60}});
  ASSERT_TRUE(WaitUntil([table] { return table->model()->rowCount() == 1; }));
  Pump();
  Shot("measurement-bar-enable-all");

  const int shown = table->viewport()->width();
  for (int c = 0; c < 4; ++c) {
    const QString text = table->model()->data(table->model()->index(0, c)).toString();
    SCOPED_TRACE(text.toStdString());
    const int left = table->columnViewportPosition(c);
    EXPECT_GE(left, 0);
    EXPECT_LE(left + table->columnWidth(c), shown) << "column " << c << " lies beyond the bar's " << shown << " pixels";
    EXPECT_GE(table->columnWidth(c), table->fontMetrics().horizontalAdvance(text)) << "cut";
  }
  EXPECT_FALSE(table->horizontalScrollBar()->isVisible()) << "the bar needs its scroll bar";
}

}  // namespace
}  // namespace kptest
