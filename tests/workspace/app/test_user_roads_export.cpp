// User road: measure with the mouse, choose Measure > ->Excel, and find the
// spreadsheet file the program says it wrote.
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include "support/file_dialogs.h"
#include "user_road_fixture.h"

namespace kptest {
namespace {

class ExportRoadTest : public UserRoadTest {
 protected:
  void TearDown() override {
    kp::CMainFrame::SetSpreadsheetOpener(nullptr);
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

}  // namespace
}  // namespace kptest
