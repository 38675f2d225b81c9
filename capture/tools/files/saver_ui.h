#pragma once
// The still saver's messages and Save As question as the console shows them: message boxes on the
// owner window and a save dialog whose filter follows the 16-bit and pixel-shift rules, with the file
// type preselected from the last path. Tests replace the chooser.
#include <QString>
#include <QStringList>

#include <functional>

#include "capture/model/image_saver.h"

class QWidget;

namespace kp::capture {

// The save dialog's filter: bmp and jpg without 16-bit output, always tif, raw unless a pixel-shift
// still.
QStringList SaveFilters(bool sixteenBit, bool pixelShift);

class CSaverUi : public ISaverUi {
 public:
  explicit CSaverUi(QWidget* owner) : m_owner(owner) {}
  void Message(const std::string& text, const std::string& caption) override;
  bool AskSavePath(const std::string& initialPath, bool sixteenBit, bool pixelShift, std::string* path) override;

  // Parent of the next question (the window whose menu was used); null: the owner.
  void SetParent(QWidget* parent) { m_parent = parent; }
  // (parent, initial path, filters, preselected filter index) -> chosen path, empty when cancelled.
  using Chooser = std::function<QString(QWidget*, const QString&, const QStringList&, int)>;
  void SetChooser(Chooser chooser) { m_chooser = std::move(chooser); }

 private:
  QWidget* m_owner;
  QWidget* m_parent = nullptr;
  Chooser m_chooser;
};

}  // namespace kp::capture
