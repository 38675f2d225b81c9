/*
 * Runs a Qt file dialog behind an interface in the style of the Windows one: the caller sets
 * flags, title, directory and filter index in m_ofn, calls DoModal and then asks for the result.
 * DoModal turns the bar-separated filter string into Qt name filters and, after acceptance, stores
 * the chosen paths and the chosen filter's index. The name getters all derive from the stored
 * paths, so they give empty strings before the first run and after a cancelled one.
 */
#include "workspace/controls/file_dialog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

#include <limits>

#include "platform/ui/message_box.h"

namespace kp {
namespace {

// The Qt form of one entry: the shown text followed by the patterns in
// parentheses, which the dialog hides again (HideNameFilterDetails).
QString QtNameFilter(const FileFilter& f) {
  // The text "Images" with the patterns *.tif and *.jpg becomes "Images (*.tif *.jpg)".
  return f.text + QStringLiteral(" (") + f.patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// Asks before replacing a file through the program's message-box service,
// so the question can be answered by a test like every other box.
class PromptingFileDialog : public QFileDialog {
 public:
  PromptingFileDialog(QWidget* parent, const QString& caption, bool overwritePrompt)
      : QFileDialog(parent, caption), m_overwritePrompt(overwritePrompt) {
    // Qt's own question is switched off, or the user would be asked twice.
    setOption(QFileDialog::DontConfirmOverwrite);
  }

 protected:
  // Returning without the base call leaves the dialog open, so after any answer but yes the user
  // can pick another name. A name that does not exist yet, or that is a folder, raises no
  // question.
  void accept() override {
    if (m_overwritePrompt && acceptMode() == QFileDialog::AcceptSave) {
      const QStringList files = selectedFiles();
      if (!files.isEmpty() && QFileInfo(files.front()).isFile()) {
        const QString text =
            QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                .arg(QFileInfo(files.front()).fileName());
        if (ui::MessageBox(this, text, windowTitle(), ui::MB_YESNO | ui::MB_ICONWARNING) != ui::IDYES) {
          return;
        }
      }
    }
    QFileDialog::accept();
  }

 private:
  bool m_overwritePrompt;
};

}  // namespace

// "Images|*.tif;*.jpg|All|*.*||" gives two entries, the first with two patterns. A text without a
// partner at the end is dropped, and so is an entry without patterns; each returned entry
// therefore has a first pattern, which DoModal relies on.
std::vector<FileFilter> ParseFileFilter(const QString& filter) {
  std::vector<FileFilter> entries;
  const QStringList parts = filter.split(QLatin1Char('|'));
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;  // "||" ends the list
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      patterns.push_back(p.trimmed());
    }
    if (!patterns.isEmpty()) entries.push_back({parts[i], patterns});
  }
  return entries;
}

CFileDialogEx::CFileDialogEx(bool openFileDialog, const QString& defaultExtension, const QString& fileName,
                             uint32_t flags, const QString& filter, QWidget* parent)
    : m_open(openFileDialog),
      m_defaultExtension(defaultExtension),
      m_fileName(fileName),
      m_filter(filter),
      m_parent(parent) {
  m_ofn.Flags = flags;
  // Both "*.tif" and ".tif" become "tif", the bare form used as the default suffix.
  while (m_defaultExtension.startsWith(QLatin1Char('*')) || m_defaultExtension.startsWith(QLatin1Char('.'))) {
    m_defaultExtension.remove(0, 1);
  }
}

CFileDialogEx::~CFileDialogEx() = default;

int CFileDialogEx::DoModal() {
  // Clears the previous result, so a cancelled run cannot return old paths.
  m_paths.clear();
  PromptingFileDialog dialog(m_parent, m_ofn.lpstrTitle, !m_open && (m_ofn.Flags & OFN_OVERWRITEPROMPT));
  // The overridden accept and the search for the name field below work on Qt's own dialog, not on
  // the platform's.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(m_open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  if (m_open) {
    if (m_ofn.Flags & OFN_ALLOWMULTISELECT) {
      dialog.setFileMode(QFileDialog::ExistingFiles);
    } else if (m_ofn.Flags & OFN_FILEMUSTEXIST) {
      dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
      dialog.setFileMode(QFileDialog::AnyFile);
    }
  } else {
    dialog.setFileMode(QFileDialog::AnyFile);
  }
  if (!m_defaultExtension.isEmpty()) dialog.setDefaultSuffix(m_defaultExtension);

  const std::vector<FileFilter> filters = ParseFileFilter(m_filter);
  QStringList nameFilters;
  for (const FileFilter& f : filters) nameFilters.push_back(QtNameFilter(f));
  if (!nameFilters.isEmpty()) {
    dialog.setNameFilters(nameFilters);
    // The filter index counts from 1. With 0 or a number past the end, the dialog keeps its own
    // initial choice.
    const int index = m_ofn.nFilterIndex - 1;
    if (index >= 0 && index < nameFilters.size()) dialog.selectNameFilter(nameFilters[index]);
  }
  // A typed name without an extension takes the chosen type's extension;
  // the default extension stands for entries that name no single one.
  if (!m_open && !m_defaultExtension.isEmpty()) {
    // Takes the suffix from the first pattern of the chosen entry: "*.jpg;*.jpeg" gives "jpg". A
    // pattern such as "*.*" still has a wildcard after the dot, so the default extension stays.
    auto followFilter = [&dialog, &filters, &nameFilters, this](const QString& shown) {
      QString suffix = m_defaultExtension;
      for (size_t i = 0; i < filters.size(); ++i) {
        if (shown != nameFilters[static_cast<qsizetype>(i)] && shown != filters[i].text) continue;
        const QString first = filters[i].patterns.front();
        if (first.startsWith(QStringLiteral("*.")) && !first.mid(2).contains(QLatin1Char('*')) &&
            !first.mid(2).contains(QLatin1Char('?'))) {
          suffix = first.mid(2);
        }
        break;
      }
      dialog.setDefaultSuffix(suffix);
    };
    // Called once directly, because the signal reports only later choices by the user.
    followFilter(dialog.selectedNameFilter());
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, followFilter);
  }
  if (!m_ofn.lpstrInitialDir.isEmpty()) dialog.setDirectory(m_ofn.lpstrInitialDir);
  // Comes after the initial directory, so that a file name with a full path decides the folder.
  if (!m_fileName.isEmpty()) dialog.selectFile(m_fileName);
  // The name field lists a multiple selection; it must not cut it short.
  if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    edit->setMaxLength(std::numeric_limits<int>::max());
  }

  m_dialog = &dialog;
  const int result = dialog.exec();
  // The dialog is a local object, so the pointer is valid only while exec runs.
  m_dialog = nullptr;
  if (result != QDialog::Accepted) return ui::IDCANCEL;

  m_paths = dialog.selectedFiles();
  // With the details hidden the dialog reports the shown text, not the filter.
  const QString selected = dialog.selectedNameFilter();
  for (size_t i = 0; i < filters.size(); ++i) {
    if (selected == nameFilters[static_cast<qsizetype>(i)] || selected == filters[i].text) {
      // Stored counting from 1, as it is read above, so a second DoModal starts with the same
      // type. Without a match the old index stays.
      m_ofn.nFilterIndex = static_cast<int>(i) + 1;
      break;
    }
  }
  return m_paths.isEmpty() ? ui::IDCANCEL : ui::IDOK;
}

QString CFileDialogEx::GetPathName() const { return m_paths.isEmpty() ? QString() : m_paths.front(); }

QString CFileDialogEx::GetFileName() const { return QFileInfo(GetPathName()).fileName(); }

// Only the part after the last dot counts: "a.tar.gz" gives "gz", and a name without a dot gives
// an empty string.
QString CFileDialogEx::GetFileExt() const {
  const QString name = GetFileName();
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot + 1);
}

// The counterpart of GetFileExt: "a.tar.gz" gives "a.tar", and a name without a dot is returned
// whole.
QString CFileDialogEx::GetFileTitle() const {
  const QString name = GetFileName();
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? name : name.left(dot);
}

// The position counts from 1, and 0 means the end. With two paths, position 1 returns the first
// and becomes 2, then 2 returns the second and becomes 0. A position out of range gives an empty
// string and is set to 0, so a loop that runs until 0 ends.
QString CFileDialogEx::GetNextPathName(intptr_t& position) const {
  const intptr_t i = position - 1;
  if (i < 0 || i >= m_paths.size()) {
    position = 0;
    return QString();
  }
  position = i + 1 < m_paths.size() ? i + 2 : 0;
  return m_paths[static_cast<int>(i)];
}

}  // namespace kp
