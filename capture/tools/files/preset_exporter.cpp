/*
 * Adds the camera's current settings as a named preset to the analysis application's preset file.
 * Run finds the file for the serial number, gives up when none is found or that application is
 * running, loads the existing presets into m_list, asks for a name, then appends and saves. The
 * dialog reads the same m_list by reference to show the names and to question duplicates. The
 * file-wide values set by SetEnvironment replace the folders, the running check and the name
 * question, so they must be in place before Run.
 */
#include "capture/tools/files/preset_exporter.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "capture/model/current_settings.h"
#include "platform/system/folders.h"
#include "platform/ui/message_box.h"

namespace kp::capture {
namespace {

// The analysis application's executable (and data folder) name.
constexpr char kAnalysisApplication[] = "Kp9";

std::vector<std::string> g_folders;
std::function<bool()> g_running;
CPresetExporter::NameQuestion g_ask;

// Cancelling and pressing Add with an empty box both give an empty string, which Run takes as the
// end of the export.
QString AskName(const CPresetList& list) {
  PlxAnalyPresetDlg dlg(list, nullptr);
  if (dlg.exec() != QDialog::Accepted) return QString();
  return dlg.NewName();
}

}  // namespace

// The dialog keeps a reference to list, not a copy, so the list must outlive it.
PlxAnalyPresetDlg::PlxAnalyPresetDlg(const CPresetList& list, QWidget* parent)
    : kp::ui::CDialog(IDD_PRESET_EXPORT, parent), m_presets(list) {
  setWindowTitle(QStringLiteral("Export Pellix Dadavav Preset"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Existing Pellix Dadavav Presets"), this));
  m_list = new QListWidget(this);
  // Sorting means a row number is not a preset index; OnAdd therefore looks rows up by their text.
  m_list->setSortingEnabled(true);
  kp::ui::SetControlId(m_list, IDC_PRESETS);
  layout->addWidget(m_list);
  layout->addWidget(new QLabel(QStringLiteral("Add a New Preset"), this));
  m_name = new QLineEdit(this);
  kp::ui::SetControlId(m_name, IDC_NEW_NAME);
  layout->addWidget(m_name);
  auto* buttons = new QHBoxLayout;
  auto* add = new QPushButton(QStringLiteral("Add"), this);
  kp::ui::SetControlId(add, IDC_ADD);
  add->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addStretch();
  buttons->addWidget(add);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_list, &QListWidget::currentTextChanged, this, [this](const QString& t) { m_name->setText(t); });
  // Double-clicking the row that is already current raises no currentTextChanged, so this
  // connection is what puts its name back after the user has edited the box.
  connect(m_list, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { m_name->setText(item->text()); });
}

void PlxAnalyPresetDlg::OnInitDialog() {
  for (uint32_t i = 0; i < m_presets.GetCount(); ++i) m_list->addItem(QString::fromStdString(m_presets.NameAt(i)));
}

void PlxAnalyPresetDlg::OnAdd() {
  m_newName = m_name->text();
  for (uint32_t i = 0; i < m_presets.GetCount(); ++i) {
    if (QString::fromStdString(m_presets.NameAt(i)) != m_newName) continue;
    for (int row = 0; row < m_list->count(); ++row) {
      if (m_list->item(row)->text().startsWith(m_newName, Qt::CaseInsensitive)) {
        // Without the blocker, selecting the row would raise currentTextChanged and overwrite the
        // name box with that row's text.
        const QSignalBlocker block(m_list);
        m_list->setCurrentRow(row);
        break;
      }
    }
    const int answer = kp::ui::MessageBox(
        this,
        m_newName + QStringLiteral(" already exists.Add a new one will create two presets with the same name but "
                                   "different settings. Do you want to continue"),
        QString(), kp::ui::MB_YESNO);
    if (answer != kp::ui::IDYES) {
      // After a refusal the dialog stays open with an empty box, ready for another name.
      m_newName.clear();
      m_name->clear();
      return;
    }
  }
  accept();
}

void CPresetExporter::SetEnvironment(std::vector<std::string> folders, std::function<bool()> analysisRunning,
                                     NameQuestion ask) {
  // These values are shared by every exporter and stay until the next call, which replaces all
  // three together.
  g_folders = std::move(folders);
  g_running = std::move(analysisRunning);
  g_ask = std::move(ask);
}

CPresetExporter::CPresetExporter(KORCAM_HANDLE camera, const QString& serial) : m_camera(camera), m_serial(serial) {}

int CPresetExporter::Run() {
  const std::vector<std::string> folders =
      g_folders.empty() ? std::vector<std::string>{kp::sys::AppDataFolder(), kp::sys::CommonAppDataFolder()}
                        : g_folders;
  std::string tested;
  const std::string path = FindPresetFile(folders, kAnalysisApplication, m_serial.toStdString(), &tested);
  if (path.empty()) {
    kp::ui::MessageBox(nullptr, QString::fromStdString(tested) +
                                    QStringLiteral(" doest not exist. Do you have Pellix Dadavav installed"));
    kp::ui::MessageBox(nullptr, QStringLiteral("No Pellix Software Installed"));
    return 0;
  }
  // The analysis application rewrites this file when it closes the camera: a preset written now
  // would be lost.
  const bool running = g_running ? g_running() : AnalysisApplicationRunning(kAnalysisApplication);
  if (running) {
    kp::ui::MessageBox(nullptr, QStringLiteral("Please close Pellix Dadavav before exporting a preset: it rewrites "
                                               "its preset file when it closes the camera."));
    return 0;
  }
  // When the path names no file yet, the exists test skips Load and unreadable stays false, so no
  // copy is set aside.
  const QString pathQ = QString::fromStdString(path);
  // A file none of the layouts reads is replaced by the new preset; a copy is set aside first.
  const bool unreadable = QFileInfo::exists(pathQ) && m_list.Load(path) == CPresetList::LoadResult::Unreadable;
  // The question comes after Load because the dialog lists the names already in the file.
  const QString name = g_ask ? g_ask(m_list) : AskName(m_list);
  if (name.isEmpty()) return 0;
  const CurrentSettingsRecord& s = CurrentSettings();
  m_list.Append(name.toStdString(), FillFromCamera(m_camera, s.horizontalMirror, s.verticalFlip));
  if (unreadable) {
    // QFile::copy does not overwrite, so an earlier .bak has to go first. Both steps must precede
    // Save, which writes to the same path.
    QFile::remove(pathQ + QStringLiteral(".bak"));
    QFile::copy(pathQ, pathQ + QStringLiteral(".bak"));
  }
  if (!m_list.Save(path)) {
    kp::ui::MessageBox(nullptr, QStringLiteral("Cannot save the the Pellix Dadavav Preset:") + name +
                                    QStringLiteral(" to File:") + pathQ);
    return 0;
  }
  return 1;
}

}  // namespace kp::capture
