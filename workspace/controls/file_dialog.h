#pragma once
// The open/save file dialog of the analysis application, with the class
// library's file-dialog interface over QFileDialog (always Qt's own dialog,
// so filters and behaviour are the same on every desktop).
//
// Filters are given in the Windows form "Text (*.a)|*.a|Other|*.b;*.c||":
// pairs of a shown text and ';'-separated patterns. The dialog shows each
// text as it stands. A multiple selection is never cut short: every chosen
// path is returned, however long the list. With OFN_OVERWRITEPROMPT, saving
// over an existing file asks through kp::ui::MessageBox (Yes/No); No keeps
// the dialog open.
//
// GUI thread only; DoModal runs a nested event loop.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class QFileDialog;
class QWidget;

namespace kp {

// Flags (the Windows values).
inline constexpr uint32_t OFN_READONLY = 0x00000001;
inline constexpr uint32_t OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr uint32_t OFN_HIDEREADONLY = 0x00000004;
inline constexpr uint32_t OFN_NOCHANGEDIR = 0x00000008;
inline constexpr uint32_t OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr uint32_t OFN_EXTENSIONDIFFERENT = 0x00000400;
inline constexpr uint32_t OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr uint32_t OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr uint32_t OFN_EXPLORER = 0x00080000;

// One entry of a Windows filter string.
struct FileFilter {
  QString text;          // as shown
  QStringList patterns;  // e.g. "*.jpg", "*.jpeg"
};
// Splits "Text|*.a;*.b|...||" into its entries; a text without patterns is dropped.
std::vector<FileFilter> ParseFileFilter(const QString& filter);

class CFileDialogEx {
 public:
  // What the class library keeps of the dialog's settings and result.
  struct OpenFileName {
    uint32_t Flags = 0;
    int nFilterIndex = 1;  // 1-based; in: the preselected entry, out: the chosen one
    QString lpstrInitialDir;
    QString lpstrTitle;  // empty: "Open" / "Save As"
  };

  // openFileDialog: open (true) or save (false). defaultExtension without
  // the dot (a leading "*." is ignored) is appended to a typed name without
  // an extension. fileName: the proposed name or path.
  CFileDialogEx(bool openFileDialog, const QString& defaultExtension = QString(), const QString& fileName = QString(),
                uint32_t flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const QString& filter = QString(),
                QWidget* parent = nullptr);
  ~CFileDialogEx();
  CFileDialogEx(const CFileDialogEx&) = delete;
  CFileDialogEx& operator=(const CFileDialogEx&) = delete;

  // IDOK (1) when the user chose, IDCANCEL (2) otherwise.
  int DoModal();

  // The first chosen path (full path), its file name, extension (no dot)
  // and title (name without extension); empty before a successful DoModal.
  QString GetPathName() const;
  QString GetFileName() const;
  QString GetFileExt() const;
  QString GetFileTitle() const;
  // Every chosen path, in the order the dialog returned them.
  const QStringList& GetPathNames() const { return m_paths; }
  // Iteration in the class library's style: a position of 0 ends it.
  intptr_t GetStartPosition() const { return m_paths.isEmpty() ? 0 : 1; }
  QString GetNextPathName(intptr_t& position) const;

  // The dialog while DoModal runs (null otherwise), for tests.
  QFileDialog* Dialog() const { return m_dialog; }

  OpenFileName m_ofn;

 private:
  bool m_open;
  QString m_defaultExtension;
  QString m_fileName;
  QString m_filter;
  QWidget* m_parent;
  QStringList m_paths;
  QFileDialog* m_dialog = nullptr;
};

}  // namespace kp
