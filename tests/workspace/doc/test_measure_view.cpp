// Measuring on a real image window: the mouse draws every mark kind on a
// picture calibrated with two clicks, the result bar shows their rows, a
// deleted mark takes all its rows along, and the export writes files that
// parse back to the same numbers.
#include <gtest/gtest.h>

#include <QFile>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QXmlStreamReader>

#include "image/field_group.h"
#include "image/field_list.h"
#include "measure/model/marks.h"
#include "platform/ui/dialog.h"
#include "resources/analysis/ids.h"
#include "workspace/app/main_frame.h"
#include "workspace/bars/result/measure_info_bar.h"
#include "workspace/bars/statistics/statistic_bar.h"
#include "workspace/doc/view_fixture.h"

namespace kptest {
namespace {

namespace res = kp::analysis::res;

// Fixture for the measuring tests: one 200 x 160 picture is opened through the application, and a
// simulated mouse is bound to its view. Tests choose a tool with Run(), click in image pixels
// through mouse.At(), and then compare the result bar's text or the document's marks. No
// calibration is set here; a test that needs a known scale calls Calibrate() or writes the
// calibration block itself.
class MeasureViewTest : public DocTest {
 protected:
  // The base set-up has to come first, as it creates the files folder and starts the application
  // that WritePicture() and Open() use. ActiveView() processes pending events before it looks up
  // the window, so the view is fetched only after the open.
  void SetUp() override {
    DocTest::SetUp();
    ASSERT_TRUE(Open(WritePicture("cells.png", *MakePicture(200, 160))));
    mouse.view = ActiveView();
    ASSERT_NE(mouse.view, nullptr);
    mouse.Place(200, {200, 160});  // image (0, 0) a little left and above the client centre
  }

  // Answers the "Micrometer Calibration" dialog with a length in um.
  static void AnswerCalibration(const QString& length) {
    // This only registers an answer for the next modal dialog, so it must be called before the
    // click that opens the dialog. A dialog with another resource id is left unanswered.
    WhenModal([length](QWidget* w) {
      auto* d = dynamic_cast<kp::ui::CDialog*>(w);
      if (!d || d->GetResourceId() != 143) return;
      static_cast<QLineEdit*>(d->GetDlgItem(1057))->setText(length);
      d->accept();
    });
  }

  // Calibrates 0.5 um per pixel: 100 pixels are 50 um.
  void Calibrate() {
    // The first click sets one end of the reference line and the second opens the dialog, so the
    // answer is registered between the two. Both ends share y = 10, which makes the distance
    // exactly 100 pixels, and 50 / 100 gives 0.5.
    ASSERT_TRUE(Run(res::ID_MEASURE_CALIBRATE));
    mouse.Click(mouse.At(10, 10));
    AnswerCalibration(QStringLiteral("50"));
    mouse.Click(mouse.At(110, 10));
    Pump();
  }

  // Fetched anew on each call, so a test reads the bar's present rows and not a saved copy.
  kp::CResultTableModel& Rows() { return Frame().ResultBar()->Model(); }
  // One row as displayed text, in the order command, parameter, value, unit. Comparing text also
  // checks the rounding to two decimals and the decimal sign.
  QStringList Row(int r) {
    QStringList cells;
    for (int c = 0; c < 4; ++c) cells << Rows().CellText(r, c);
    return cells;
  }
  // Clicks in list order without finishing the mark. Kinds with a fixed number of points close by
  // themselves; polylines, polygons and counting marks still need a right double-click.
  void ClickAll(std::initializer_list<QPoint> pixels) {
    for (QPoint p : pixels) mouse.Click(mouse.At(p.x(), p.y()));
  }

  // Shared by all steps of a test. SetUp() gives it the view, and its coordinates are image pixels
  // until At() converts them to client positions.
  ViewMouse mouse;
};

// Draws nine marks one after another on the same picture and then compares all rows at once, so
// both the values and the order in which the marks add their rows are covered.
TEST_F(MeasureViewTest, EveryMarkKindDrawnWithTheMouseShowsItsRows) {
  Calibrate();
  // The calibration is checked in both places it is kept: the application's block, which new marks
  // are measured with, and the image's own history.
  EXPECT_DOUBLE_EQ(app_->Calibration().sampling_interval, 0.5);
  double x = 0, y = 0, magnification = 0;
  ActiveDoc()->GetImageHistory()->GetCalibration(x, y, magnification);
  EXPECT_DOUBLE_EQ(x, 0.5);  // the image took the new calibration
  // Calibrating is a one-time tool: after its second click no tool is active.
  EXPECT_EQ(mouse.view->MeasureToolId(), 0);

  // Each mark has to be complete before the next command, because choosing another tool drops an
  // open mark. The caliper closes on its second click: a 30-40-50 triangle, so 50 pixels or 25.00
  // um.
  ASSERT_TRUE(Run(res::ID_MEASURE_CALIPER));
  ClickAll({{0, 0}, {30, 40}});  // 50 pixels
  ASSERT_TRUE(Run(res::ID_MEASURE_ANGLE));
  // The second click is the vertex. The arms run from (50, 10) to the right and down, which gives
  // 90 degrees.
  ClickAll({{60, 10}, {50, 10}, {50, 20}});
  ASSERT_TRUE(Run(res::ID_MEASURE_POLYLINE));
  ClickAll({{0, 100}, {30, 140}, {30, 150}});  // 50 and 10 pixels
  // The finishing double-click falls on the last point and adds no segment of its own: the rows
  // below show two segments, 25 and 5 um, with an average of 15.
  mouse.RightDoubleClick(mouse.At(30, 150));
  ASSERT_TRUE(Run(res::ID_MEASURE_POLYGON));
  // A square of 40 pixels is 20 um wide at this scale, so its area is 400 um2 and its perimeter 80
  // um. Areas scale with the square of the interval, lengths with the interval itself.
  ClickAll({{100, 100}, {140, 100}, {140, 140}, {100, 140}});
  mouse.RightDoubleClick(mouse.At(100, 140));
  ASSERT_TRUE(Run(res::ID_MEASURE_CIRCLE3));
  // The corner at (170, 50) is a right angle, so the other two points span a diameter: sqrt(800),
  // about 28.28 pixels, or 14.14 um.
  ClickAll({{150, 50}, {170, 50}, {170, 70}});  // radius sqrt(200) pixels
  ASSERT_TRUE(Run(res::ID_MEASURE_AREA));       // freehand: a 20 x 20 square dragged
  mouse.Press(mouse.At(10, 60));
  for (QPoint p : {QPoint(30, 60), QPoint(30, 80), QPoint(10, 80)}) mouse.Drag(mouse.At(p.x(), p.y()));
  mouse.Release(mouse.At(10, 80));
  // Each click counts one object, and the right double-click ends the mark without counting
  // another, hence 3.00.
  ASSERT_TRUE(Run(res::ID_MEASURE_COUNTING));
  ClickAll({{80, 120}, {90, 130}, {70, 140}});
  mouse.RightDoubleClick(mouse.At(70, 140));
  ASSERT_TRUE(Run(res::ID_MEASURE_LIGHT_DENSITY));
  mouse.Press(mouse.At(0, 50));
  mouse.Drag(mouse.At(40, 55));
  mouse.Release(mouse.At(40, 55));
  EXPECT_EQ(mouse.view->MeasureToolId(), 0);  // one profile per selection
  // The grid is placed by the command itself and needs no mouse input.
  ASSERT_TRUE(Run(res::ID_MEASURE_GRID_LINES));

  // Rows appear in drawing order, and one mark may give several: a polyline gives its total, its
  // average and then each segment. The freehand area reports itself as "Polygon", like the clicked
  // one.
  const QStringList expected[] = {
      {"Point to Point", "Distance", "25.00", "um"},
      {"Angle", "Angle", "90.00", "degree"},
      {"Polyline", "Length Total", "30.00", "um"},
      {"Polyline", "Length Average", "15.00", "um"},
      {"Polyline", "Distance", "25.00", "um"},
      {"Polyline", "Distance", "5.00", "um"},
      {"Polygon", "Area", "400.00", "um2"},
      {"Polygon", "Perimeter", "80.00", "um"},
      {"Circle", "Radius", "7.07", "um"},
      {"Circle", "Diameter", "14.14", "um"},
      {"Polygon", "Area", "100.00", "um2"},
      {"Polygon", "Perimeter", "40.00", "um"},
      {"Counting", "Number", "3.00", " "},
  };
  // 1 + 1 + 4 + 2 + 2 + 2 + 1 rows; the profile and the grid are marks without rows, which is why
  // nine marks give only thirteen.
  ASSERT_EQ(Rows().rowCount(), 13);
  for (int r = 0; r < 13; ++r) EXPECT_EQ(Row(r), expected[r]) << r;
  // Caliper, angle, polyline, polygon, circle, freehand area, counting, profile, grid.
  EXPECT_EQ(ActiveDoc()->Marks().GetCount(), 9);
  // Marks are stored in drawing order, so index 7 is the eighth one drawn, the profile.
  EXPECT_EQ(ActiveDoc()->Marks().Marks()[7]->TypeCode(), kp::kMarkProfiler);
  // The marks are drawn: the caliper's line crosses the picture in the
  // measurement style's colour (a colour reference: red in the low byte).
  const std::uint32_t ref = app_->Settings().annotation_styles[3].line_color;
  // Drawing first brings the back buffer up to date. The pixel read is at (15, 20), halfway along
  // the caliper from (0, 0) to (30, 40), and the colour's bytes are taken apart because qRgb wants
  // red, green and blue separately.
  mouse.view->DrawView(nullptr);
  const QPointF mid = mouse.ClientOf(15, 20);
  EXPECT_EQ(mouse.view->BackBuffer().pixel(mid.toPoint()), qRgb(ref & 0xFF, (ref >> 8) & 0xFF, ref >> 16));
}

// With Ctrl held, the second point keeps its own x but takes the y of the first: a click at (50,
// 70) after (10, 20) is stored as (50, 20). The length is then 40 and not the slanted distance of
// about 64.
TEST_F(MeasureViewTest, CtrlKeepsCaliperClicksOnOneHorizontalLine) {
  ASSERT_TRUE(Run(res::ID_MEASURE_CALIPER));
  EXPECT_EQ(Frame().Router().Query(res::ID_MEASURE_CALIPER).m_check, 1);  // the current tool is checked
  EXPECT_EQ(Frame().Router().Query(res::ID_MEASURE_ANGLE).m_check, 0);
  mouse.Click(mouse.At(10, 20));
  mouse.Click(mouse.At(50, 70), Qt::ControlModifier);
  const kp::CPlaniMark* caliper = ActiveDoc()->Marks().GetCurrent();
  ASSERT_NE(caliper, nullptr);
  EXPECT_EQ(caliper->Points()[1], (kp::MarkPoint{50, 20}));
  EXPECT_EQ(Row(0)[2], QStringLiteral("40.00"));
}

// Two ways to leave a tool without a result. An unfinished mark already counts in the document's
// list, so the count falls from 1 to 0 when the tool changes, and no row may remain from it.
TEST_F(MeasureViewTest, ToolChangesDropTheOpenMarkAndAnEmptyFinishEndsTheTool) {
  ASSERT_TRUE(Run(res::ID_MEASURE_POLYLINE));
  ClickAll({{10, 10}, {40, 10}});
  ASSERT_EQ(ActiveDoc()->Marks().GetCount(), 1);
  ASSERT_TRUE(Run(res::ID_MEASURE_ANGLE));  // the open polyline goes
  EXPECT_EQ(ActiveDoc()->Marks().GetCount(), 0);
  mouse.RightDoubleClick(mouse.At(50, 50));  // nothing to finish: the tool ends
  EXPECT_EQ(mouse.view->MeasureToolId(), 0);
  EXPECT_EQ(Rows().rowCount(), 0);
}

// The caliper gives one row and the two-segment polyline four. Deleting the polyline must take out
// exactly its four, so the remaining row is compared in full.
TEST_F(MeasureViewTest, DeletingAMarkRemovesAllItsRowsAndOnlyThose) {
  ASSERT_TRUE(Run(res::ID_MEASURE_CALIPER));
  ClickAll({{0, 0}, {0, 10}});
  ASSERT_TRUE(Run(res::ID_MEASURE_POLYLINE));
  ClickAll({{100, 100}, {130, 140}, {130, 150}});
  mouse.RightDoubleClick(mouse.At(130, 150));
  ASSERT_EQ(Rows().rowCount(), 5);
  // Leaves the polyline tool, so that the next click selects a mark instead of starting a new
  // polyline. Until something is selected the delete command stays disabled.
  ASSERT_TRUE(Run(res::ID_EDIT_ABORT));
  EXPECT_FALSE(Enabled(res::ID_MEASURE_DELETE_SELECTED));
  // (115, 120) is the midpoint between (100, 100) and (130, 140).
  mouse.Click(mouse.At(115, 120));  // on the polyline's first segment
  ASSERT_TRUE(Run(res::ID_MEASURE_DELETE_SELECTED));
  ASSERT_EQ(Rows().rowCount(), 1);
  EXPECT_EQ(Row(0), (QStringList{"Point to Point", "Distance", "10.00", "um"}));
  EXPECT_EQ(ActiveDoc()->Marks().GetCount(), 1);
  // The asterisk in the title marks the document as modified.
  EXPECT_TRUE(ActiveDoc()->GetTitle().endsWith(QStringLiteral(" *")));
}

// Sorting rearranges only what the bar shows; the document's record list keeps its order, which is
// what makes unsorting possible.
TEST_F(MeasureViewTest, SortingKeepsAppendedRowsAtTheEndUntilUnsorted) {
  ASSERT_TRUE(Run(res::ID_MEASURE_CALIPER));
  // The caliper tool stays active after each mark, so six clicks make three calipers with lengths
  // 30, 10 and 20.
  ClickAll({{0, 0}, {0, 30}, {0, 0}, {0, 10}, {0, 0}, {0, 20}});
  Rows().sort(2, Qt::AscendingOrder);
  EXPECT_EQ(Row(0)[2], QStringLiteral("10.00"));
  EXPECT_EQ(Row(2)[2], QStringLiteral("30.00"));
  // A record appended to the sorted bar goes to its end.
  kp::CMeasureRecordList& records = ActiveDoc()->Records();
  // The record goes into the document's list first, since the model then takes the list's last
  // entry. Its value of 5 is the smallest, so an ascending sort would have put it at the top;
  // finding it in row 3 shows that appending does not sort again.
  records.Append({6, 8, 5.0, "um", 0});
  Rows().AppendLastRecord(records);
  EXPECT_EQ(Row(3)[2], QStringLiteral("5.00"));
  EXPECT_EQ(Row(0)[2], QStringLiteral("10.00"));
  ASSERT_TRUE(Run(res::ID_MEASURE_UNSORT));
  const char* listOrder[] = {"30.00", "10.00", "20.00", "5.00"};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(Row(r)[2], QString::fromLatin1(listOrder[r])) << r;
}

// The exported numbers must not depend on the display settings, and unit texts with quotes,
// semicolons and angle brackets must survive both formats.
TEST_F(MeasureViewTest, ExportWritesTheNumbersInWellFormedXmlAndQuotedCsv) {
  app_->Settings().measure_options.decimal_notation = 1;  // the bar shows 25,00
  ASSERT_TRUE(Run(res::ID_MEASURE_CALIPER));
  ClickAll({{0, 0}, {0, 25}});
  // Changed between the two calipers, so only the second record carries the awkward unit; the
  // first keeps "um", as the CSV lines below confirm.
  app_->Calibration().linear_unit = "u\"m;<&>";  // a unit text that needs quoting
  ASSERT_TRUE(Run(res::ID_MEASURE_CALIPER));
  ClickAll({{10, 0}, {10, 3}});
  ASSERT_EQ(Row(0)[2], QStringLiteral("25,00"));

  QStringList opened;
  // Stands in for launching a spreadsheet program: it notes the path and reports success, so the
  // test can read the file itself.
  kp::CMainFrame::SetSpreadsheetOpener([&opened](const QString& path) {
    opened << path;
    return true;
  });
  // Exported twice without a change in between, to show that the second export does not reuse the
  // first one's file name.
  ASSERT_TRUE(Run(res::ID_MEASURE_EXCEL));
  ASSERT_TRUE(Run(res::ID_MEASURE_EXCEL));
  // The replacement refers to the local list and is set on the class, not on one window, so it is
  // removed as soon as the exports are done.
  kp::CMainFrame::SetSpreadsheetOpener(nullptr);
  ASSERT_EQ(opened.size(), 2);
  EXPECT_NE(opened[0], opened[1]);  // each export its own file
  EXPECT_TRUE(opened[0].endsWith(QStringLiteral(".XML")));

  QFile file(opened[0]);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray xml = file.readAll();
  EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  // Parsed as XML: every Data element's type and text, and no error.
  QXmlStreamReader reader(xml);
  QStringList types, texts;
  // atEnd() also becomes true on a parse error, so the loop ends on malformed input and the error
  // is asserted after it. readElementText() moves the reader on to the element's end tag.
  while (!reader.atEnd()) {
    if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QStringLiteral("Data")) {
      types << reader.attributes()
                   .value(QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet"), QStringLiteral("Type"))
                   .toString();
      texts << reader.readElementText();
    }
  }
  ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  // Cells are numbered row by row: 0 to 3 are the header, 4 to 7 the first caliper, 8 to 11 the
  // second. Index 6 is therefore the first value and 11 the second unit.
  ASSERT_EQ(texts.size(), 12);  // header and two rows of four cells
  EXPECT_EQ(texts[0], QStringLiteral("Command"));
  EXPECT_EQ(types[6], QStringLiteral("Number"));
  EXPECT_DOUBLE_EQ(texts[6].toDouble(), 25.0);
  EXPECT_EQ(types[7], QStringLiteral("String"));
  EXPECT_EQ(texts[11], QStringLiteral("u\"m;<&>"));
  EXPECT_DOUBLE_EQ(texts[10].toDouble(), 3.0);
  QFile::remove(opened[0]);
  QFile::remove(opened[1]);

  // Here the bar is asked directly, without the menu command, and it returns the path of a CSV
  // file.
  const QString csvPath = Frame().ResultBar()->WriteSpreadsheet(QString());
  ASSERT_TRUE(csvPath.endsWith(QStringLiteral(".CSV")));
  QFile csv(csvPath);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  QByteArray text = csv.readAll();
  // The file begins with the three-byte UTF-8 byte order mark, which is cut off before the text is
  // split into lines.
  ASSERT_TRUE(text.startsWith("\xEF\xBB\xBF"));
  const QStringList lines = QString::fromUtf8(text.mid(3)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], QStringLiteral("\"Command\";\"Parameter\";\"Value\";\"Unit\";"));
  EXPECT_EQ(lines[1], QStringLiteral("\"Point to Point\";\"Distance\";\"25.000000\";\"um\";"));
  // A quote inside a field is doubled, and the quotes around the field keep its semicolon from
  // being read as a separator. Values have six decimals and a point, even though the bar shows a
  // comma.
  EXPECT_EQ(lines[2], QStringLiteral("\"Point to Point\";\"Distance\";\"3.000000\";\"u\"\"m;<&>\";"));
  QFile::remove(csvPath);
}

// Counts the same picture twice. Two rows at the end, instead of four, show that the second count
// replaced the first.
TEST_F(MeasureViewTest, CellCountReplacesItsEarlierCount) {
  app_->Calibration().microns_per_unit = 0;  // a unit of 0 um: the area is 0, not a division by zero
  ASSERT_TRUE(Run(res::ID_MEASURE_CELL_COUNT));
  mouse.Click(mouse.At(70, 70));  // the bright block
  mouse.RightDoubleClick(mouse.At(5, 5));
  ASSERT_TRUE(Run(res::ID_MEASURE_CELL_COUNT));
  mouse.Click(mouse.At(70, 70));
  mouse.RightDoubleClick(mouse.At(5, 5));
  ASSERT_EQ(Rows().rowCount(), 2);
  EXPECT_EQ(Row(0)[0], QStringLiteral("Cell Count"));
  EXPECT_EQ(Row(0)[1], QStringLiteral("Number"));
  EXPECT_EQ(Row(1)[1], QStringLiteral("Area"));
  EXPECT_EQ(Row(1)[2], QStringLiteral("0.00"));
  // Only a lower bound is checked: the clicked block has to be found as at least one cell.
  EXPECT_GE(ActiveDoc()->Records().Records()[0].value, 1.0);
}

// The image and the block start with different values, 2.0 at 40 and 0.75 at 20, so the final
// numbers show which of them was the source.
TEST_F(MeasureViewTest, CancelledCalibrationKeepsTheBlockAndStillCalibratesTheImage) {
  ActiveDoc()->GetImageHistory()->SetCalibration(2.0, 2.0, 40);
  app_->Calibration().sampling_interval = 0.75;
  app_->Calibration().magnification = 20;
  ASSERT_TRUE(Run(res::ID_MEASURE_CALIBRATE));
  mouse.Click(mouse.At(10, 10));
  // Registered before the second click, which is the one that opens the dialog.
  WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  mouse.Click(mouse.At(110, 10));
  EXPECT_DOUBLE_EQ(app_->Calibration().sampling_interval, 0.75) << "the block is as it was";
  double x = 0, y = 0, magnification = 0;
  ActiveDoc()->GetImageHistory()->GetCalibration(x, y, magnification);
  EXPECT_DOUBLE_EQ(x, 0.75) << "the image takes the block's calibration, confirmed or not";
  EXPECT_DOUBLE_EQ(y, 0.75);
  EXPECT_DOUBLE_EQ(magnification, 20);
}

// A finished polygon defines a region, and the bar has to show that region's statistics in the
// grid meant for marks, not in the one for cell selections.
TEST_F(MeasureViewTest, StatisticsBarShowsTheMarksRegionInTheFirstGrid) {
  ASSERT_TRUE(Run(res::ID_MEASURE_POLYGON));  // a 40 x 40 region of the marks
  ClickAll({{100, 100}, {140, 100}, {140, 140}, {100, 140}});
  mouse.RightDoubleClick(mouse.At(100, 140));
  Pump();
  kp::CStatisticBar* bar = Frame().StatisticBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Tabs()->tabText(1), QStringLiteral("Segment"));
  EXPECT_EQ(bar->Tabs()->widget(1), static_cast<QWidget*>(bar->SegmentGrid()));
  // The marks' region (the first record) fills the first grid, "Overlay";
  // no cell selection leaves the second, "Segment", empty.
  ASSERT_EQ(bar->OverlayGrid()->rowCount(), 260);
  ASSERT_NE(bar->OverlayGrid()->item(0, 0), nullptr);
  EXPECT_EQ(bar->OverlayGrid()->item(0, 0)->text(), QStringLiteral("Average"));
  // A table widget has no item for a cell until one is set, so a null item means that the grid was
  // never filled.
  EXPECT_EQ(bar->SegmentGrid()->item(0, 0), nullptr);
}

// Opens the same dialog four times, and each pass builds on the settings the one before left
// behind: the spacing goes from 30 to 50 by a cancelled type switch and then to 40 by OK.
TEST_F(MeasureViewTest, GridOptionsCancelKeepsWhatWasReadOkAddsTheGridAndUseMouseDrags) {
  app_->Settings().grid.rectangular_spacing = 30;
  // Cancel after an edit nothing read: the stored settings stay.
  WhenModal([](QWidget* w) {
    auto* d = dynamic_cast<kp::ui::CDialog*>(w);
    if (!d || d->GetResourceId() != 224) return;
    static_cast<QLineEdit*>(d->GetDlgItem(1462))->setText(QStringLiteral("70"));
    d->reject();
  });
  ASSERT_TRUE(Run(res::ID_MEASURE_GRID_OPTIONS));
  EXPECT_EQ(app_->Settings().grid.rectangular_spacing, 30);
  // Cancel after a type switch: what the switch read stays stored.
  WhenModal([](QWidget* w) {
    auto* d = dynamic_cast<kp::ui::CDialog*>(w);
    if (!d || d->GetResourceId() != 224) return;
    static_cast<QLineEdit*>(d->GetDlgItem(1462))->setText(QStringLiteral("50"));
    static_cast<QRadioButton*>(d->GetDlgItem(1457))->click();  // a type switch reads the texts
    d->reject();
  });
  ASSERT_TRUE(Run(res::ID_MEASURE_GRID_OPTIONS));
  EXPECT_EQ(app_->Settings().grid.rectangular_spacing, 50);
  // The cancelled passes may change a setting, but they must not place a grid.
  EXPECT_FALSE(ActiveDoc()->Marks().HasMarks());
  // OK: the grid of the chosen type with the entered spacing.
  WhenModal([](QWidget* w) {
    auto* d = dynamic_cast<kp::ui::CDialog*>(w);
    if (!d) return;
    static_cast<QLineEdit*>(d->GetDlgItem(1462))->setText(QStringLiteral("40"));
    d->accept();
  });
  ASSERT_TRUE(Run(res::ID_MEASURE_GRID_OPTIONS));
  EXPECT_EQ(app_->Settings().grid.rectangular_spacing, 40);
  ASSERT_EQ(ActiveDoc()->Marks().GetCount(), 1);
  EXPECT_EQ(static_cast<const kp::CGridMark&>(*ActiveDoc()->Marks().Marks()[0]).Spacing(), 40);
  // Use Mouse with Circular: the circular grid is dragged from its centre.
  WhenModal([](QWidget* w) {
    auto* d = dynamic_cast<kp::ui::CDialog*>(w);
    if (!d) return;
    static_cast<QRadioButton*>(d->GetDlgItem(1457))->click();
    static_cast<QPushButton*>(d->GetDlgItem(1497))->click();
  });
  ASSERT_TRUE(Run(res::ID_MEASURE_GRID_OPTIONS));
  // The button closes the dialog with the circular grid as the active tool; nothing is added until
  // the drag.
  EXPECT_EQ(mouse.view->MeasureToolId(), kp::kMarkCircleGrid);
  mouse.Press(mouse.At(100, 80));
  mouse.Drag(mouse.At(110, 85));
  mouse.Drag(mouse.At(125, 90));
  mouse.Release(mouse.At(125, 90));
  ASSERT_EQ(ActiveDoc()->Marks().GetCount(), 2);
  const kp::CPlaniMark& dragged = *ActiveDoc()->Marks().Marks()[1];
  EXPECT_EQ(dragged.TypeCode(), kp::kMarkCircleGrid);
  // The release is 25 pixels to the right of the press and 10 below it. The spacing is 25, not the
  // straight distance of about 26.9.
  EXPECT_EQ(static_cast<const kp::CGridMark&>(dragged).Spacing(), 25);
  EXPECT_EQ(mouse.view->MeasureToolId(), 0);
  EXPECT_EQ(Rows().rowCount(), 0);  // grids give no results
}

// Doubling the magnification from 10 to 20 halves the interval: 2.0 x 10 / 20 = 1.0. With both
// boxes ticked, the new calibration must reach the open window's image as well as the one in the
// field group.
TEST_F(MeasureViewTest, MagnificationChangeScalesTheIntervalAndCalibratesOpenImages) {
  app_->Calibration().magnification = 10;
  app_->Calibration().sampling_interval = 2.0;
  kp::CFieldList* fields = app_->FieldList();
  ASSERT_NE(fields, nullptr);
  // Added before the dialog runs, so that the field group holds an image whose calibration can be
  // checked afterwards.
  ASSERT_EQ(fields->AddImage(Current()), 0);
  WhenModal([](QWidget* w) {
    auto* d = dynamic_cast<kp::ui::CDialog*>(w);
    if (!d || d->GetResourceId() != 139) return;
    static_cast<QLineEdit*>(d->GetDlgItem(1044))->setText(QStringLiteral("20"));
    static_cast<QCheckBox*>(d->GetDlgItem(1608))->setChecked(true);
    static_cast<QCheckBox*>(d->GetDlgItem(1609))->setChecked(true);
    d->accept();
  });
  ASSERT_TRUE(Run(res::ID_ADJUST_MAGNIFICATION));
  EXPECT_DOUBLE_EQ(app_->Calibration().sampling_interval, 1.0);
  EXPECT_DOUBLE_EQ(app_->Calibration().magnification, 20);
  double x = 0, y = 0, magnification = 0;
  ActiveDoc()->GetImageHistory()->GetCalibration(x, y, magnification);
  EXPECT_DOUBLE_EQ(x, 1.0);
  EXPECT_DOUBLE_EQ(magnification, 20);
  EXPECT_TRUE(ActiveDoc()->GetTitle().endsWith(QStringLiteral(" *")));
  fields->Store().GetImage(0)->GetCalibration(x, y, magnification);
  EXPECT_DOUBLE_EQ(x, 1.0);
  EXPECT_DOUBLE_EQ(magnification, 20);
}

// The double-click must reach the field group even while a measuring tool is active, and must not
// be taken as a second caliper point.
TEST_F(MeasureViewTest, ALeftDoubleClickAddsTheImageToTheFieldGroup) {
  kp::CFieldList* fields = app_->FieldList();
  ASSERT_NE(fields, nullptr);
  const int before = fields->Store().GetCount();
  ASSERT_TRUE(Run(res::ID_MEASURE_CALIPER));
  const QPointF at = mouse.At(40, 40);
  // The events follow Qt's order for a double-click: press, release, double-click, release. The
  // double-click event takes the place of a second press.
  mouse.Press(at);
  mouse.Release(at);
  mouse.Send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  mouse.Release(at);
  EXPECT_EQ(fields->Store().GetCount(), before + 1);
  // The caliper saw one click: it waits for its second point.
  ASSERT_NE(ActiveDoc()->Marks().GetCurrent(), nullptr);
  EXPECT_FALSE(ActiveDoc()->Marks().GetCurrent()->IsFinished());
}

// The expected picture is computed separately, by applying the same balance to a copy of the
// image, and is then compared with what the click produced.
TEST_F(MeasureViewTest, WhiteBalancePointBalancesOnTheClickedPixelOnce) {
  auto before = std::make_unique<kp::CPlanarImage>();
  // The copy has to be taken before the click, while the window still shows the unbalanced
  // picture.
  before->CopyConstruct(Current());
  kp::CImageHistory reference(6, std::move(before));
  reference.WhiteBalanceAt(70, 30, 90);
  ASSERT_TRUE(Run(res::ID_AREA_WHITE_BALANCE));
  EXPECT_EQ(mouse.view->MeasureToolId(), 11);
  mouse.Click(mouse.At(70, 30));
  EXPECT_EQ(MaxDifference(Current(), *reference.GetCurrent()), 0);
  // Undoing the reference brings back the starting picture. Without this comparison the test would
  // also pass if the balance changed nothing.
  reference.Undo();
  EXPECT_GT(MaxDifference(Current(), *reference.GetCurrent()), 0);  // the click changed the picture
  EXPECT_EQ(mouse.view->MeasureToolId(), 0);
}

// A failed export must show exactly one message and must not hand a path to the spreadsheet
// opener.
TEST_F(MeasureViewTest, AnExportThatCannotBeWrittenSaysSo) {
  ASSERT_TRUE(Run(res::ID_MEASURE_CALIPER));
  ClickAll({{0, 0}, {0, 25}});
  QStringList opened;
  kp::CMainFrame::SetSpreadsheetOpener([&opened](const QString& path) {
    opened << path;
    return true;
  });
  const QByteArray old = qgetenv("TMPDIR");
  // The export writes to the temporary folder, which Qt takes from TMPDIR on Unix. The folder
  // named here was never created, so the file cannot be opened for writing.
  qputenv("TMPDIR", QByteArray::fromStdString((files_ / "missing").string()));
  // The command's return value is not checked; the message box and the unused opener decide the
  // result.
  Run(res::ID_MEASURE_EXCEL);
  qputenv("TMPDIR", old);
  kp::CMainFrame::SetSpreadsheetOpener(nullptr);
  EXPECT_TRUE(opened.isEmpty());
  ASSERT_EQ(boxes_.texts.size(), 1);
  EXPECT_TRUE(boxes_.texts[0].contains(QStringLiteral("could not be written")));
}

}  // namespace
}  // namespace kptest
