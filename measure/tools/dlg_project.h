#pragma once
// The "Project" dialog (dialog 257): which tags show and what they say, the
// date and time forms, the file-name form, the logo bitmap and the switches
// for all tags. It edits a copy of the settings; `values` holds the result
// after OK.
//
// "Open Bitmap File": a chosen BMP replaces the logo when it loads; one that
// cannot be read is reported and leaves the logo as it was; cancelling the
// file dialog keeps the logo too.
#include <QDialog>
#include <QString>

#include <functional>

#include "platform/ui/dialog.h"
#include "workspace/model/settings.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;

namespace kp {

class CProject : public ui::CDialog {
 public:
  CProject(QWidget* parent, const ProjectSettings& settings);
  void accept() override;
  // The button's work: asks for a file and loads it.
  void OpenBitmapFile();
  // Loads the logo at path; false (after saying so) when it cannot be read.
  bool LoadLogo(const QString& path);
  // The file dialog (tests replace it): the chosen path, empty when cancelled.
  static std::function<QString(QWidget* parent, const QString& start)>& FileDialog();
  // The logo preview, drawn upright and centred; empty without a logo.
  QImage LogoImage() const;

  ProjectSettings values;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QCheckBox* Check(int id, const char* text, int value);
  QLabel* m_frame;
  QLineEdit *m_project, *m_title, *m_user;
  QButtonGroup *m_date, *m_time;
};

}  // namespace kp
