/*
 * Runs the database bar: it builds the two toolbar rows and the grid, opens the database and
 * carries out the record commands. Commands arrive through m_router, which passes what the bar
 * does not handle on to m_next. Operations change m_db, and FillGrid then moves the database's
 * current view into the model, so a change of the view is not seen until FillGrid runs. Create
 * must come before the other work, since it makes the widgets and the model they use. Failures are
 * read from m_db.LastError() and shown in a message box.
 */
#include "workspace/bars/database/db_work_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QDockWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "platform/system/profile.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "workspace/bars/database/db_record_model.h"
#include "resources/analysis/ids.h"
#include "workspace/controls/localisation.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/model/data_paths.h"

namespace kp {

namespace res = kp::analysis::res;

namespace {

constexpr unsigned kStrSelectRecord = 61092, kStrNotFound = 61120, kStrCaptioned = 61121, kStrReplace = 61122;
// kStrDate starts a run of three texts: kStrDate + 1 and + 2 are used for author and description,
// in the grid's header as well as in the field box.
constexpr unsigned kStrSearchIn = 62019, kStrNumber = 62020, kStrCaption = 62021, kStrDate = 62022;
// Used both for what the pickers show and for the text given to SearchDate. With year, month and
// day in this order and zero-padded, the order of the texts is the order of the days.
constexpr char kDayFormat[] = "yyyy-MM-dd";

// Shows the wait cursor until the end of the scope.
QWidgetAction* WidgetAction(QWidget* widget, QObject* parent) {
  // A toolbar shows or hides an embedded widget through its action, so callers keep the returned
  // action to switch the widget's visibility. The action takes ownership of the widget.
  auto* action = new QWidgetAction(parent);
  action->setDefaultWidget(widget);
  return action;
}

}  // namespace

CDBWorkBar::CDBWorkBar(QWidget* parent) : QWidget(parent), m_router(std::make_unique<kp::ui::CommandRouter>(this)) {
  setObjectName(QStringLiteral("DatabaseBar"));
  // The chain is built when the router asks for it, not here: m_next is still null at this point
  // and is set by Create.
  m_router->SetChain([this] { return kp::ui::CommandRouter::Chain{this, m_next}; });
  OnCommand(res::ID_DATABASE_SEARCH, [this] { Search(); });
  OnCommand(res::ID_DATABASE_REFRESH, [this] { Refresh(); });
  OnCommand(res::ID_DATABASE_DELETE, [this] { DeleteSelected(); });
  OnCommand(res::ID_DATABASE_COMPRESS, [this] { CompactDatabase(); });
  // The label and the box are widgets; their commands have nothing to do.
  OnCommand(res::ID_DATABASE_SEARCH_LABEL, [] {});
  OnCommand(res::ID_DATABASE_SEARCH_FIELD, [this] { SetSearchField(m_fieldBox ? m_fieldBox->currentIndex() : -1); });
  OnUpdateCommandUI(res::ID_DATABASE_STORE, [](kp::ui::CCmdUI& ui) { ui.Enable(true); });
}

CDBWorkBar::~CDBWorkBar() { m_db.Close(); }

bool CDBWorkBar::Create(kp::ui::CCmdTarget* next) {
  m_next = next;
  m_toolbar = new CDBToolBar(this);
  m_toolbar->setObjectName(QStringLiteral("DatabaseToolBar"));
  m_toolbar->setMovable(false);
  m_toolbar->setIconSize(QSize(20, 20));
  if (!m_toolbar->LoadToolBar(res::IDR_TOOLBAR_DATABASE, *m_router)) return false;
  // Needs the loaded toolbar, because it takes the search actions out of it.
  BuildSearchControls();

  m_grid = new QTableView(this);
  m_grid->setObjectName(QStringLiteral("DatabaseGrid"));
  // The model belongs to the grid but reads through a reference to the bar's m_db.
  m_model = new CDBRecordModel(m_db, m_grid);
  m_grid->setModel(m_model);
  // A dock shown later gets its content's minimum: keep a few rows in sight.
  m_grid->setMinimumHeight(110);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_toolbar);
  layout->addWidget(m_searchBar);
  layout->addWidget(m_grid, 1);
  m_router->StartIdleUpdates();

  // Works on the file by its path, so it runs before OpenDatabase opens that file.
  UpgradeParamTable();
  // OpenDatabase reads the paths anew on each call, so the fallback is made by overwriting them
  // before the second try. The result of that try does not count: Create returns true even if the
  // bar is left without an open database.
  if (!OpenDatabase()) {
    AppDataPaths& paths = DataPaths();
    paths.useDefault = 1;
    paths.databasePath = GetDatabasePath();
    paths.imageFolder = GetDatabaseImageFolder();
    OpenDatabase();
  }
  return true;
}

void CDBWorkBar::BuildSearchControls() {
  // The search row stands under the command buttons, as a toolbar of its own that asks for the
  // width of its widest inputs: a toolbar hides what does not fit behind its extension button,
  // whose menu offers no box to type in.
  m_searchBar = new CDBToolBar(this);
  m_searchBar->setObjectName(QStringLiteral("DatabaseSearchBar"));
  m_searchBar->setMovable(false);
  m_searchBar->setIconSize(m_toolbar->iconSize());
  QAction* labelSlot = m_router->FindAction(res::ID_DATABASE_SEARCH_LABEL);
  QAction* boxSlot = m_router->FindAction(res::ID_DATABASE_SEARCH_FIELD);
  QAction* search = m_router->FindAction(res::ID_DATABASE_SEARCH);
  // The separator before the label parted the commands from the search controls.
  const QList<QAction*> all = m_toolbar->actions();
  // The list is a copy, so the index stays right while actions are removed. With the label at
  // index 6, the separator at index 5 goes too; a label that comes first or is not found has no
  // neighbour to look at.
  const qsizetype labelAt = all.indexOf(labelSlot);
  if (labelAt > 0 && all[labelAt - 1]->isSeparator()) m_toolbar->removeAction(all[labelAt - 1]);
  for (QAction* a : {labelSlot, boxSlot, search}) m_toolbar->removeAction(a);

  m_label = new CMyToolbarLabel(res::ID_DATABASE_SEARCH_LABEL, LangText(kStrSearchIn), m_searchBar);
  m_searchBar->addAction(m_label);
  m_fieldBox = new QComboBox(m_searchBar);
  m_fieldBox->setFixedWidth(80);
  FillFieldBox();
  // The activated signal comes from a choice by the user and not from setCurrentIndex, so
  // SetSearchField can set the box without being called again.
  connect(m_fieldBox, QOverload<int>::of(&QComboBox::activated), this, [this](int index) { SetSearchField(index); });
  m_searchBar->addAction(WidgetAction(m_fieldBox, m_searchBar));
  // Search is the very action loaded with the toolbar, moved to the new row; the label and box
  // slots are replaced by new widgets instead.
  m_searchBar->addAction(search);

  // The inputs stand behind Search; only those of the chosen field are shown.
  m_from = new QDateEdit(QDate::currentDate(), m_searchBar);
  m_to = new QDateEdit(QDate::currentDate(), m_searchBar);
  for (QDateEdit* picker : {m_from, m_to}) {
    picker->setDisplayFormat(QString::fromLatin1(kDayFormat));
    picker->setCalendarPopup(true);
    picker->setFixedWidth(100);
  }
  m_edit = new QLineEdit(m_searchBar);
  m_edit->setFixedWidth(100);
  connect(m_edit, &QLineEdit::returnPressed, this, [this] { Search(); });
  m_fromAction = WidgetAction(m_from, m_searchBar);
  m_toAction = WidgetAction(m_to, m_searchBar);
  m_editAction = WidgetAction(m_edit, m_searchBar);
  m_searchBar->addActions({m_fromAction, m_toAction, m_editAction});
  for (QAction* a : {m_fromAction, m_toAction, m_editAction}) a->setVisible(false);
  FitSearchRow();
}

int CDBWorkBar::SearchRowWidth() const {
  // The row as it stands, with the inputs it lacks of the widest set (the two date pickers).
  const int spacing = m_searchBar->layout()->spacing();
  // The result is the same whichever inputs are shown. With inputs 100 wide and a spacing of 4, a
  // row without inputs gets 104 + 104 added, a row with the edit box gets 208 added and 104 taken
  // off, and a row with both pickers is taken as it is.
  int width = m_searchBar->sizeHint().width();
  if (!m_fromAction->isVisible()) width += m_from->width() + spacing;
  if (!m_toAction->isVisible()) width += m_to->width() + spacing;
  if (m_editAction->isVisible()) width -= m_edit->width() + spacing;
  return width;
}

void CDBWorkBar::FitSearchRow() {
  // Style and font events can reach the bar before Create has made the search row, hence the test.
  if (m_searchBar) m_searchBar->setMinimumWidth(SearchRowWidth());
}

void CDBWorkBar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Texts and sizes of the row's controls follow the style and font.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) FitSearchRow();
}

void CDBWorkBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FitSearchRow();
}

QSize CDBWorkBar::sizeHint() const {
  int width = 150;
  if (m_toolbar) width = std::max({width, m_toolbar->sizeHint().width(), SearchRowWidth()});
  return {width, 150};
}

void CDBWorkBar::FillFieldBox() {
  m_fieldBox->clear();
  // The order must match SearchField, because the box index is used as the field: 0 date, 1
  // author, 2 description.
  for (unsigned id : {kStrDate, kStrDate + 1, kStrDate + 2}) m_fieldBox->addItem(LangText(id));
  // QComboBox selects its first entry when an empty box is filled; this takes that choice back.
  m_fieldBox->setCurrentIndex(-1);
}

void CDBWorkBar::SetSearchField(int field) {
  // A number outside the enumeration counts as no field: 3 becomes -1, and the inputs are all
  // hidden.
  m_searchField = field < kSearchNone || field > kSearchDescription ? kSearchNone : field;
  const bool dates = m_searchField == kSearchDate;
  const bool text = m_searchField == kSearchAuthor || m_searchField == kSearchDescription;
  m_fromAction->setVisible(dates);
  m_toAction->setVisible(dates);
  m_editAction->setVisible(text);  // the edit box keeps its text between Author and Description
  if (m_fieldBox->currentIndex() != m_searchField) m_fieldBox->setCurrentIndex(m_searchField);
}

QString CDBWorkBar::TempDocument() const {
  const std::string& path = DataPaths().tempDocumentPath;
  return QString::fromStdString(path.empty() ? GetTempDocumentPath() : path);
}

void CDBWorkBar::ShowError(const std::string& text) {
  kp::ui::MessageBox(this, QString::fromStdString(text), QString(), kp::ui::MB_OK | kp::ui::MB_ICONWARNING);
}

bool CDBWorkBar::OpenDatabase() {
  // Emptied first, so that a failed open leaves a blank grid and not the records of the database
  // shown before.
  m_model->Clear();
  m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_grid->setDragEnabled(true);
  m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  m_grid->verticalHeader()->hide();  // column 0 numbers the rows
  // A click on a header orders the records in the database; the search's own order (newest
  // first) stands until then.
  m_grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  // Switching sorting on sorts at once by the current indicator. The indicator was set to -1 just
  // before, and the model's sort returns without doing anything for a negative column.
  m_grid->setSortingEnabled(true);

  const AppDataPaths& paths = DataPaths();
  const std::string& path = paths.databasePath;
  const std::string& folder = paths.imageFolder;
  // With an error code, exists reports trouble by returning false and does not throw.
  std::error_code ec;
  // The default database is made from our own schema the first time it is missing.
  if (path == GetDatabasePath() && !std::filesystem::exists(path, ec)) CreateImageDatabase(path);
  m_db.SetWindow(kGridWindow);
  const bool opened = m_db.Open(path, folder);
  // Called after a failed open too, so that a read-only mark left from the previous database does
  // not outlive it.
  ShowReadOnly();
  if (!opened) {
    ShowError(m_db.LastError());
    return false;
  }
  FillGrid();
  return true;
}

void CDBWorkBar::ShowReadOnly() {
  const QString reason = QString::fromStdString(m_db.ReadOnlyReason());
  m_grid->setToolTip(reason);
  auto* dock = qobject_cast<QDockWidget*>(parentWidget());
  if (!dock) return;
  const QString mark = QStringLiteral(" (read-only)");
  QString title = dock->windowTitle();
  // The old mark is cut off before a new one is added, so repeated calls do not pile them up:
  // "Records (read-only)" loses 12 characters and is "Records" again.
  if (title.endsWith(mark)) title.chop(mark.size());
  dock->setWindowTitle(reason.isEmpty() ? title : title + mark);
}

bool CDBWorkBar::RefusedReadOnly(const char* refused) {
  // The return value is turned round: true tells the caller to stop, and the message has then been
  // shown already.
  if (m_db.CheckWritable(refused) == CImageDatabase::Status::kOk) return false;
  ShowError(m_db.LastError());
  return true;
}

void CDBWorkBar::FillGrid() {
  QStringList header;
  for (unsigned id : {kStrNumber, kStrCaption, kStrDate, kStrDate + 1, kStrDate + 2}) header << LangText(id);
  m_model->SetHeaderTexts(header);
  // Reset before the new view is handed over, so the header does not claim an order that the fresh
  // records do not have.
  m_grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  m_model->SetView(m_db.TakeView());
  m_grid->resizeColumnsToContents();
}

QStringList CDBWorkBar::SelectedCaptions() const {
  QModelIndexList rows = m_grid->selectionModel()->selectedRows();
  // selectedRows promises no order. Sorting by row makes the first caption the topmost one, which
  // is the record FetchSelected takes.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QStringList captions;
  for (const QModelIndex& index : rows) captions << m_model->Caption(index.row());
  return captions;
}

QString CDBWorkBar::AddRecord(CKp9Doc& doc) {
  // Fills m_texts with suggestions, lets the user edit them, then stores. Author and description
  // come from the profile, unless the document carries a caption that is still in the database:
  // then the stored record's texts win. The temporary document file must have been written before
  // this call, as its path is what is handed to Store.
  if (RefusedReadOnly("The record cannot be stored")) return {};
  kp::sys::Profile& profile = kp::sys::AppProfile();
  m_texts = {};
  m_texts.author = QString::fromStdString(profile.GetProfileString("DATABASE", "AUTHOR", ""));
  m_texts.description = QString::fromStdString(profile.GetProfileString("DATABASE", "DESCRIPTION", ""));
  if (!doc.DatabaseCaption().isEmpty()) {
    m_texts.caption = doc.DatabaseCaption();
    ImageRecord record;
    if (m_db.Find(m_texts.caption.toStdString(), &record) == CImageDatabase::Status::kOk) {
      m_texts.date = QString::fromStdString(record.date);
      m_texts.author = QString::fromStdString(record.author);
      m_texts.description = QString::fromStdString(record.description);
    }
  } else {
    QString name = doc.GetPathName().isEmpty() ? QString() : QFileInfo(doc.GetPathName()).completeBaseName();
    // Where the backslash is not a path separator, "C:\pics\a.bmp" keeps its drive and folder in
    // the base name; such a name is replaced as a whole.
    if (name.contains(QLatin1Char(':')) || name.contains(QLatin1Char('\\'))) name = QStringLiteral("Image");
    // The seconds since 1970 tell captions of the same file apart: "cells" becomes
    // "cells-1700000000", and a document without a path gets "-1700000000".
    m_texts.caption = name + QStringLiteral("-%1").arg(static_cast<unsigned>(std::time(nullptr)));
  }
  // Whether m_ask or the dialog does the asking, the answers are read back from m_texts below.
  const bool ok = m_ask ? m_ask(m_texts) : [this] {
    CDlgAddImageToDB dialog(m_texts, this);
    return dialog.exec() == QDialog::Accepted;
  }();
  if (!ok) return {};

  // The cleaned caption is used for the lookup, the stored record and the return value, so that
  // all three agree.
  const std::string caption = CleanCaption(m_texts.caption.toStdString());
  if (m_texts.author.isEmpty()) m_texts.author = QStringLiteral(" ");
  // Remembered as the next suggestions before anything is stored, and kept even if the user then
  // declines to replace a record.
  profile.WriteProfileString("DATABASE", "AUTHOR", m_texts.author.toStdString());
  profile.WriteProfileString("DATABASE", "DESCRIPTION", m_texts.description.toStdString());

  bool replace = false;
  if (m_db.Find(caption, nullptr) == CImageDatabase::Status::kOk) {
    const QString question = LangText(kStrCaptioned) + QStringLiteral(" '") + QString::fromStdString(caption) +
                             QStringLiteral(" '. ") + LangText(kStrReplace);
    if (kp::ui::MessageBox(this, question, QString(), kp::ui::MB_YESNO | kp::ui::MB_ICONQUESTION) != kp::ui::IDYES) {
      return {};
    }
    replace = true;
  }
  CImageDatabase::Status status;
  {
    // The block ends the wait cursor before an error box can open.
    kp::ui::WaitCursor wait;
    const ImageRecord record{caption, m_texts.date.toStdString(), m_texts.author.toStdString(),
                             m_texts.description.toStdString(), ""};
    status = m_db.Store(TempDocument().toStdString(), record, doc.Records(), replace);
  }
  if (status != CImageDatabase::Status::kOk) {
    ShowError(m_db.LastError());
    return {};
  }
  // By now the record is stored, so trouble in compacting is shown by CompactDatabase itself and
  // does not change the returned caption.
  if (replace) CompactDatabase();
  // Drops a search that might leave out the new record.
  m_db.ShowAll();
  FillGrid();
  return QString::fromStdString(caption);
}

QString CDBWorkBar::FetchSelected() {
  kp::ui::WaitCursor wait;
  const QStringList captions = SelectedCaptions();
  if (captions.isEmpty()) return {};
  const QString caption = captions.first();
  if (m_db.Fetch(caption.toStdString(), TempDocument().toStdString()) != CImageDatabase::Status::kOk) {
    ShowError(m_db.LastError());
    return {};
  }
  return caption;
}

void CDBWorkBar::LoadMeasureRecords(CMeasureRecordList& list, const QString& caption) {
  if (m_db.LoadMeasureRecords(list, caption.toStdString()) != CImageDatabase::Status::kOk) ShowError(m_db.LastError());
}

void CDBWorkBar::DeleteSelected() {
  if (RefusedReadOnly("The record cannot be deleted")) return;
  // The captions are copied out before anything is deleted, because the rows they come from are
  // replaced when the grid is refilled.
  const QStringList captions = SelectedCaptions();
  if (captions.isEmpty()) {
    kp::ui::MessageBox(this, LangText(kStrSelectRecord));
    return;
  }
  const QString question =
      captions.size() == 1
          ? QStringLiteral("Delete the record '%1' with its image and measurement results?").arg(captions.first())
          : QStringLiteral(
                "Delete the %1 selected records with their images and measurement "
                "results?")
                .arg(captions.size());
  if (kp::ui::MessageBox(this, question, QString(), kp::ui::MB_YESNO | kp::ui::MB_ICONQUESTION) != kp::ui::IDYES) {
    return;
  }
  std::string problems;
  {
    kp::ui::WaitCursor wait;
    for (const QString& caption : captions) {
      const CImageDatabase::Status status = m_db.Delete(caption.toStdString());
      // A record that is already gone counts as deleted. Other failures do not stop the loop;
      // their messages are collected and shown together after the grid has been refilled.
      if (status != CImageDatabase::Status::kOk && status != CImageDatabase::Status::kNotFound) {
        problems += m_db.LastError() + "\n";
      }
    }
  }
  m_grid->clearSelection();
  m_db.ShowAll();
  FillGrid();
  if (!problems.empty()) ShowError(problems);
  CompactDatabase();
}

void CDBWorkBar::CompactDatabase() {
  if (RefusedReadOnly("The database cannot be compacted")) return;
  CImageDatabase::Status status;
  {
    kp::ui::WaitCursor wait;
    // A closed database is not asked to compact; it takes the same path as one that Compact
    // reports as closed.
    status = m_db.IsOpen() ? m_db.Compact(GetCompactDatabasePath()) : CImageDatabase::Status::kClosed;
  }
  if (status == CImageDatabase::Status::kClosed) {
    m_model->Clear();
    ShowError(m_db.LastError().empty() ? std::string("The database is closed.") : m_db.LastError());
    return;
  }
  if (status != CImageDatabase::Status::kOk) ShowError(m_db.LastError());
  // Reached after a failed Compact too, as long as the database is still open.
  FillGrid();
}

int CDBWorkBar::UpgradeParamTable() {
  const std::string& path = DataPaths().databasePath;
  // The kp:: prefix is needed: without it the name would find this member, which takes no
  // argument.
  return kp::UpgradeParamTable(path.empty() ? GetDatabasePath() : path);
}

void CDBWorkBar::RefreshTexts() {
  m_label->setText(LangText(kStrSearchIn));
  FillFieldBox();
  ShowReadOnly();  // the frame has just set the bar's title
  FitSearchRow();
  Refresh();
}

void CDBWorkBar::Refresh() {
  // Returns without a message, leaving the grid and its header texts as they are.
  if (m_db.ShowAll() != CImageDatabase::Status::kOk) return;
  FillGrid();
}

void CDBWorkBar::Search() {
  // Negative means failure, 0 nothing found. With no field chosen and an empty grid it stays 0, so
  // the user gets the "not found" message.
  long found = 0;
  switch (m_searchField) {
    case kSearchDate:
      found = m_db.SearchDate(m_from->date().toString(QString::fromLatin1(kDayFormat)).toStdString(),
                              m_to->date().toString(QString::fromLatin1(kDayFormat)).toStdString());
      break;
    case kSearchAuthor:
    case kSearchDescription:
      if (m_edit->text().isEmpty()) return;
      found = m_searchField == kSearchAuthor ? m_db.SearchAuthor(m_edit->text().toStdString())
                                             : m_db.SearchDescription(m_edit->text().toStdString());
      break;
    default:
      // The grid keeps what it shows.
      if (m_model->rowCount() > 0) return;
      break;
  }
  if (found < 0) {
    ShowError(m_db.LastError());
  } else if (found > 0) {
    // The grid is refilled only on a hit; a search without one leaves the earlier records in
    // sight.
    FillGrid();
  } else {
    kp::ui::MessageBox(this, LangText(kStrNotFound));
  }
}

}  // namespace kp
