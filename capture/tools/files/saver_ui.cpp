/*
 * Shows the still saver's messages and asks where to save a still. AskSavePath builds the filter
 * list with SaveFilters, preselects the entry matching the last path's extension, and takes the
 * answer from the chooser if one is set, or else from Qt's save dialog.
 */
#include "capture/tools/files/saver_ui.h"

#include <QFileDialog>

#include "capture/tools/files/start_folder.h"
#include "platform/ui/message_box.h"

namespace kp::capture {

// Each entry must end in a three-letter pattern such as "*.tif)", because AskSavePath cuts
// extensions out by position. The TIFF entry is unconditional, so the list is never empty.
QStringList SaveFilters(bool sixteenBit, bool pixelShift) {
  QStringList f;
  if (!sixteenBit) f << QStringLiteral("Bitmap file (*.bmp)") << QStringLiteral("JPEG file (*.jpg)");
  f << QStringLiteral("TIFF file (*.tif)");
  if (!pixelShift) f << QStringLiteral("Raw file (*.raw)");
  return f;
}

void CSaverUi::Message(const std::string& text, const std::string& caption) {
  kp::ui::MessageBox(m_parent ? m_parent : m_owner, QString::fromStdString(text), QString::fromStdString(caption));
}

bool CSaverUi::AskSavePath(const std::string& initialPath, bool sixteenBit, bool pixelShift, std::string* path) {
  const QStringList filters = SaveFilters(sixteenBit, pixelShift);
  const QString last = QString::fromStdString(initialPath);
  const QString ext = last.right(3).toLower();
  // The last path's type and name, in a folder the user can write ("*.bmp" alone: an empty name).
  const QString initial = StartPath(last, QStandardPaths::PicturesLocation);
  // Index 0 stands when nothing matches: a last path ending in "bmp" with 16-bit output preselects
  // TIFF.
  int selected = 0;
  for (int i = 0; i < filters.size(); ++i)
    if (filters[i].endsWith(QStringLiteral("*.") + ext + QLatin1Char(')'))) selected = i;
  QWidget* parent = m_parent ? m_parent : m_owner;
  QString chosen;
  if (m_chooser) {
    chosen = m_chooser(parent, initial, filters, selected);
  } else {
    // The dialog updates filter to the type the user picked. Four characters from size - 5 of "Raw
    // file (*.raw)" give ".raw".
    QString filter = filters.value(selected);
    chosen = QFileDialog::getSaveFileName(parent, QString(), initial, filters.join(QStringLiteral(";;")), &filter);
    // The chosen type's extension goes on a name typed without one.
    const QString want = filter.mid(filter.size() - 5, 4);
    if (!chosen.isEmpty() && GetFileType(chosen.toStdString()) == kFileUnknown) chosen += want;
  }
  if (chosen.isEmpty()) return false;
  *path = chosen.toStdString();
  return true;
}

}  // namespace kp::capture
