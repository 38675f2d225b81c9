// User road with the image database: two pictures stored through the
// Database bar's Store button and the Add dialog typed in, one found again
// by its author typed into the search box, opened from the result and
// deleted, all by clicks and keys.
#include <QComboBox>
#include <QDate>
#include <QDateTimeEdit>
#include <QDockWidget>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QToolButton>
#include <QWindow>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <set>

#include "image/image_history.h"
#include "image/planar_image.h"
#include "resources/analysis/ids.h"
#include "support/file_dialogs.h"
#include "support/storage.h"
#include "user_road_fixture.h"
#include "workspace/bars/database/db_work_bar.h"
#include "workspace/dialogs/dlg_database.h"
#include "workspace/model/data_paths.h"

namespace kptest {
namespace {

namespace res = kp::analysis::res;

class DatabaseRoadTest : public UserRoadTest {
 protected:
  kp::CDBWorkBar& Bar() { return *Frame().DatabaseBar(); }
  QTableView& Grid() { return *Bar().Grid(); }
  int Rows() { return Grid().model()->rowCount(); }

  // A small picture whose pixels tell it apart from the other (`seed`).
  QString WritePicture(const QString& name, int seed) {
    QImage picture(96, 64, QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        picture.setPixel(x, y, qRgb((x * 2 + seed) & 255, (y * 3 + 7 * seed) & 255, (x + y + 13 * seed) & 255));
    const QString path = QString::fromStdString((root_ / name.toStdString()).string());
    EXPECT_TRUE(picture.save(path));
    return path;
  }

  // Clicks a button of the Database bar's own toolbars (the commands, the search row).
  void ClickBarButton(int command) {
    for (QAction* a : Bar().ToolBar()->actions() + Bar().SearchBar()->actions()) {
      if (a->data().toInt() != command) continue;
      QWidget* button = Bar().ToolBar()->widgetForAction(a);
      if (!button) button = Bar().SearchBar()->widgetForAction(a);
      ASSERT_NE(button, nullptr);
      Reveal(button);
      ASSERT_TRUE(WaitUntil([button] { return button->isEnabled(); }, 10000))
          << "database button " << command;
      QTest::mouseClick(button, Qt::LeftButton);
      return;
    }
    FAIL() << "no database button " << command;
  }

  // Store: the Add dialog is answered by typing over its boxes and clicking Add.
  void StoreTyped(const QString& caption, const QString& author, const QString& description) {
    bool answered = false;
    WhenModal([&](QWidget* modal) {
      auto* dialog = dynamic_cast<kp::CDlgAddImageToDB*>(modal);
      ASSERT_NE(dialog, nullptr) << "no Add dialog";
      for (auto [edit, text] : {std::pair{dialog->CaptionEdit(), caption}, std::pair{dialog->AuthorEdit(), author},
                                std::pair{dialog->DescriptionEdit(), description}}) {
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
      }
      QPushButton* add = nullptr;
      for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Add")) add = b;
      ASSERT_NE(add, nullptr);
      Shot(("db-add-" + caption.left(5).trimmed()).toLatin1().constData());
      answered = true;
      QTest::mouseClick(add, Qt::LeftButton);
    });
    ClickBarButton(res::ID_DATABASE_STORE);
    ASSERT_TRUE(answered) << "the Add dialog never showed";
  }

  QStringList Column(int c) {
    QStringList out;
    for (int r = 0; r < Rows(); ++r) out << Grid().model()->index(r, c).data().toString();
    return out;
  }
  void ClickRow(int row) {
    const QRect cell = Grid().visualRect(Grid().model()->index(row, 1));
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, cell.center());
  }

  // A control of the bar's toolbar is in sight, not behind the toolbar's
  // extension button.
  void Reveal(QWidget* control) {
    ASSERT_TRUE(WaitUntil([control] { return control->isVisible(); }, 10000))
        << "hidden behind the toolbar's extension button: the bar is " << Bar().width() << " wide, its toolbar needs "
        << Bar().ToolBar()->sizeHint().width() << ", its search row " << Bar().SearchBar()->sizeHint().width();
    // Whole, inside the bar as docked.
    const QRect shown(control->mapTo(&Bar(), QPoint(0, 0)), control->size());
    EXPECT_TRUE(Bar().rect().contains(shown)) << "cut at the bar's edge: " << shown.x() << "+" << shown.width()
                                              << " in a bar " << Bar().width() << " wide";
  }

  // "Search in" chosen in its drop-down list by clicks.
  void ChooseSearchField(const QString& field) {
    QComboBox* box = Bar().FieldBox();
    Reveal(box);
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([box] { return box->view()->isVisible(); }, 10000)) << "the list did not drop down";
    const int row = box->findText(field);
    ASSERT_GE(row, 0);
    // Picked with the arrow keys and Return: the list ignores a release that
    // comes within a double-click time of its dropping down.
    QAbstractItemView* list = box->view();
    for (int i = 0; i <= box->count() && list->currentIndex().row() != row; ++i) {
      QTest::keyClick(list, list->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
    }
    ASSERT_EQ(list->currentIndex().row(), row);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([box] { return !box->view()->isVisible(); }, 10000));
  }

  static bool SamePixels(const kp::CPlanarImage& a, const kp::CPlanarImage& b) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetChannels() != b.GetChannels()) {
      return false;
    }
    for (int p = 0; p < a.GetChannels(); ++p)
      if (std::memcmp(a.GetPlane(p), b.GetPlane(p), a.GetPlaneSize()) != 0) return false;
    return true;
  }
};

TEST_F(DatabaseRoadTest, StoreSearchByAuthorOpenAndDeleteByClicks) {
  StartKp9();
  // A desktop's size: the bottom row holds five bars side by side.
  Frame().showNormal();
  Frame().resize(1400, 900);
  QDockWidget* dock = Frame().Dock(kp::CMainFrame::kDatabase);
  if (!dock->isVisible()) {
    ASSERT_TRUE(Choose({"View", "Toolbars and Auxiliary Windows", "Auxiliary Windows", "Database"}));
  }
  ASSERT_TRUE(WaitUntil([dock] { return dock->isVisible(); }));
  ASSERT_EQ(Rows(), 0) << "a fresh profile starts with an empty database";

  const QString dayBefore = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
  OpenByMenu(WritePicture(QStringLiteral("liver.png"), 1));
  const kp::CPlanarImage liver = *ActiveDoc()->GetImageHistory()->GetCurrent();
  StoreTyped(QStringLiteral("Liver 3"), QStringLiteral("Ana Ruiz"), QStringLiteral("HE stain, portal field"));
  OpenByMenu(WritePicture(QStringLiteral("kidney.png"), 2));
  const kp::CPlanarImage kidney = *ActiveDoc()->GetImageHistory()->GetCurrent();
  ASSERT_FALSE(SamePixels(liver, kidney));
  StoreTyped(QStringLiteral("Kidney 7"), QStringLiteral("Bo Lind"), QStringLiteral("glomerulus, PAS"));
  const QString dayAfter = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));

  // The records hold what was typed; the date is the picker's, today.
  ASSERT_EQ(Rows(), 2);
  QStringList captions = Column(1);
  captions.sort();
  EXPECT_EQ(captions, (QStringList{"Kidney 7", "Liver 3"}));
  struct Typed {
    const char *caption, *author, *description;
  };
  for (const Typed& t : {Typed{"Liver 3", "Ana Ruiz", "HE stain, portal field"},
                         Typed{"Kidney 7", "Bo Lind", "glomerulus, PAS"}}) {
    SCOPED_TRACE(t.caption);
    kp::ImageRecord record;
    ASSERT_EQ(Bar().Database().Find(t.caption, &record), kp::CImageDatabase::Status::kOk);
    EXPECT_EQ(record.author, t.author);
    EXPECT_EQ(record.description, t.description);
    const QString date = QString::fromStdString(record.date);
    EXPECT_TRUE(date.startsWith(dayBefore) || date.startsWith(dayAfter)) << record.date;
    EXPECT_EQ(date.size(), 19) << record.date;  // yyyy-MM-dd HH:mm:ss
    // The document is kept as the image folder + caption + ".df".
    EXPECT_EQ(record.path, kp::DataPaths().imageFolder + t.caption + ".df");
    EXPECT_TRUE(QFileInfo(QString::fromStdString(record.path)).isFile()) << record.path;
  }

  // Found by the author typed into the search box.
  ChooseSearchField(QStringLiteral("Author"));
  QLineEdit* search = Bar().SearchEdit();
  Shot("db-author-chosen");
  ASSERT_EQ(Bar().GetSearchField(), kp::CDBWorkBar::kSearchAuthor);
  Reveal(search);
  QTest::mouseClick(search, Qt::LeftButton);
  QTest::keyClicks(search, QStringLiteral("Bo"));
  ClickBarButton(res::ID_DATABASE_SEARCH);
  EXPECT_EQ(Column(1), QStringList{"Kidney 7"});
  EXPECT_EQ(Column(3), QStringList{"Bo Lind"});
  Shot("db-found");

  // Opened from the result: the stored pixels in a window titled with the caption.
  ClickRow(0);
  const int before = WindowCount();
  ClickBarButton(res::ID_DATABASE_LOAD);
  ASSERT_TRUE(WaitUntil([&] { return WindowCount() == before + 1; }));
  kp::CKp9Doc* loaded = ActiveDoc();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->DatabaseCaption(), QStringLiteral("Kidney 7"));
  EXPECT_TRUE(loaded->GetTitle().startsWith(QStringLiteral("Kidney 7"))) << loaded->GetTitle().toStdString();
  ASSERT_NE(loaded->GetImageHistory(), nullptr);
  EXPECT_TRUE(SamePixels(*loaded->GetImageHistory()->GetCurrent(), kidney)) << "not the stored picture";
  Shot("db-opened");

  // Deleted: asked first, then the record and its file are gone, the other stays.
  kp::ImageRecord kidneyRecord;
  ASSERT_EQ(Bar().Database().Find("Kidney 7", &kidneyRecord), kp::CImageDatabase::Status::kOk);
  ClickRow(0);
  ClickBarButton(res::ID_DATABASE_DELETE);
  ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(boxes.texts[0].contains(QLatin1String("Kidney 7"))) << boxes.texts[0].toStdString();
  EXPECT_EQ(Column(1), QStringList{"Liver 3"});
  Shot("db-deleted");
  EXPECT_EQ(Bar().Database().Find("Kidney 7", nullptr), kp::CImageDatabase::Status::kNotFound);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(kidneyRecord.path)));
  EXPECT_EQ(Bar().Database().Find("Liver 3", nullptr), kp::CImageDatabase::Status::kOk);
}

// A database on storage that refuses writes (a small disk mounted read-only; without root, a
// folder and file without write permission) opens with its records, the bar's title says it is
// read-only, Store and Delete clicked say why they are refused, and Load still opens the record.
TEST_F(DatabaseRoadTest, AReadOnlyDatabaseShowsItsRecordsAndSaysWhyStoreAndDeleteAreRefused) {
  const fs::path place = root_ / "disk";
  kp::test::SmallDisk disk(place, 4 << 20);
  const bool standIn = !disk.Mounted() && ::geteuid() != 0;
  if (!disk.Mounted() && !standIn) GTEST_SKIP() << "mounting a small disk needs root";
  StartKp9();
  Frame().showNormal();
  Frame().resize(1400, 900);
  // A database with one record, on the disk that is then made read-only.
  const fs::path file = place / "Kp9.mdb", images = place / "images", document = root_ / "spleen.kpf";
  OpenByMenu(WritePicture(QStringLiteral("spleen.png"), 3));
  ASSERT_TRUE(ActiveView()->WriteDocumentCopy(QString::fromStdString(document.string())));
  {
    ASSERT_TRUE(kp::CreateImageDatabase(file.string()));
    kp::CImageDatabase db;
    ASSERT_TRUE(db.Open(file.string(), images.string()));
    ASSERT_EQ(db.Store(document.string(), {"Spleen 2", "2026-12-07 09:15:00", "Ana Ruiz", "white pulp", ""}, {}, false),
              kp::CImageDatabase::Status::kOk);
  }
  if (standIn) {
    fs::permissions(file, fs::perms::owner_read);
    fs::permissions(place, fs::perms::owner_read | fs::perms::owner_exec);
  } else {
    ASSERT_TRUE(disk.RemountReadOnly());
  }
  const std::string cause = std::strerror(standIn ? EACCES : EROFS);
  // The bar opens it as the database settings command would.
  kp::DataPaths().databasePath = file.string();
  kp::DataPaths().imageFolder = images.string() + "/";
  kp::DataPaths().useDefault = 0;
  QDockWidget* dock = Frame().Dock(kp::CMainFrame::kDatabase);
  if (!dock->isVisible()) {
    ASSERT_TRUE(Choose({"View", "Toolbars and Auxiliary Windows", "Auxiliary Windows", "Database"}));
  }
  ASSERT_TRUE(WaitUntil([dock] { return dock->isVisible(); }));
  ASSERT_TRUE(Bar().OpenDatabase());
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(Column(1), QStringList{"Spleen 2"});
  EXPECT_EQ(dock->windowTitle(), QStringLiteral("Database (read-only)"));
  EXPECT_TRUE(Grid().toolTip().contains(QString::fromStdString(cause))) << Grid().toolTip().toStdString();
  Shot("db-read-only");

  bool asked = false;
  WhenModal([&](QWidget* modal) {
    asked = true;
    modal->close();
  });
  ClickBarButton(res::ID_DATABASE_STORE);
  Pump();
  EXPECT_FALSE(asked) << "the Add dialog is not offered for a store that cannot be made";
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts[0].startsWith(QLatin1String("The record cannot be stored.")))
      << boxes.texts[0].toStdString();
  EXPECT_TRUE(boxes.texts[0].contains(QString::fromStdString(cause))) << boxes.texts[0].toStdString();

  ClickRow(0);
  ClickBarButton(res::ID_DATABASE_DELETE);
  ASSERT_EQ(boxes.texts.size(), 2);
  EXPECT_TRUE(boxes.texts[1].startsWith(QLatin1String("The record cannot be deleted.")))
      << boxes.texts[1].toStdString();
  EXPECT_EQ(Column(1), QStringList{"Spleen 2"});

  // Loading reads only: the record opens.
  ClickRow(0);
  const int before = WindowCount();
  ClickBarButton(res::ID_DATABASE_LOAD);
  ASSERT_TRUE(WaitUntil([&] { return WindowCount() == before + 1; })) << boxes.texts.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(ActiveDoc()->DatabaseCaption(), QStringLiteral("Spleen 2"));
  EXPECT_EQ(boxes.texts.size(), 2);
  Stop();
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(place)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"Kp9.mdb", "images"})) << "no -wal or -shm left";
  if (standIn) fs::permissions(place, fs::perms::owner_all);
}

// Enable All on a fresh profile docks the Database bar in the bottom row at
// its default width; its search box is there to type into, for each field.
TEST_F(DatabaseRoadTest, TheDockedBarAtItsDefaultWidthIsSearchedByTyping) {
  ASSERT_NO_FATAL_FAILURE(StartFreshWithEveryBar(1600, 1000));
  QDockWidget* dock = Frame().Dock(kp::CMainFrame::kDatabase);
  ASSERT_TRUE(WaitUntil([dock] { return dock->isVisible(); }));
  ASSERT_FALSE(dock->isFloating());
  // Records an earlier session left.
  const fs::path seed = root_ / "seed.kpf";
  WriteFile(seed, "seed");
  for (const kp::ImageRecord& r : {kp::ImageRecord{"Liver 3", "2026-03-04 05:06:07", "Ana Ruiz", "HE stain", ""},
                                   kp::ImageRecord{"Kidney 7", "2026-05-06 07:08:09", "Bo Lind", "glomerulus", ""}}) {
    ASSERT_EQ(Bar().Database().Store(seed.string(), r, {}, false), kp::CImageDatabase::Status::kOk);
  }
  ClickBarButton(res::ID_DATABASE_REFRESH);
  ASSERT_EQ(Rows(), 2);
  Shot("db-docked-enable-all");

  ChooseSearchField(QStringLiteral("Author"));
  QLineEdit* search = Bar().SearchEdit();
  Reveal(search);
  QTest::mouseClick(search, Qt::LeftButton);
  QTest::keyClicks(search, QStringLiteral("Ana"));
  QTest::keyClick(search, Qt::Key_Return);
  EXPECT_EQ(Column(1), QStringList{"Liver 3"});

  ChooseSearchField(QStringLiteral("Date"));
  for (QWidget* picker : {static_cast<QWidget*>(Bar().FromPicker()), static_cast<QWidget*>(Bar().ToPicker())}) {
    Reveal(picker);
  }
  ChooseSearchField(QStringLiteral("Description"));
  Reveal(search);
  QTest::mouseClick(search, Qt::LeftButton);
  QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(search, QStringLiteral("glomer"));
  ClickBarButton(res::ID_DATABASE_SEARCH);
  EXPECT_EQ(Column(1), QStringList{"Kidney 7"});
  Shot("db-docked-found");
}

// The Database bar floated by a double-click on its title and widened, left
// so at File > Exit: the next start shows it floating, as wide, and drawn.
TEST_F(DatabaseRoadTest, ABarLeftFloatingAtExitIsShownAndDrawnAfterARestart) {
  StartKp9();
  QDockWidget* dock = Frame().Dock(kp::CMainFrame::kDatabase);
  if (!dock->isVisible()) {
    ASSERT_TRUE(Choose({"View", "Toolbars and Auxiliary Windows", "Auxiliary Windows", "Database"}));
  }
  ASSERT_TRUE(WaitUntil([dock] { return dock->isVisible(); }));
  QWidget* title = dock->titleBarWidget() ? dock->titleBarWidget() : dock;
  QTest::mouseDClick(title, Qt::LeftButton, {}, QPoint(dock->width() / 2, 6));
  ASSERT_TRUE(WaitUntil([dock] { return dock->isFloating(); }, 10000)) << "a double-click on the title floats it";
  dock->setGeometry(60, 80, 700, 320);
  ASSERT_TRUE(WaitUntil([dock] { return dock->width() == 700; }, 10000));
  ASSERT_TRUE(Choose({"File", "Exit"}));
  ASSERT_TRUE(WaitUntil([this] { return !Frame().isVisible(); }));
  Stop();

  // On a desktop a floating bar mapped before its frame ends up under it,
  // never drawn: the order in which the two windows come up is watched.
  struct ShowOrder : QObject {
    QStringList shown;
    bool eventFilter(QObject* o, QEvent* e) override {
      auto* w = qobject_cast<QWidget*>(o);
      if (e->type() == QEvent::Show && w && w->isWindow()) shown << w->objectName();
      return false;
    }
  } order;
  qApp->installEventFilter(&order);
  StartKp9();
  qApp->removeEventFilter(&order);
  dock = Frame().Dock(kp::CMainFrame::kDatabase);
  ASSERT_TRUE(dock->isFloating());
  const qsizetype frameAt = order.shown.indexOf(Frame().objectName()), barAt = order.shown.lastIndexOf(dock->objectName());
  EXPECT_GE(frameAt, 0);
  EXPECT_GT(barAt, frameAt) << "the floating bar came up before its frame: " << order.shown.join('|').toStdString();
  QAction* item = Item({"View", "Toolbars and Auxiliary Windows", "Auxiliary Windows", "Database"});
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isChecked());
  ASSERT_TRUE(WaitUntil([dock] { return dock->isVisible() && dock->windowHandle() && dock->windowHandle()->isExposed(); }, 10000))
      << "the floating bar is not on the screen";
  EXPECT_EQ(dock->width(), 700);
  // Its controls are there and have their size, and its window holds them drawn.
  for (QWidget* w : {static_cast<QWidget*>(Bar().ToolBar()), static_cast<QWidget*>(Bar().SearchBar()),
                     static_cast<QWidget*>(Bar().FieldBox()), static_cast<QWidget*>(&Grid())}) {
    EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_GT(w->width(), 10) << w->objectName().toStdString();
    EXPECT_GT(w->height(), 10) << w->objectName().toStdString();
  }
  const QImage drawn = dock->grab().toImage();
  const QRect box(Bar().FieldBox()->mapTo(dock, QPoint(0, 0)), Bar().FieldBox()->size());
  QSet<QRgb> colours;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) colours.insert(drawn.pixel(x, y));
  EXPECT_GT(colours.size(), 2) << "the field box is not drawn";
}

// A first start shows no bars below the pictures; the Database bar shown
// from the View menu, or every bar by Enable All, must fit on the screen
// with the Control Panel beside them.
TEST_F(DatabaseRoadTest, OnAFirstStartBarsShownFromTheViewMenuFitOnTheScreen) {
  SetProfileInt("Settings", "FirstInstance", 1);
  StartKp9();
  QDockWidget* dock = Frame().Dock(kp::CMainFrame::kDatabase);
  ASSERT_FALSE(dock->isVisible());
  const QStringList viewBars = {"View", "Toolbars and Auxiliary Windows"};
  for (const QStringList& item : {QStringList{"Auxiliary Windows", "Database"}, QStringList{"Enable All"}}) {
    SCOPED_TRACE(item.join(QLatin1String(" > ")).toStdString());
    ASSERT_TRUE(Choose(viewBars + item));
    ASSERT_TRUE(WaitUntil([dock] { return dock->isVisible(); }));
    Pump();
    Shot(item.size() == 1 ? "first-start-enable-all" : "first-start-database");
    const QRect screen = Frame().screen()->availableGeometry();
    EXPECT_LE(Frame().height(), screen.height()) << "the main window outgrew the screen";
    const QRect grid(Grid().mapTo(&Frame(), QPoint(0, 0)), Grid().size());
    EXPECT_LE(grid.bottom(), screen.height()) << "the record list lies below the screen";
  }
}

}  // namespace
}  // namespace kptest
