#pragma once
// The modeless "Auto-Saving" dialog (176): folder, file-name prefix, type, start value, digits and
// overwrite of the still saver's automatic names, and the switch that turns automatic saving on.
// Hidden, not destroyed, by OK and Cancel. User-interface thread only.
#include <QString>

#include <functional>

#include "capture/model/events.h"
#include "capture/model/image_saver.h"
#include "platform/ui/dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace kp::capture {

class CAutoSaveDlg : public kp::ui::CDialog {
 public:
  static constexpr int kIdd = 176;
  CAutoSaveDlg(QWidget* parent, CImageSaver* saver, bool sixteenBit, bool rawDisabled);

  // Refills the controls from the saver.
  void UpdateControls();
  void SetSixteenBitMode(bool sixteenBit);
  // The template the controls make: empty when the prefix or folder is empty, or the prefix would
  // leave the folder.
  std::string ComposeTemplate() const;
  void OnEnableClicked();
  // The folder chooser (tests replace it): the chosen folder, empty when cancelled.
  void SetFolderChooser(std::function<QString(QWidget*, const QString&)> chooser) {
    m_chooseFolder = std::move(chooser);
  }
  void OnSetFolder();
  QString Folder() const { return m_folder; }
  void SetFolder(const QString& folder);

  QCheckBox* EnableBox() const { return m_enable; }
  QCheckBox* OverwriteBox() const { return m_overwrite; }
  QLineEdit* StartEdit() const { return m_start; }
  QLineEdit* DigitsEdit() const { return m_digits; }
  QLineEdit* PrefixEdit() const { return m_prefix; }
  QComboBox* TypeBox() const { return m_type; }

  // OK hands the composed template (also an empty one) to the console as its image file name.
  std::function<void(const std::string&)> setImageFileName;

  void accept() override;
  void reject() override;

  CEvent<int> EventAutoSaveCheckChanged;

 private:
  void FillTypes();
  CImageSaver* m_saver;
  bool m_sixteenBit;
  bool m_rawDisabled;
  int m_enableAtShow = 0;
  QString m_folder;
  QCheckBox* m_enable;
  QCheckBox* m_overwrite;
  QLineEdit* m_start;
  QLineEdit* m_digits;
  QLineEdit* m_prefix;
  QComboBox* m_type;
  QLabel* m_folderText;
  std::function<QString(QWidget*, const QString&)> m_chooseFolder;
};

}  // namespace kp::capture
