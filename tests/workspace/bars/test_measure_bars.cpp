// The result and statistics bars on their own (in a running application, for
// its string table): what a row drags out as, and how the statistics grids
// fill from a pair of mask records.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QTabWidget>
#include <QTableWidget>

#include <memory>

#include "image/planar_image.h"
#include "workspace/bars/result/measure_info_bar.h"
#include "workspace/bars/statistics/statistic_bar.h"
#include "workspace/doc/test_doc_fixture.h"

namespace kp {
namespace {

class MeasureBarsTest : public kptest::DocTest {};

TEST_F(MeasureBarsTest, SelectedResultRowsDragOutAsTabSeparatedText) {
  MeasureOptions options;
  options.number_of_decimal_places = 1;
  CMeasureInfoBar bar([options] { return options; });
  CMeasureRecordList records;
  records.Append({6, 8, 12.25, "um", 5});
  records.Append({2, 2, 90.0, "degree", 6});
  bar.ShowResults(records);
  CResultTableModel& m = bar.Model();
  ASSERT_EQ(m.rowCount(), 2);
  EXPECT_EQ(CResultTableModel::HeaderText(2), QStringLiteral("Value"));
  QModelIndexList cells;
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 4; ++c) cells << m.index(r, c);
  }
  std::unique_ptr<QMimeData> mime(m.mimeData(cells));
  EXPECT_EQ(mime->text(), QStringLiteral("Point to Point\tDistance\t12.2\tum\nAngle\tAngle\t90.0\tdegree"));
  EXPECT_TRUE(m.flags(m.index(0, 0)).testFlag(Qt::ItemIsDragEnabled));
  EXPECT_FALSE(m.flags(m.index(0, 0)).testFlag(Qt::ItemIsEditable));
  bar.Clear();
  EXPECT_EQ(m.rowCount(), 0);
}

MaskStatistics Statistics(int segmentCount, int overlayCount) {
  MaskStatistics s;
  s.records[0].count = segmentCount;
  s.records[1].count = overlayCount;
  for (int c = 0; c < 3; ++c) {
    s.records[0].mean[c] = 100.4 + c;
    s.records[1].mean[c] = 20.6;
    s.records[0].histogram[c][7] = 3 + c;
  }
  return s;
}

TEST_F(MeasureBarsTest, TheOverlayTabShowsTheFirstRecordAndTheSegmentTabTheSecond) {
  CStatisticBar bar([] { return 0; });
  bar.ShowStatistics(Statistics(50, 2));
  ASSERT_EQ(bar.Tabs()->tabText(0), QStringLiteral("Overlay"));
  ASSERT_EQ(bar.Tabs()->widget(0), static_cast<QWidget*>(bar.OverlayGrid()));
  QTableWidget* first = bar.OverlayGrid();
  ASSERT_EQ(first->rowCount(), 260);
  EXPECT_EQ(first->item(0, 1)->text(), QStringLiteral("100"));  // no decimals: whole numbers
  EXPECT_EQ(first->item(0, 3)->text(), QStringLiteral("102"));
  EXPECT_EQ(first->item(4 + 7, 0)->text(), QStringLiteral("7"));
  EXPECT_EQ(first->item(4 + 7, 2)->text(), QStringLiteral("4"));
  // The second record held two pixels: header and empty rows only.
  EXPECT_EQ(bar.SegmentGrid()->rowCount(), 260);
  EXPECT_EQ(bar.SegmentGrid()->item(0, 1), nullptr);
  bar.ClearStatistics();
  EXPECT_EQ(first->rowCount(), 0);
}

}  // namespace
}  // namespace kp
