// The main frame's Database bar and the database commands: Store and Load (which need the active
// view and the application), the menu's Refresh, Delete and Compress, and the database settings.
#include <QDockWidget>

#include "platform/ui/message_box.h"
#include "resources/analysis/ids.h"
#include "workspace/app/app.h"
#include "workspace/app/main_frame.h"
#include "workspace/bars/database/db_work_bar.h"
#include "workspace/controls/localisation.h"
#include "workspace/dialogs/dlg_database.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/model/data_paths.h"

namespace kp {

namespace res = kp::analysis::res;

// Creates the Database bar and registers the commands that work on it. Store and Load hand the
// image over through one temporary document path: Store writes a copy there before the bar adds
// its record, and Load opens that path once the bar has returned a caption. The settings command
// reopens the database after the paths change. Handlers look at the bar when they run, so a
// missing bar turns them into no-ops.
void CMainFrame::CreateDatabaseBar() {
  m_databaseBar = new CDBWorkBar;
  SetDockContent(kDatabase, m_databaseBar);
  m_databaseBar->Create(this);
}

void CMainFrame::RegisterDatabaseCommands() {
  OnCommand(res::ID_DATABASE_STORE, [this] {
    auto* view = dynamic_cast<CKp9View*>(m_app.GetActiveImageView());
    auto* doc = view ? dynamic_cast<CKp9Doc*>(view->GetDocument()) : nullptr;
    if (!doc || !m_databaseBar) return;
    // The copy must be written before AddRecord runs; if writing fails, the command ends and no
    // record is added.
    if (!view->WriteDocumentCopy(QString::fromStdString(DataPaths().tempDocumentPath))) return;
    // The record and its results are stored together.
    m_databaseBar->AddRecord(*doc);
  });
  OnCommand(res::ID_DATABASE_LOAD, [this] {
    if (!m_databaseBar) return;
    const QString caption = m_databaseBar->FetchSelected();
    if (caption.isEmpty()) {
      QString text;
      LangLoadString(61092, text);
      kp::ui::MessageBox(this, text);
      return;
    }
    auto* doc = dynamic_cast<CKp9Doc*>(
        m_app.OpenDocumentWithTitle(caption, QString::fromStdString(DataPaths().tempDocumentPath)));
    // Measurements come from the database only when the opened document holds none, so records it
    // already carries are not mixed with a second set.
    if (doc && !doc->Records().HasRecords()) m_databaseBar->LoadMeasureRecords(doc->Records(), caption);
  });
  OnCommand(res::ID_DATABASE_REFRESH, [this] {
    if (m_databaseBar) m_databaseBar->Refresh();
  });
  OnCommand(res::ID_DATABASE_DELETE, [this] {
    if (m_databaseBar) m_databaseBar->DeleteSelected();
  });
  OnCommand(res::ID_DATABASE_COMPRESS, [this] {
    if (m_databaseBar) m_databaseBar->CompactDatabase();
  });
  OnCommand(res::ID_OPTIONS_DATABASE, [this] {
    AppDataPaths& paths = DataPaths();
    CDlgChooseDB dialog(paths, this);
    if (dialog.exec() != QDialog::Accepted) return;
    auto defaults = [&paths] {
      paths.databasePath = GetDatabasePath();
      paths.imageFolder = GetDatabaseImageFolder();
    };
    // With the default chosen, both paths are replaced before OpenDatabase, which therefore runs
    // on the final values.
    if (paths.useDefault) defaults();
    if (!m_databaseBar || m_databaseBar->OpenDatabase()) return;
    // When the chosen database does not open, the settings switch to the default paths and one
    // more attempt is made, whose result is not examined.
    paths.useDefault = 1;
    defaults();
    m_databaseBar->OpenDatabase();
  });
}

}  // namespace kp
