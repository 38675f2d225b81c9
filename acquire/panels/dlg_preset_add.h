#pragma once
// The "Preset Name" dialog (179): asks the name of a new preset. OK closes
// only when the name, with blanks trimmed at both ends, equals no preset
// name of the list (each trimmed too); otherwise the warning "Please
// specify a unique name!" shows and the dialog stays open. `preset_name`
// keeps the text as typed; the capture panel stores it trimmed.
#include <QDialog>
#include <QString>

#include "pellcam/pellcam.h"

class QLabel;
class QLineEdit;

namespace kp::acquire {

class CDlgPresetAdd : public QDialog {
 public:
  enum : int { kName = 1093, kWarning = 1559 };

  CDlgPresetAdd(const pellcam::CPresetList& presets, QWidget* parent = nullptr);

  QString preset_name;

  QLineEdit* NameEdit() const { return m_name; }
  bool WarningShown() const;

  int exec() override;
  void accept() override;

 private:
  const pellcam::CPresetList& m_presets;
  QLineEdit* m_name;
  QLabel* m_warning;
};

}  // namespace kp::acquire
