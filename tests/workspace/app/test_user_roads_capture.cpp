// User road: Image Capture from the live window with the options a fresh
// profile has, twice in a row, and with "Verify file name" and 16-bit on.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "resources/analysis/ids.h"
#include "user_road_fixture.h"
#include "workspace/model/data_paths.h"

namespace kptest {
namespace {

namespace res = kp::analysis::res;

class CaptureRoadTest : public UserRoadTest {
 protected:
  void StartLive() {
    std::filesystem::remove_all(kp::GetPicturesFolder());  // shared by the tests of this process
    StartKp9("colour1m");
    auto* live = dynamic_cast<kp::CKp9View*>(app_->FindLiveView());
    ASSERT_NE(app_->Camera(), nullptr) << "no camera";
    ASSERT_NE(live, nullptr) << "no live window";
    ASSERT_NE(live->Live(), nullptr);
    ASSERT_TRUE(WaitUntil([live] { return live->Live()->FrameCount() >= 2; }, 10000)) << live->Live()->FrameCount();
  }

  // Paths of the still windows, oldest first.
  QStringList StillPaths() {
    QStringList paths;
    for (kp::CDocument* d : app_->DocTemplate()->GetDocuments()) {
      if (d->GetImageHistory()) paths << d->GetPathName();
    }
    return paths;
  }

  // Clicks the toolbar's capture button and waits for the still to be done.
  bool CaptureByButton(qsizetype stillsBefore) {
    if (!ClickToolButton(res::IDR_TOOLBAR_STANDARD, res::ID_CAMERA_CAPTURE)) return false;
    return WaitUntil([&] { return !app_->StillCaptureRunning() && StillPaths().size() > stillsBefore; });
  }

  static QString Pictures() { return QString::fromStdString(kp::GetPicturesFolder()); }
};

TEST_F(CaptureRoadTest, SecondCaptureWithDefaultOptionsAsksForANameInsteadOfRefusing) {
  StartLive();
  ASSERT_TRUE(CaptureByButton(0));
  const QString first = QDir(Pictures()).filePath(QStringLiteral("Image.bmp"));
  EXPECT_EQ(StillPaths(), QStringList{first});
  ASSERT_TRUE(QFileInfo(first).isFile());
  const qint64 firstSize = QFileInfo(first).size();
  const QDateTime firstTime = QFileInfo(first).lastModified();

  // The automatic name is taken: the Save As prompt comes, with the capture
  // types and the bitmap entry chosen, and the typed name is used.
  auto seen = AnswerFileDialogWith(QStringLiteral("second"));
  ASSERT_TRUE(CaptureByButton(1));
  EXPECT_TRUE(seen->shown) << "no Save As prompt for a taken name";
  EXPECT_EQ(seen->filters.size(), 4);
  EXPECT_TRUE(seen->selectedFilter.startsWith(QStringLiteral("Windows Bitmap")));
  EXPECT_EQ(seen->proposedName, QStringLiteral("Image"));
  const QString second = QDir(Pictures()).filePath(QStringLiteral("second.bmp"));
  EXPECT_EQ(StillPaths(), (QStringList{first, second})) << StillPaths().join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(QFileInfo(second).isFile());
  EXPECT_EQ(QFileInfo(first).size(), firstSize);
  EXPECT_EQ(QFileInfo(first).lastModified(), firstTime) << "the first picture was replaced";
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
}

TEST_F(CaptureRoadTest, VerifyFileNameAsksEveryTimeAndACancelGrabsNothing) {
  StartLive();
  app_->Settings().capture_options.verify_file_name = 1;
  auto seen = AnswerFileDialogWith(QStringLiteral("checked"));
  ASSERT_TRUE(CaptureByButton(0));
  EXPECT_TRUE(seen->shown);
  EXPECT_EQ(StillPaths(), QStringList{QDir(Pictures()).filePath(QStringLiteral("checked.bmp"))});

  // Cancelled: no still, no file.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer] {
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      QTest::keyClick(d, Qt::Key_Escape);
    }
  });
  timer->start();
  ASSERT_TRUE(ClickToolButton(res::IDR_TOOLBAR_STANDARD, res::ID_CAMERA_CAPTURE));
  Pump();
  EXPECT_FALSE(app_->StillCaptureRunning());
  EXPECT_EQ(StillPaths().size(), 1);
}

TEST_F(CaptureRoadTest, SixteenBitFullFieldStillsAreAskedForAsTiff) {
  StartLive();
  app_->Settings().capture_options.bit16 = 1;  // with the default "bmp" extension
  auto seen = AnswerFileDialogWith(QStringLiteral("deep"));
  ASSERT_TRUE(CaptureByButton(0));
  EXPECT_TRUE(seen->shown);
  EXPECT_EQ(seen->filters.size(), 1);
  EXPECT_TRUE(seen->selectedFilter.startsWith(QStringLiteral("TIFF")));
  const QString path = QDir(Pictures()).filePath(QStringLiteral("deep.tif"));
  EXPECT_EQ(StillPaths(), QStringList{path});
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray head = file.read(4);
  EXPECT_TRUE(head == QByteArray("II*\0", 4) || head == QByteArray("MM\0*", 4)) << "not a TIFF file";
}

}  // namespace
}  // namespace kptest
