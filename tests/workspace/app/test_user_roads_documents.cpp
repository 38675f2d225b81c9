// User roads around a document's life: a picture named on the command line
// opens untouched; Save As offers the document's own folder and name; the
// bars let go of a picture once the last window has closed; the menus name
// no two items alike; the file-name tag reads the capture settings with no
// live window and follows the profile of each start.
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTableView>
#include <QTableWidget>


#include "measure/model/draw_obj.h"
#include "support/file_dialogs.h"
#include "support/image_fixtures.h"
#include "user_road_fixture.h"
#include "workspace/app/status_bar.h"
#include "workspace/controls/localisation.h"
#include "workspace/bars/result/measure_info_bar.h"
#include "workspace/bars/statistics/statistic_bar.h"

namespace kptest {
namespace {

class DocumentRoads : public UserRoadTest {
 protected:
  QString InRoot(const QString& name) { return QString::fromStdString((root_ / name.toStdString()).string()); }
  static QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // A 200 x 160 picture with dark discs, written by the image library.
  QString WritePicture(const QString& name) {
    const QString path = InRoot(name);
    EXPECT_TRUE(SaveDiscsPicture(path)) << path.toStdString();
    return path;
  }
  // Opens a picture by File > Open and draws a file-name tag on it by Annotate > Project Tags and a
  // drag: the tag's lines.
  std::vector<std::string> DrawFileNameTag() {
    OpenByMenu(WritePicture(QStringLiteral("plain.png")));
    EXPECT_TRUE(Choose({"View", "Zoom", "200%"}));
    kp::CKp9View* view = ActiveView();
    QWidget* canvas = Canvas(view);
    EXPECT_TRUE(Choose({"Annotate", "Project Tags", "FILENAME tag"}));
    Press(canvas, PixelPoint(view, 10, 10));
    Move(canvas, PixelPoint(view, 60, 20));
    Move(canvas, PixelPoint(view, 120, 30));
    Release(canvas, PixelPoint(view, 120, 30));
    const auto& objects = ActiveDoc()->Annotations().Objects();
    EXPECT_EQ(objects.size(), 1u);
    auto* tag = objects.size() == 1 ? dynamic_cast<kp::CDrawText*>(objects[0].get()) : nullptr;
    if (!tag) return {};
    EXPECT_EQ(tag->m_type, kp::kDrawFileName);
    return tag->Lines();
  }
};

// `Kp9 a.jpg` (and .tif, .png): the window is not marked modified, Ctrl+F4
// closes it without a question, and the file is not written again.
TEST_F(DocumentRoads, APictureNamedOnTheCommandLineOpensUntouchedAndClosesWithoutAQuestion) {
  for (const char* extension : {"jpg", "tif", "png"}) {
    SCOPED_TRACE(extension);
    const QString path = InRoot(QStringLiteral("a.%1").arg(QLatin1String(extension)));
    ASSERT_EQ(kp::test::RandomImage(160, 120, 3, 7).WriteImageFile(path.toStdString()), 1);
    const QByteArray before = Bytes(path);
    ASSERT_TRUE(Start({QStringLiteral("Kp9"), path}));
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    ASSERT_TRUE(WaitUntil([this] { return ActiveDoc() != nullptr; }));
    EXPECT_FALSE(ActiveDoc()->IsModified());
    EXPECT_EQ(Frame().ActiveChildFrame()->windowTitle(), path);

    QTest::keyClick(Frame().windowHandle(), Qt::Key_F4, Qt::ControlModifier);
    EXPECT_TRUE(WaitUntil([this] { return WindowCount() == 0; }));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Bytes(path), before) << "the untouched picture was written again";
    Stop();
    boxes.texts.clear();
  }
}

// A language chosen from the View menu changes texts, not the picture.
TEST_F(DocumentRoads, SwitchingTheLanguageLeavesAnOpenPictureUnmodified) {
  WriteFile(exeDir_ / "Language" / "Kp9Deu.lng",
            "[Info]\r\nLanguage=Deutsch\r\nLanguageID=$0407\r\nProduct=Kp9\r\n"
            "[STRINGTABLE]\r\nID61093=Hilfe\r\n");
  StartKp9();
  OpenByMenu(WritePicture(QStringLiteral("plain.png")));
  ASSERT_FALSE(ActiveDoc()->IsModified());
  ASSERT_TRUE(Choose({"View", "Language", "Deutsch"}));
  ASSERT_TRUE(WaitUntil([] { return kp::LangGetContext()->active != nullptr; }, 10000)) << "the language did not change";
  Pump();
  EXPECT_FALSE(ActiveDoc()->IsModified());
  EXPECT_FALSE(Frame().ActiveChildFrame()->windowTitle().endsWith(QStringLiteral(" *")));
}

// Save As offers the folder and the name of the document's file; a picture
// without a file (a rotated copy) is offered the folder of the last Save As.
TEST_F(DocumentRoads, SaveAsOpensInTheDocumentsFolderWithItsName) {
  fs::create_directories(root_ / "slides" / "day2");
  fs::create_directories(root_ / "kept");
  StartKp9();
  OpenByMenu(WritePicture(QStringLiteral("slides/day2/liver.png")));

  auto seen = AnswerFileDialogWith(InRoot(QStringLiteral("kept/liver-copy")), QStringLiteral("JPEG"));
  QString directory;
  QTimer peek;  // the folder the dialog opened in, before it is answered
  QObject::connect(&peek, &QTimer::timeout, [&] {
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); d && directory.isEmpty())
      directory = d->directory().absolutePath();
  });
  peek.start(1);
  ASSERT_TRUE(Choose({"File", "Save As..."}));
  ASSERT_TRUE(seen->shown);
  EXPECT_EQ(directory, InRoot(QStringLiteral("slides/day2")));
  EXPECT_EQ(seen->proposedName, QStringLiteral("liver"));
  ASSERT_TRUE(QFileInfo::exists(InRoot(QStringLiteral("kept/liver-copy.jpg"))));

  // The saved window now proposes its new file.
  directory.clear();
  seen = AnswerFileDialogWith(InRoot(QStringLiteral("kept/again")), QStringLiteral("JPEG"));
  ASSERT_TRUE(Choose({"File", "Save As..."}));
  EXPECT_EQ(directory, InRoot(QStringLiteral("kept")));
  EXPECT_EQ(seen->proposedName, QStringLiteral("liver-copy"));

  // A rotated copy has no file: the folder of the last Save As, its title as the name.
  const int windows = WindowCount();
  ASSERT_TRUE(Choose({"Adjust", "Rotate", "Clockwise 90 degrees"}));
  ASSERT_TRUE(WaitUntil([&] { return WindowCount() == windows + 1 && ActiveDoc()->GetPathName().isEmpty(); }));
  directory.clear();
  seen = AnswerFileDialogWith(InRoot(QStringLiteral("kept/turned")), QStringLiteral("JPEG"));
  ASSERT_TRUE(Choose({"File", "Save As..."}));
  EXPECT_EQ(directory, InRoot(QStringLiteral("kept")));
  EXPECT_FALSE(seen->proposedName.isEmpty());
  EXPECT_FALSE(seen->proposedName.contains(QLatin1Char('/')));
  EXPECT_FALSE(seen->proposedName.endsWith(QLatin1Char('*')));
}

// Closing the last picture empties the Measurement and Photometry bars and
// the status bar's readouts of it.
TEST_F(DocumentRoads, ClosingTheLastPictureClearsTheBarsThatShowedIt) {
  StartKp9();
  ASSERT_TRUE(Choose({"View", "Toolbars and Auxiliary Windows", "Enable All"}));
  OpenByMenu(WritePicture(QStringLiteral("cells.png")));
  ASSERT_TRUE(Choose({"View", "Zoom", "200%"}));
  kp::CKp9View* view = ActiveView();
  QWidget* canvas = Canvas(view);
  ASSERT_TRUE(Choose({"Measure", "Area Perimeter"}));  // a box dragged round a disc
  Press(canvas, PixelPoint(view, 60, 60));
  for (QPoint p : {QPoint(100, 60), QPoint(100, 100), QPoint(60, 100)}) Move(canvas, PixelPoint(view, p.x(), p.y()));
  Release(canvas, PixelPoint(view, 60, 100));
  Pump();

  QAbstractItemModel* results = Frame().ResultBar()->Table()->model();
  kp::CStatisticBar* photometry = Frame().StatisticBar();
  kp::CKpStatusBar* status = Frame().StatusBar();
  ASSERT_GT(results->rowCount(), 0);
  ASSERT_GT(photometry->OverlayGrid()->rowCount() + photometry->SegmentGrid()->rowCount(), 0);
  ASSERT_TRUE(status->GetPaneText(7).startsWith(QStringLiteral("X=")));  // the picture's size
  ASSERT_TRUE(status->GetPaneText(8).startsWith(QStringLiteral("Y=")));

  boxes.answers = {kp::ui::IDNO};  // not saved
  ASSERT_TRUE(Choose({"File", "Close"}));
  ASSERT_TRUE(WaitUntil([this] { return WindowCount() == 0; }));
  Pump();
  EXPECT_EQ(results->rowCount(), 0);
  EXPECT_EQ(photometry->OverlayGrid()->rowCount(), 0);
  EXPECT_EQ(photometry->SegmentGrid()->rowCount(), 0);
  for (int pane = 1; pane < kp::CKpStatusBar::kPaneCount; ++pane)
    EXPECT_EQ(status->GetPaneText(pane), QString()) << "pane " << pane;
}

// The FILENAME tag on a picture, with no live window ever opened, shows the
// next capture name from the capture options.
TEST_F(DocumentRoads, TheFileNameTagReadsTheCaptureSettingsWithoutALiveWindow) {
  kp::sys::Profile profile(kProfileName);
  profile.WriteProfileString("CAPTURE_OPTIONS", "NAME", "Slide");
  profile.WriteProfileString("CAPTURE_OPTIONS", "EXTENSION", "jpg");
  profile.WriteProfileInt("CAPTURE_OPTIONS", "INCREMENT_FILE_NAME", 1);
  profile.WriteProfileInt("PROJECT", "FULL_PATH", 0);  // the name alone, not its folder
  StartKp9();
  ASSERT_EQ(app_->FindLiveView(), nullptr);
  // The counter starts at 1000000; its first digit shows as "-".
  EXPECT_EQ(DrawFileNameTag(), (std::vector<std::string>{"Slide-000000.jpg"}));
}

// The tags follow the profile of each start, also when one process starts the program twice.
TEST_F(DocumentRoads, ARestartedProgramsTagsFollowItsProfile) {
  kp::sys::Profile profile(kProfileName);
  profile.WriteProfileString("CAPTURE_OPTIONS", "FOLDER", root_.string().c_str());
  profile.WriteProfileString("CAPTURE_OPTIONS", "NAME", "Slide");
  profile.WriteProfileString("CAPTURE_OPTIONS", "EXTENSION", "jpg");
  profile.WriteProfileInt("CAPTURE_OPTIONS", "INCREMENT_FILE_NAME", 1);
  profile.WriteProfileInt("PROJECT", "FULL_PATH", 1);
  StartKp9();
  const std::vector<std::string> full = DrawFileNameTag();
  ASSERT_EQ(full.size(), 1u);
  EXPECT_NE(full[0].find(root_.string()), std::string::npos) << full[0];
  ASSERT_TRUE(Choose({"File", "Exit"}));
  ASSERT_TRUE(WaitUntil([this] { return !Frame().isVisible(); }));
  Stop();

  profile.WriteProfileInt("PROJECT", "FULL_PATH", 0);
  StartKp9();
  EXPECT_EQ(DrawFileNameTag(), (std::vector<std::string>{"Slide-000000.jpg"}));
}

}  // namespace
}  // namespace kptest
