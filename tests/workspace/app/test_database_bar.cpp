// The Database bar in the running application: storing the active image with its results,
// loading it back as a document, the bar's searches, deleting, and the two dialogs.
#include <QComboBox>
#include <QDockWidget>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/ui/message_box.h"
#include "resources/analysis/ids.h"
#include "support/sqlite_files.h"
#include "test_app_fixture.h"
#include "workspace/bars/database/db_work_bar.h"
#include "workspace/dialogs/dlg_database.h"
#include "image/image_history.h"
#include "image/planar_image.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/doc/kp9_view.h"
#include "support/test_env.h"

namespace kptest {
namespace {

namespace res = kp::analysis::res;
using Status = kp::CImageDatabase::Status;

// Drives the Database bar of a running application through its command routers and reads the
// outcome back from the grid, the database, the image folder and the message boxes. A test calls
// Start() first, because Bar(), Grid() and Rows() reach the bar through the main frame that
// Start() creates. Records come either from the store command or from Put(), which goes to the
// database behind the bar's back, so the grid shows them after a refresh. Questions that would
// block are answered by a callback, by scripted message box answers, or by a WhenModal() action
// queued before the dialog opens.
class DatabaseBarTest : public AppTest {
 protected:
  // With KP_SHOT_DIR set, saves a picture of the widget there for a person to look at.
  static void Shot(QWidget* widget, const char* name) {
    if (const char* dir = std::getenv("KP_SHOT_DIR")) widget->grab().save(QString::fromLocal8Bit(dir) + "/" + name);
  }

  kp::CDBWorkBar& Bar() { return *Frame().DatabaseBar(); }
  QTableView& Grid() { return *Bar().Grid(); }
  int Rows() { return Grid().model()->rowCount(); }

  // Reads the rows the model holds at this moment. The grid fetches records in windows, so with a
  // large database this can be just the first part of the result.
  QStringList Column(int c) {
    QStringList out;
    for (int r = 0; r < Rows(); ++r) out << Grid().model()->index(r, c).data().toString();
    return out;
  }

  // A record stored straight through the database, as an earlier session would have left it.
  void Put(const std::string& caption, const std::string& date, const std::string& author,
           const std::string& description, const kp::CMeasureRecordList& results = {}) {
    // The same seed file is rewritten for each record. Its content includes the caption, so two
    // stored files differ.
    const fs::path doc = root_ / "seed.kpf";
    WriteFile(doc, "seed " + caption);
    // A failed assertion leaves Put() but not the calling test, which then goes on without the
    // record.
    ASSERT_EQ(Bar().Database().Store(doc.string(), {caption, date, author, description, ""}, results, false),
              Status::kOk)
        << Bar().Database().LastError();
  }

  void SelectRow(int row) {
    // The row counts in the grid's current order, so after a refresh row 0 is the newest record,
    // not the first one stored.
    Grid().clearSelection();
    Grid().selectRow(row);
  }
};

TEST_F(DatabaseBarTest, AStoredImageOpensBackWithItsPixelsAndResults) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenFileByExtension(QString::fromStdString((kp::test::DataDir() / "test-pattern-640x480.png").string())));
  auto* view = dynamic_cast<kp::CKp9View*>(app_->GetActiveImageView());
  ASSERT_NE(view, nullptr);
  auto* original = dynamic_cast<kp::CKp9Doc*>(view->GetDocument());
  // Two results of one circle: a radius of 21.25 um gives an area of about 1418.6 um2. They differ
  // in parameter, value and unit, so a mix-up on the way through the database would show.
  const std::vector<kp::MEASUREITEMINFO> results = {
      {kp::kCommandCircle, kp::kParameterRadius, 21.25, "um", 1765900000},
      {kp::kCommandCircle, kp::kParameterArea, 1418.6, "um2", 1765900000}};
  for (const auto& r : results) original->Records().Append(r);

  QString asked;
  // Stands in for the user filling in the record. The offered caption is kept before it is
  // overwritten, and returning true lets the store go ahead. The new caption holds an umlaut,
  // quotes and a percent sign, characters that break careless SQL text or act as wildcards in a
  // LIKE pattern.
  Bar().SetAskRecord([&](kp::DbRecordTexts& texts) {
    asked = texts.caption;
    texts.caption = QStringLiteral("Zellkörper 'A' 100%");
    texts.author = QStringLiteral("Jürgen");
    texts.date = QStringLiteral("2026-12-07 09:15:00");
    return true;
  });
  ASSERT_TRUE(Frame().Router().Execute(res::ID_DATABASE_STORE));
  // The caption offered for an image not yet in the database is the file name without its
  // extension, a hyphen and a number.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^test-pattern-640x480-\\d+$")).match(asked).hasMatch())
      << asked.toStdString();
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Column(1), QStringList{QStringLiteral("Zellkörper 'A' 100%")});
  EXPECT_EQ(Column(3), QStringList{QStringLiteral("Jürgen")});
  // The author is remembered in the profile under DATABASE.
  EXPECT_EQ(ProfileString("DATABASE", "AUTHOR"), "Jürgen");

  SelectRow(0);
  const int before = WindowCount();
  ASSERT_TRUE(Frame().Router().Execute(res::ID_DATABASE_LOAD));
  ASSERT_EQ(WindowCount(), before + 1);
  auto* loaded = dynamic_cast<kp::CKp9Doc*>(app_->GetActiveImageView()->GetDocument());
  // The original window is still open. Were its document returned here, the comparisons below
  // would compare it with itself.
  ASSERT_NE(loaded, original);
  EXPECT_EQ(loaded->DatabaseCaption(), QStringLiteral("Zellkörper 'A' 100%"));
  const kp::CPlanarImage* a = original->GetImageHistory()->GetCurrent();
  const kp::CPlanarImage* b = loaded->GetImageHistory()->GetCurrent();
  ASSERT_EQ(b->GetWidth(), 640);
  ASSERT_EQ(b->GetHeight(), 480);
  ASSERT_EQ(b->GetChannels(), a->GetChannels());
  // The channel counts were asserted equal above, so each plane index is valid in both pictures.
  // The planes are compared byte for byte, which allows no loss in the stored file.
  for (int p = 0; p < a->GetChannels(); ++p) {
    EXPECT_EQ(std::memcmp(a->GetPlane(p), b->GetPlane(p), a->GetPlaneSize()), 0) << "plane " << p;
  }
  // Asserted rather than expected, since the loop below indexes the loaded records by position.
  ASSERT_EQ(loaded->Records().GetCount(), 2);
  for (size_t i = 0; i < results.size(); ++i) {
    const kp::MEASUREITEMINFO& got = loaded->Records().Records()[i];
    EXPECT_EQ(got.parameter, results[i].parameter);
    EXPECT_DOUBLE_EQ(got.value, results[i].value);
    EXPECT_EQ(got.unit, results[i].unit);
  }

  // Stored again from the loaded window: the caption is offered, and replacing asks first.
  kp::ui::RecordingMessageBoxes boxes;
  // Recorded from here on, so the single text checked below belongs to the second store. IDNO is
  // the answer to the replace question.
  boxes.answers = {kp::ui::IDNO};
  // The loaded document brings its stored date along. It is moved to the next day so that the old
  // date in the grid afterwards proves that No wrote nothing.
  Bar().SetAskRecord([&](kp::DbRecordTexts& texts) {
    asked = texts.caption;
    EXPECT_EQ(texts.date, QStringLiteral("2026-12-07 09:15:00"));
    texts.date = QStringLiteral("2026-12-08 10:00:00");
    return true;
  });
  ASSERT_TRUE(Frame().Router().Execute(res::ID_DATABASE_STORE));
  EXPECT_EQ(asked, QStringLiteral("Zellkörper 'A' 100%"));
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_EQ(boxes.texts[0], QStringLiteral("Database already contains a record captioned 'Zellkörper 'A' 100% '. "
                                           "Would you like to replace the record ?"));
  EXPECT_EQ(Column(2), QStringList{QStringLiteral("2026-12-07 09:15:00")}) << "No keeps the record";
}

TEST_F(DatabaseBarTest, SearchesFillTheGridAndSayWhenNothingIsFound) {
  ASSERT_TRUE(Start());
  // The records sit on the edges the searches test: author names that differ in case, descriptions
  // with '%' and '_', and two times 30 seconds apart on either side of midnight.
  Put("HeLa-1", "2026-12-07 09:15:00", "Ann", "DAPI 40x");
  Put("HeLa-2", "2026-12-07 23:59:30", "annette", "100% confluent");
  Put("smear", "2026-12-08 00:00:00", "Bob", "Giemsa_100x");
  Bar().Refresh();
  Frame().Dock(kp::CMainFrame::kDatabase)->show();
  Pump();
  // The first column is the row's place in the grid, not a key from the database: "1" stands
  // beside "smear", which was stored last.
  EXPECT_EQ(Column(0), (QStringList{"1", "2", "3"}));
  EXPECT_EQ(Column(1), (QStringList{"smear", "HeLa-2", "HeLa-1"})) << "newest first";
  QStringList header;
  for (int c = 0; c < 5; ++c) header << Grid().model()->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(header, (QStringList{"No.", "Caption", "Date", "Author", "Description"}));
  // No search field is chosen at the start.
  EXPECT_EQ(Bar().FieldBox()->currentIndex(), -1);
  EXPECT_EQ(Bar().FieldBox()->count(), 3);

  // Index 1 is the author and index 2, used further down, the description. The command is what
  // makes the bar take over the choice.
  Bar().FieldBox()->setCurrentIndex(1);
  Bar().Router().Execute(res::ID_DATABASE_SEARCH_FIELD);
  Pump();
  EXPECT_EQ(Bar().GetSearchField(), kp::CDBWorkBar::kSearchAuthor);
  EXPECT_TRUE(Bar().SearchEdit()->isVisibleTo(&Bar()));
  EXPECT_FALSE(Bar().FromPicker()->isVisibleTo(&Bar()));
  Bar().Router().Execute(res::ID_DATABASE_SEARCH);  // empty text: nothing happens, no box
  EXPECT_EQ(Rows(), 3);
  // The search ignores case and matches part of the text: "ANN" finds both "Ann" and "annette".
  Bar().SearchEdit()->setText(QStringLiteral("ANN"));
  Bar().Router().Execute(res::ID_DATABASE_SEARCH);
  EXPECT_EQ(Column(1), (QStringList{"HeLa-2", "HeLa-1"}));
  Bar().resize(900, 170);
  Shot(&Bar(), "database_bar_author_search.png");

  Bar().FieldBox()->setCurrentIndex(2);
  Bar().Router().Execute(res::ID_DATABASE_SEARCH_FIELD);
  EXPECT_EQ(Bar().SearchEdit()->text(), QStringLiteral("ANN")) << "the edit box keeps its text";
  // As a wildcard, '_' would match the space in "DAPI 40x" and find HeLa-1.
  Bar().SearchEdit()->setText(QStringLiteral("I_4"));
  {
    kp::ui::RecordingMessageBoxes boxes;
    Bar().Router().Execute(res::ID_DATABASE_SEARCH);
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Record not found!")}) << "'_' matches only itself";
    EXPECT_EQ(Column(1), (QStringList{"HeLa-2", "HeLa-1"})) << "the grid stays as it was";
  }
  Bar().SearchEdit()->setText(QStringLiteral("% c"));
  Bar().Router().Execute(res::ID_DATABASE_SEARCH);
  EXPECT_EQ(Column(1), QStringList{"HeLa-2"});

  // Choosing the date field swaps the edit box for the two date pickers.
  Bar().SetSearchField(kp::CDBWorkBar::kSearchDate);
  Pump();
  EXPECT_TRUE(Bar().FromPicker()->isVisibleTo(&Bar()));
  EXPECT_TRUE(Bar().ToPicker()->isVisibleTo(&Bar()));
  EXPECT_FALSE(Bar().SearchEdit()->isVisibleTo(&Bar()));
  // With the same day at both ends, the range runs from 00:00:00 to the end of that day. HeLa-2 at
  // 23:59:30 is inside it, and "smear" at 00:00:00 on the 8th is outside.
  Bar().FromPicker()->setDate(QDate(2026, 12, 7));
  Bar().ToPicker()->setDate(QDate(2026, 12, 7));
  Bar().Router().Execute(res::ID_DATABASE_SEARCH);
  EXPECT_EQ(Column(1), (QStringList{"HeLa-2", "HeLa-1"})) << "the last day counts whole";
  Shot(&Bar(), "database_bar_date_search.png");

  // Refresh drops the search and lists the whole database again.
  Frame().Router().Execute(res::ID_DATABASE_REFRESH);
  EXPECT_EQ(Rows(), 3);
}

// 1,000 records put straight into the file: the grid reads them a window at a time as it is
// scrolled (End pressed on it), newest first as a search of the whole file finds them, and a click
// on a header orders them in the database.
TEST_F(DatabaseBarTest, TheGridReadsRecordsAsItScrollsToThem) {
  ASSERT_TRUE(Start());
  constexpr int kRecords = 1000;
  std::string values;
  // Record 999 gets 2026-10-20 15:39:00. Days stop at 28, so each month has them. Day, hour and
  // minute together repeat after 840 records, while a month holds 100, so no two dates are equal
  // and newest first has a single right order.
  for (int i = 0; i < kRecords; ++i) {
    char row[128];
    std::snprintf(row, sizeof row, "%s('r%04d', '2026-%02d-%02d %02d:%02d:00', 'Ann', '', '')", i ? ", " : "", i,
                  1 + i / 100, 1 + i % 28, i % 24, i % 60);
    values += row;
  }
  kp::test::ExecSql(Bar().Database().DatabasePath(),
                    {"INSERT INTO tblImageList (Caption, Date, Author, Description, Path) VALUES " + values});
  // Newest first, as the whole file sorted by date gives them.
  const std::vector<std::string> newest = kp::test::SqlColumn(
      Bar().Database().DatabasePath(), "SELECT Caption FROM tblImageList ORDER BY Date DESC");
  ASSERT_EQ(newest.size(), static_cast<size_t>(kRecords));

  Frame().Dock(kp::CMainFrame::kDatabase)->show();
  Frame().Router().Execute(res::ID_DATABASE_REFRESH);
  Pump();
  EXPECT_EQ(Rows(), static_cast<int>(kp::CDBWorkBar::kGridWindow)) << "one window, not the whole file";
  Grid().setFocus();
  // Ctrl+End goes to the last row read so far, which makes the grid fetch the next window. The
  // limit of 20 presses ends the loop if the grid stops growing, and the assertion below then
  // fails.
  for (int presses = 0; presses < 20 && Rows() < kRecords; ++presses) {
    QTest::keyClick(&Grid(), Qt::Key_End, Qt::ControlModifier);
    Pump();
  }
  ASSERT_EQ(Rows(), kRecords);
  QStringList expected;
  for (const std::string& caption : newest) expected << QString::fromStdString(caption);
  EXPECT_EQ(Column(1), expected);
  // The numbering runs on across the windows instead of starting again in each.
  EXPECT_EQ(Column(0).last(), QString::number(kRecords));

  // Caption, clicked once: ascending, read anew from the first window.
  QHeaderView* header = Grid().horizontalHeader();
  // The click goes to the middle of the Caption section, clear of the edges where a drag would
  // resize it.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2));
  Pump();
  const QStringList ascending = Column(1);
  ASSERT_GE(ascending.size(), static_cast<int>(kp::CDBWorkBar::kGridWindow));
  EXPECT_LT(ascending.size(), kRecords);
  // The captions have padded numbers, so text order is number order. r0000 is also the oldest
  // record, so sorting just the newest rows already read could not put it first; the database has
  // to do the ordering.
  QStringList sorted = expected;
  sorted.sort();
  EXPECT_EQ(ascending, sorted.mid(0, ascending.size()));
}

TEST_F(DatabaseBarTest, DeleteAsksAndThenRemovesTheRecordItsFileAndItsResults) {
  ASSERT_TRUE(Start());
  kp::CMeasureRecordList results;
  results.Append({kp::kCommandCircle, kp::kParameterRadius, 3.0, "um", 0});
  Put("keep", "2026-12-07 09:00:00", "Ann", "");
  Put("drop", "2026-12-08 09:00:00", "Ann", "", results);
  Bar().Refresh();
  const fs::path folder = Bar().Database().ImageFolder();
  // The stored file is named after the caption.
  ASSERT_TRUE(fs::exists(folder / "drop.df"));

  kp::ui::RecordingMessageBoxes boxes;
  Grid().clearSelection();
  // Without a selection the command shows a hint and asks nothing.
  Frame().Router().Execute(res::ID_DATABASE_DELETE);
  EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Please select a record!")});

  SelectRow(0);  // "drop", the newest
  boxes.answers = {kp::ui::IDNO};
  Frame().Router().Execute(res::ID_DATABASE_DELETE);
  EXPECT_EQ(Rows(), 2);
  // The recorder keeps the earlier hint, so the question is the second text.
  ASSERT_EQ(boxes.texts.size(), 2);
  EXPECT_TRUE(boxes.texts[1].contains(QStringLiteral("drop"))) << boxes.texts[1].toStdString();

  SelectRow(0);
  boxes.answers = {kp::ui::IDYES};
  Frame().Router().Execute(res::ID_DATABASE_DELETE);
  EXPECT_EQ(Column(1), QStringList{"keep"});
  EXPECT_FALSE(fs::exists(folder / "drop.df"));
  kp::CMeasureRecordList back;
  // Results are looked up by caption, so asking under the deleted one shows whether any were left
  // behind.
  Bar().LoadMeasureRecords(back, QStringLiteral("drop"));
  EXPECT_FALSE(back.HasRecords());
  std::set<std::string> files;
  // The whole folder is listed, so a leftover under another name would show as well.
  for (const auto& e : fs::directory_iterator(folder)) files.insert(e.path().filename().string());
  EXPECT_EQ(files, std::set<std::string>{"keep.df"});
}

TEST_F(DatabaseBarTest, AddDialogEditsTheRecordTextsOnlyOnAdd) {
  ASSERT_TRUE(Start());
  // The date is left empty, and the dialog then offers the current time. The check below allows 60
  // seconds for a slow run.
  kp::DbRecordTexts texts{QStringLiteral("cells-1"), QString(), QStringLiteral("Ann"), QStringLiteral("old")};
  {
    kp::CDlgAddImageToDB dialog(texts);
    // Queued before exec(), which blocks until the dialog closes; the action runs inside the
    // dialog's own event loop.
    WhenModal([](QWidget* w) {
      auto* d = static_cast<kp::CDlgAddImageToDB*>(w);
      EXPECT_EQ(d->CaptionEdit()->text(), QStringLiteral("cells-1"));
      EXPECT_EQ(d->AuthorEdit()->text(), QStringLiteral("Ann"));
      EXPECT_EQ(d->DescriptionEdit()->text(), QStringLiteral("old"));
      EXPECT_LE(std::abs(d->DatePicker()->dateTime().secsTo(QDateTime::currentDateTime())), 60);
      d->CaptionEdit()->setText(QStringLiteral("cells-2"));
      d->DescriptionEdit()->setText(QStringLiteral("new"));
      d->DatePicker()->setDateTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
      Shot(d, "dialog_add_image_to_db.png");
      d->accept();
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
  }
  EXPECT_EQ(texts.caption, QStringLiteral("cells-2"));
  EXPECT_EQ(texts.description, QStringLiteral("new"));
  EXPECT_EQ(texts.date, QStringLiteral("2026-03-04 05:06:07"));
  {
    // The second dialog starts from the texts the first one changed, so "cells-2" must survive the
    // rejected edit.
    kp::CDlgAddImageToDB dialog(texts);
    WhenModal([](QWidget* w) {
      static_cast<kp::CDlgAddImageToDB*>(w)->CaptionEdit()->setText(QStringLiteral("ignored"));
      static_cast<QDialog*>(w)->reject();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  }
  EXPECT_EQ(texts.caption, QStringLiteral("cells-2"));
}

TEST_F(DatabaseBarTest, ChooseDialogTakesTypedPathsWithOneTrailingSlash) {
  ASSERT_TRUE(Start());
  struct Case {
    const char* folderTyped;
    const char* folderKept;
  };
  // A typed folder that ends in a slash keeps it, and one without gets one added.
  for (const Case& c : {Case{"/data/images/", "/data/images/"}, Case{"/data/images", "/data/images/"}}) {
    // The last value is useDefault; 0 opens the dialog with the other database chosen and its
    // fields enabled.
    kp::AppDataPaths paths{"", "/data/other.mdb", c.folderTyped, 0};
    kp::CDlgChooseDB dialog(paths);
    WhenModal([](QWidget* w) {
      auto* d = static_cast<kp::CDlgChooseDB*>(w);
      EXPECT_TRUE(d->UseOther()->isChecked());
      EXPECT_TRUE(d->NameEdit()->isEnabled());
      EXPECT_EQ(d->NameEdit()->text(), QStringLiteral("/data/other.mdb"));
      d->accept();
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(paths.databasePath, "/data/other.mdb");
    EXPECT_EQ(paths.imageFolder, c.folderKept) << c.folderTyped;
    EXPECT_EQ(paths.useDefault, 0);
  }
  // With the default in use, the name field is disabled and blank although a path is stored.
  // Choosing the other database enables the fields.
  kp::AppDataPaths paths{"", "/keep.mdb", "/keep/", 1};
  kp::CDlgChooseDB dialog(paths);
  WhenModal([](QWidget* w) {
    auto* d = static_cast<kp::CDlgChooseDB*>(w);
    EXPECT_TRUE(d->UseDefault()->isChecked());
    EXPECT_FALSE(d->NameEdit()->isEnabled());
    EXPECT_TRUE(d->NameEdit()->text().isEmpty());
    d->UseOther()->setChecked(true);
    EXPECT_TRUE(d->FolderEdit()->isEnabled());
    d->NameEdit()->setText(QStringLiteral("/typed.mdb"));
    Shot(d, "dialog_choose_db.png");
    d->reject();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_EQ(paths.databasePath, "/keep.mdb") << "Cancel changes nothing";
  EXPECT_EQ(paths.useDefault, 1);
}

TEST_F(DatabaseBarTest, SettingsWithAnEmptyDatabaseNameFallBackToTheDefaults) {
  ASSERT_TRUE(Start());
  // Goes into the default database, so finding it at the end shows which database is open.
  Put("here", "2026-12-07 09:00:00", "Ann", "");
  kp::ui::RecordingMessageBoxes boxes;
  // Queued first because the options command opens the dialog and returns after it has closed.
  WhenModal([](QWidget* w) {
    auto* d = static_cast<kp::CDlgChooseDB*>(w);
    d->UseOther()->setChecked(true);
    d->NameEdit()->setText(QString());
    d->FolderEdit()->setText(QStringLiteral("/nowhere"));
    d->accept();
  });
  Frame().Router().Execute(res::ID_OPTIONS_DATABASE);
  EXPECT_EQ(boxes.texts.size(), 1) << "the failed open is reported";
  EXPECT_EQ(kp::DataPaths().useDefault, 1);
  EXPECT_EQ(kp::DataPaths().databasePath, kp::GetDatabasePath());
  EXPECT_EQ(kp::DataPaths().imageFolder, kp::GetDatabaseImageFolder());
  EXPECT_TRUE(Bar().Database().IsOpen());
  // The test does not refresh the bar itself; the row is there because falling back also fills the
  // grid.
  EXPECT_EQ(Column(1), QStringList{"here"});
}

}  // namespace
}  // namespace kptest
