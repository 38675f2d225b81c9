#pragma once
// The Database bar: a toolbar with the record commands and the search controls, a grid of the
// stored records, and the image database it works on (measure/db).
//
// Toolbar resource 159: Store, Load, Delete, separator, Refresh, separator, the "Search in"
// label, the search-field box (Date, Author, Description; none chosen at first) and Search;
// behind them the inputs of the chosen field: two date pickers (from, to) or one edit box.
// The commands make the bar's first row, the search controls with their inputs a second row
// (SearchBar) that is never narrower than its widest inputs, so the inputs are always in sight.
// The bar handles Search, Refresh, Delete and Compress itself; Store and Load, which need the
// active view and the application, go on to the next command target (the main frame).
//
// The database path, image folder and use-default flag are the process-wide data paths; the bar
// reads them on every open. User-interface thread only.
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "measure/db/image_database.h"
#include "platform/ui/commands.h"
#include "workspace/controls/toolbars.h"
#include "workspace/dialogs/dlg_database.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QTableView;

namespace kp {

class CKp9Doc;
class CDBRecordModel;

// The bar's toolbar: tooltips from the command strings, as every toolbar of the frame.
class CDBToolBar : public CKpToolBar {
 public:
  using CKpToolBar::CKpToolBar;
};

class CDBWorkBar : public QWidget, public kp::ui::CCmdTarget {
 public:
  enum SearchField { kSearchNone = -1, kSearchDate = 0, kSearchAuthor = 1, kSearchDescription = 2 };

  explicit CDBWorkBar(QWidget* parent = nullptr);
  ~CDBWorkBar() override;

  // Builds the toolbar and grid, upgrades the result table and opens the database; when that
  // fails the default database and folder are tried once more. `next` receives the commands
  // the bar does not handle. False only when the toolbar cannot be made.
  bool Create(kp::ui::CCmdTarget* next);

  // Opens the database of the data paths (the default file is made on first use) and fills the
  // grid; false after showing why it did not open. A database on storage that cannot be written
  // opens read-only: the bar's title says so, and Store, Delete and Compress say why they are
  // refused.
  bool OpenDatabase();
  // Shows the records of the database's current view (taking it over); the grid reads them from
  // the database a window at a time as it scrolls (kGridWindow records).
  void FillGrid();
  static constexpr std::size_t kGridWindow = 256;
  // Asks for the record's texts and stores the temporary document file with the document's
  // results; the caption stored under, or "" when nothing was stored.
  QString AddRecord(CKp9Doc& doc);
  // Copies the selected record's document to the temporary document file; its caption, or ""
  // when no row is selected or the copy failed (said in a message box).
  QString FetchSelected();
  // Appends the stored results of a caption (time 0).
  void LoadMeasureRecords(CMeasureRecordList& list, const QString& caption);
  // Deletes the selected records with their files and results, after the user agrees.
  void DeleteSelected();
  void CompactDatabase();
  int UpgradeParamTable();
  void RefreshTexts();
  void Refresh();
  void Search();
  void SetSearchField(int field);
  int GetSearchField() const { return m_searchField; }

  CImageDatabase& Database() { return m_db; }
  QTableView* Grid() const { return m_grid; }
  CDBRecordModel* Model() const { return m_model; }
  // The command buttons; the search row.
  CDBToolBar* ToolBar() const { return m_toolbar; }
  CDBToolBar* SearchBar() const { return m_searchBar; }
  QComboBox* FieldBox() const { return m_fieldBox; }
  QLineEdit* SearchEdit() const { return m_edit; }
  QDateEdit* FromPicker() const { return m_from; }
  QDateEdit* ToPicker() const { return m_to; }
  kp::ui::CommandRouter& Router() { return *m_router; }
  // A sizing bar starts at 150 x 150, and wide enough for both rows with the inputs of the
  // widest search field.
  QSize sizeHint() const override;

  // How AddRecord asks for the record's texts: the Add dialog unless replaced (tests).
  using AskRecord = std::function<bool(DbRecordTexts&)>;
  void SetAskRecord(AskRecord ask) { m_ask = std::move(ask); }

 private:
  void BuildSearchControls();
  // Width of the search row with the widest inputs; the row's least width is kept at it.
  int SearchRowWidth() const;
  void FitSearchRow();
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void FillFieldBox();
  void ShowError(const std::string& text);
  // Shows on the bar's title and grid whether the database is read-only.
  void ShowReadOnly();
  // True, after saying why, when the database cannot be written (`refused`: what is refused).
  bool RefusedReadOnly(const char* refused);
  // The captions of the selected rows, top to bottom.
  QStringList SelectedCaptions() const;
  QString TempDocument() const;

  CImageDatabase m_db;
  std::unique_ptr<kp::ui::CommandRouter> m_router;
  kp::ui::CCmdTarget* m_next = nullptr;
  CDBToolBar* m_toolbar = nullptr;
  CDBToolBar* m_searchBar = nullptr;
  QTableView* m_grid = nullptr;
  CDBRecordModel* m_model = nullptr;
  CMyToolbarLabel* m_label = nullptr;
  QComboBox* m_fieldBox = nullptr;
  QLineEdit* m_edit = nullptr;
  QDateEdit *m_from = nullptr, *m_to = nullptr;
  QAction *m_editAction = nullptr, *m_fromAction = nullptr, *m_toAction = nullptr;
  DbRecordTexts m_texts;
  int m_searchField = kSearchNone;
  AskRecord m_ask;
};

}  // namespace kp
