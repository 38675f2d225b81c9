// User road: measure with the mouse, choose Measure > ->Excel, and find the
// spreadsheet file the program says it wrote.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include "support/file_dialogs.h"
#include "user_road_fixture.h"
#include "workspace/app/status_bar.h"

namespace kptest {
namespace {

class ExportRoadTest : public UserRoadTest {
 protected:
  void TearDown() override {
    kp::CMainFrame::SetSpreadsheetOpener(nullptr);
    kp::CKpStatusBar::SetNoticeMsForTest(0);
    UserRoadTest::TearDown();
  }

  // The rows of the spreadsheet's one worksheet, every Data element's text.
  static QList<QStringList> SheetRows(const QByteArray& xml, QString* error) {
    QList<QStringList> rows;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
      reader.readNext();
      if (!reader.isStartElement()) continue;
      if (reader.name() == QLatin1String("Row")) rows << QStringList();
      if (reader.name() == QLatin1String("Data") && !rows.isEmpty()) rows.last() << reader.readElementText();
    }
    if (reader.hasError()) *error = reader.errorString();
    return rows;
  }
};

TEST_F(ExportRoadTest, TheExportedFileHoldsTheMeasuredRowAndTheUserIsToldWhereItIs) {
  StartKp9();
  QImage picture(200, 160, QImage::Format_RGB888);
  picture.fill(QColor(200, 190, 180));
  const QString picturePath = QString::fromStdString((root_ / "plain.png").string());
  ASSERT_TRUE(picture.save(picturePath));
  kp::test::AnswerFileDialog(picturePath);
  ASSERT_TRUE(Choose({"File", "Open..."}));
  ASSERT_TRUE(WaitUntil([this] { return ActiveView() != nullptr; }));
  ASSERT_TRUE(Choose({"View", "Zoom", "200%"}));
  kp::CKp9View* view = ActiveView();
  QWidget* canvas = Canvas(view);
  ASSERT_NE(canvas, nullptr);

  ASSERT_TRUE(Choose({"Measure", "Point to Point"}));
  Click(canvas, PixelPoint(view, 20, 20));
  Click(canvas, PixelPoint(view, 50, 60));  // 3-4-5: 50 pixels of 1 um
  Pump();

  // A desktop with no program for the file: the opener is asked and fails.
  QStringList asked;
  kp::CMainFrame::SetSpreadsheetOpener([&asked](const QString& path) {
    asked << path;
    return false;
  });
  boxes.texts.clear();
  ASSERT_TRUE(Choose({"Measure", "->Excel"}));
  ASSERT_TRUE(WaitUntil([this] { return !boxes.texts.isEmpty(); })) << "the user was told nothing";
  ASSERT_EQ(asked.size(), 1) << "the file was not handed to the desktop to open";

  // The message names the file by its full path.
  const QString path = asked[0];
  EXPECT_TRUE(QFileInfo(path).isAbsolute()) << path.toStdString();
  ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join('|').toStdString();
  EXPECT_TRUE(boxes.texts[0].contains(path)) << boxes.texts[0].toStdString();

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  QString error;
  const QList<QStringList> rows = SheetRows(file.readAll(), &error);
  EXPECT_EQ(error, QString());
  const QList<QStringList> expected = {
      {"Command", "Parameter", "Value", "Unit"},
      {"Point to Point", "Distance", "50.000000", "um"},
  };
  EXPECT_EQ(rows, expected);
}

// On the live window the frame rate takes the status bar's message pane
// about twice a second: the line naming the exported file stays readable.
TEST_F(ExportRoadTest, OnTheLiveWindowTheExportedFilesPathOutlastsTheFrameRate) {
  kp::CKpStatusBar::SetNoticeMsForTest(10 * 60 * 1000);
  // The picture keeps moving while a measuring tool is chosen (by default it
  // stands still for the measurement, and so does the frame rate).
  SetProfileInt("OPERATION", "STILL_MEASURE", 0);
  StartKp9("colour1m");
  kp::CKp9View* live = dynamic_cast<kp::CKp9View*>(app_->FindLiveView());
  ASSERT_NE(live, nullptr);
  ASSERT_TRUE(WaitUntil([live] { return live->Live() && live->Live()->FrameCount() >= 2; }));
  ASSERT_EQ(ActiveView(), live);
  ASSERT_TRUE(Choose({"View", "Fit to Window"}));
  QWidget* canvas = Canvas(live);
  ASSERT_TRUE(Choose({"Measure", "Point to Point"}));
  Click(canvas, PixelPoint(live, 100, 100));
  Click(canvas, PixelPoint(live, 400, 500));
  Pump();

  QStringList asked;
  kp::CMainFrame::SetSpreadsheetOpener([&asked](const QString& path) {
    asked << path;
    return true;
  });
  ASSERT_TRUE(Choose({"Measure", "->Excel"}));
  ASSERT_TRUE(WaitUntil([&asked] { return !asked.isEmpty(); })) << "nothing was exported";
  kp::CKpStatusBar* status = Frame().StatusBar();
  const QString path = QDir::toNativeSeparators(asked[0]);
  EXPECT_TRUE(status->currentMessage().contains(path)) << status->currentMessage().toStdString();

  // Two frame-rate reports later (one per 30 frames) the path still shows.
  const std::uint64_t frames = live->Live()->FrameCount();
  ASSERT_TRUE(WaitUntil([&] { return live->Live()->FrameCount() >= frames + 61; }))
      << "frames " << frames << " -> " << live->Live()->FrameCount();
  Pump();
  EXPECT_TRUE(status->currentMessage().contains(path)) << status->currentMessage().toStdString();
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
}

}  // namespace
}  // namespace kptest
