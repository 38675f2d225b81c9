// User roads with files: Save As with every file type and a name typed
// without an extension; annotate, save as ".kpf", close and reopen; the
// File menu's Close and Ctrl+F4.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "measure/model/draw_obj_list.h"
#include "support/file_dialogs.h"
#include "user_road_fixture.h"

namespace kptest {
namespace {

// Drives the main window through its menus, mouse and keyboard, then checks the files on disk, the
// window captions and the document's objects. Each test starts the program, writes a plain picture
// under root_ and opens it, so every road begins from a real file. The answer to the file dialog
// is set up before Save As is chosen, and expected paths come from InRoot, so captions can be
// compared with them as whole strings.
class FileRoadTest : public UserRoadTest {
 protected:
  // A failed save is only recorded, since a fatal assertion needs a void function; the path is
  // returned either way. A second call overwrites the same file.
  QString WritePicture() {
    QImage picture(160, 120, QImage::Format_RGB888);
    picture.fill(QColor(120, 160, 200));
    const QString path = QString::fromStdString((root_ / "plain.png").string());
    EXPECT_TRUE(picture.save(path));
    return path;
  }
  QString InRoot(const QString& name) { return QString::fromStdString((root_ / name.toStdString()).string()); }
  // A file that cannot be opened gives an empty array and a short one fewer than n bytes, so both
  // fail the caller's comparison.
  static QByteArray Head(const QString& path, int n) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
  }
  // The File menu's first recent entry, as the menu shows it.
  QString FirstRecent() {
    QMenu* file = TopMenu(QStringLiteral("File"));
    // The menu is never popped up here, so the signal is sent by hand to let anything that fills
    // the menu on showing run first.
    emit file->aboutToShow();
    for (QAction* a : file->actions()) {
      // The prefix is three characters long: "&1 /tmp/a.jpg" gives "/tmp/a.jpg".
      if (a->text().startsWith(QStringLiteral("&1 "))) return a->text().mid(3);
    }
    return QString();
  }
};

TEST_F(FileRoadTest, SaveAsWritesTheChosenTypeWhenTheNameHasNoExtension) {
  StartKp9();
  OpenByMenu(WritePicture());
  struct Case {
    const char* filter;  // the entry chosen in the dialog
    const char* name;    // typed without an extension
    const char* file;    // what must be written
    // Empty means that only the file's existence is checked, not its content.
    QByteArray magic;
  };
  // The TIFF mark ends in a null byte, so its length of 4 is given; without it the array would
  // stop after three bytes.
  const Case cases[] = {
      {"JPEG", "typetest1", "typetest1.jpg", QByteArray("\xFF\xD8\xFF", 3)},
      {"Windows Bitmap", "typetest2", "typetest2.bmp", QByteArray("BM")},
      {"TIFF", "typetest3", "typetest3.tif", QByteArray("II*\0", 4)},
      {"PELLIX", "typetest4", "typetest4.kpf", QByteArray()},
  };
  // All four saves act on the same window, so a caption or recent entry left from the previous
  // pass fails the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    auto seen = AnswerFileDialogWith(InRoot(QString::fromLatin1(c.name)), QString::fromLatin1(c.filter));
    ASSERT_TRUE(Choose({"File", "Save As..."}));
    ASSERT_TRUE(seen->shown);
    const QString path = InRoot(QString::fromLatin1(c.file));
    ASSERT_TRUE(QFileInfo(path).isFile()) << path.toStdString() << " among "
                                          << QDir(InRoot(QString())).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString()
                                          << " filters " << seen->filters.join(QLatin1Char('|')).toStdString();
    if (!c.magic.isEmpty()) {
      EXPECT_EQ(Head(path, c.magic.size()), c.magic);
    }
    // The window, the main window's caption and the recent list follow.
    EXPECT_EQ(Frame().ActiveChildFrame()->windowTitle(), path);
    EXPECT_TRUE(Frame().windowTitle().contains(path)) << Frame().windowTitle().toStdString();
    EXPECT_EQ(FirstRecent(), path);
  }
  EXPECT_FALSE(QFileInfo(InRoot(QStringLiteral("typetest1.kpf"))).exists());
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
}

TEST_F(FileRoadTest, AnnotationSavedAsKpfComesBackEditableAfterCloseAndReopen) {
  StartKp9();
  OpenByMenu(WritePicture());
  ASSERT_TRUE(Choose({"View", "Zoom", "200%"}));
  kp::CKp9View* view = ActiveView();
  QWidget* canvas = Canvas(view);
  ASSERT_TRUE(Choose({"Annotate", "Rectangle"}));
  Press(canvas, PixelPoint(view, 20, 20));
  Move(canvas, PixelPoint(view, 50, 40));
  Move(canvas, PixelPoint(view, 80, 60));
  Release(canvas, PixelPoint(view, 80, 60));
  // Exactly one object before saving makes the count of one after reopening meaningful.
  ASSERT_EQ(ActiveDoc()->Annotations().Objects().size(), 1u);

  // Saved as "annot1" with the image file type chosen: an editable file.
  auto seen = AnswerFileDialogWith(InRoot(QStringLiteral("annot1")), QStringLiteral("PELLIX"));
  ASSERT_TRUE(Choose({"File", "Save As..."}));
  const QString path = InRoot(QStringLiteral("annot1.kpf"));
  ASSERT_TRUE(QFileInfo(path).isFile());
  EXPECT_FALSE(QFileInfo(InRoot(QStringLiteral("annot1.tif"))).exists());

  ASSERT_TRUE(Choose({"File", "Close"}));
  // Without this wait the old document might still be active, and its rectangle would satisfy the
  // count below.
  ASSERT_TRUE(WaitUntil([this] { return WindowCount() == 0; }));
  OpenByMenu(path);
  ASSERT_NE(ActiveDoc(), nullptr);
  EXPECT_EQ(ActiveDoc()->Annotations().Objects().size(), 1u) << "the rectangle did not come back as an object";
  EXPECT_EQ(Frame().ActiveChildFrame()->windowTitle(), path);
}

TEST_F(FileRoadTest, FileCloseAndCtrlF4CloseTheActiveImageWindow) {
  StartKp9();
  const QString picture = WritePicture();
  OpenByMenu(picture);
  // The same file opened twice gives two windows, one for each way of closing.
  OpenByMenu(picture);
  ASSERT_EQ(WindowCount(), 2);
  ASSERT_TRUE(Choose({"File", "Close"}));
  EXPECT_TRUE(WaitUntil([this] { return WindowCount() == 1; }));
  ASSERT_NE(Frame().MdiArea()->activeSubWindow(), nullptr) << "no window active after the close";
  // Sent to the native window rather than a widget, so the key takes Qt's usual shortcut path.
  QTest::keyClick(Frame().windowHandle(), Qt::Key_F4, Qt::ControlModifier);
  EXPECT_TRUE(WaitUntil([this] { return WindowCount() == 0; }));
}

}  // namespace
}  // namespace kptest
