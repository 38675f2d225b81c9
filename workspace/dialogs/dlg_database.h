#pragma once
// The two dialogs of the image database.
//
// CDlgAddImageToDB (dialog 163, "Database"): caption, date, author and description of a record
// about to be stored. It edits the texts it is given: on opening the edit boxes show them (the
// date picker starts at the current date and time); on "Add" they take the boxes' texts and the
// date becomes the picker's value as "yyyy-MM-dd HH:mm:ss". There is no Cancel button; Escape and
// the close box cancel and leave the texts alone. No entry is checked here; the caller cleans
// the caption.
//
// CDlgChooseDB (dialog 223, "Settings for Database"): the default database with its default image
// folder, or another database file with a folder of the user's choice. It edits the paths it is
// given: on OK the use-default flag becomes the state of "Use local default" and, when that is
// off, the database path and image folder become the typed texts (the folder with one trailing
// '/'). Cancel changes nothing.
#include <QString>

#include "platform/ui/dialog.h"

class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kp {

struct AppDataPaths;

// The texts of the record being stored.
struct DbRecordTexts {
  QString caption, date, author, description;
};

class CDlgAddImageToDB : public kp::ui::CDialog {
 public:
  explicit CDlgAddImageToDB(DbRecordTexts& texts, QWidget* parent = nullptr);
  void accept() override;

  QLineEdit* CaptionEdit() const { return m_caption; }
  QLineEdit* AuthorEdit() const { return m_author; }
  QLineEdit* DescriptionEdit() const { return m_description; }
  QDateTimeEdit* DatePicker() const { return m_date; }

 protected:
  void OnInitDialog() override;

 private:
  DbRecordTexts& m_texts;
  QLineEdit *m_caption, *m_author, *m_description;
  QDateTimeEdit* m_date;
};

class CDlgChooseDB : public kp::ui::CDialog {
 public:
  explicit CDlgChooseDB(AppDataPaths& paths, QWidget* parent = nullptr);
  void accept() override;

  QRadioButton* UseDefault() const { return m_useDefault; }
  QRadioButton* UseOther() const { return m_useOther; }
  QLineEdit* NameEdit() const { return m_name; }
  QLineEdit* FolderEdit() const { return m_folder; }

 protected:
  void OnInitDialog() override;

 private:
  void UpdateControls();
  void BrowseDatabase();
  void BrowseFolder();

  AppDataPaths& m_paths;
  QRadioButton *m_useDefault, *m_useOther;
  QLineEdit *m_name, *m_folder;
  QPushButton *m_browseName, *m_browseFolder;
};

}  // namespace kp
