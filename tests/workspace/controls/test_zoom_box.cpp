/*
 * Checks two controls through real Qt input: an editable zoom combo box placed on toolbars, and a
 * file dialog driven by Windows-style flags and filter strings. The combo tests type or pick a
 * value, then look at the WM_COMMAND messages recorded by the frame and at the text the button
 * reports. The file dialog tests start a modal dialog and act on it from a timer that fires inside
 * its event loop, then read the chosen paths from the dialog object. Files for these tests live in
 * folders that are emptied before use.
 */
#include "workspace/controls/zoom_box.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "support/test_env.h"
#include "workspace/controls/file_dialog.h"

namespace {

using kp::CFindComboBox;
using kp::CFindComboButton;

class ZoomBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = std::make_unique<QMainWindow>();
    frame_->resize(600, 200);
    bar_ = frame_->addToolBar("Standard");
    bar_->setObjectName("Standard");
    frame_->setCentralWidget(new QWidget);
    // Gives the window another widget that accepts focus, so focus has somewhere to go when it
    // leaves the box.
    frame_->centralWidget()->setFocusPolicy(Qt::StrongFocus);
    kp::ui::OnMessage(frame_.get(), kp::WM_COMMAND, [this](kp::ui::WPARAM w, kp::ui::LPARAM l) {
      commands_.push_back({static_cast<int>(w), l});
      return kp::ui::LRESULT{0};
    });
    button_ = new CFindComboButton(kp::ID_ZOOM_COMBO, QIcon(), kp::CBS_DROPDOWN, 70, frame_.get());
    bar_->addAction(button_);
    frame_->show();
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests can use
    // the box pointer without checking it again.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get(), 60000));
    box_ = button_->GetComboBox();
    ASSERT_NE(box_, nullptr);
  }
  void TearDown() override { frame_.reset(); }

  struct Command {
    int id;
    kp::ui::LPARAM lParam;
  };
  std::unique_ptr<QMainWindow> frame_;
  QToolBar* bar_ = nullptr;
  CFindComboButton* button_ = nullptr;
  CFindComboBox* box_ = nullptr;
  std::vector<Command> commands_;
};

TEST_F(ZoomBoxTest, TheBoxIsAnEditableComboOfTheCommand) {
  EXPECT_TRUE(box_->isEditable());
  EXPECT_EQ(box_->width(), 70);
  EXPECT_EQ(kp::ui::ControlId(box_), kp::ID_ZOOM_COMBO);
}

TEST_F(ZoomBoxTest, EnterSendsTheCommandOnce) {
  box_->setFocus();
  // Keys go to whichever widget holds the focus, since in an editable combo box that may be the
  // inner line edit and not the box.
  QTest::keyClicks(QApplication::focusWidget(), "250");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(commands_.empty());  // posted, not sent
  QApplication::processEvents();
  ASSERT_EQ(commands_.size(), 1u);
  EXPECT_EQ(commands_[0].id, kp::ID_ZOOM_COMBO);
  // A command from the keyboard carries the box pointer here; one from picking a list item carries
  // 0. A handler can tell the two apart by this value.
  EXPECT_EQ(commands_[0].lParam, reinterpret_cast<kp::ui::LPARAM>(box_));
  // The handler reads the typed text; the box does not add it to its list.
  EXPECT_EQ(button_->GetText(), "250");
  // An editable QComboBox by default inserts typed text into its list on Return, so this has to be
  // switched off for the count to stay 0.
  EXPECT_EQ(box_->count(), 0);

  // The keypad key counts as well, and sending the same text a second time is still reported.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
  QApplication::processEvents();
  EXPECT_EQ(commands_.size(), 2u);
}

TEST_F(ZoomBoxTest, EscapeLeavesTheBoxWithoutSending) {
  box_->setFocus();
  QTest::keyClicks(QApplication::focusWidget(), "75");
  // Shows that the box had the focus before Escape; without this the checks below could pass for
  // the wrong reason.
  ASSERT_TRUE(box_->hasFocus() || box_->isAncestorOf(QApplication::focusWidget()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(commands_.empty());
  EXPECT_FALSE(box_->hasFocus());
  EXPECT_FALSE(box_->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(ZoomBoxTest, PickingAnItemFromTheListSendsTheCommand) {
  for (const char* item : {"25", "50", "100", "50"}) button_->AddItem(item);
  EXPECT_EQ(box_->count(), 3);  // no duplicates
  // Makes 100 the current text, so that picking row 1, which is 50, is a real change.
  button_->SetText("100");
  box_->showPopup();
  QAbstractItemView* list = box_->view();
  ASSERT_TRUE(list->isVisible());
  list->setCurrentIndex(list->model()->index(1, 0));
  QTest::keyClick(list, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(commands_.size(), 1u);
  EXPECT_EQ(commands_[0].id, kp::ID_ZOOM_COMBO);
  EXPECT_EQ(commands_[0].lParam, 0);
  EXPECT_EQ(button_->GetText(), "50");
}

// A button on two toolbars has two boxes, and both list and text go to each of them. Setting 37,
// which is not in the list, changes the text without adding an item, so the count stays 1.
TEST_F(ZoomBoxTest, EveryToolbarShowsTheSameText) {
  QToolBar* other = frame_->addToolBar("Other");
  other->addAction(button_);
  ASSERT_EQ(button_->Boxes().size(), 2);
  button_->AddItem("200");
  button_->SetText("37");
  for (CFindComboBox* b : button_->Boxes()) {
    EXPECT_EQ(b->currentText(), "37");
    EXPECT_EQ(b->count(), 1);
  }
}

// ------------------------------------------------------------ file dialog

namespace fs = std::filesystem;

// Runs `drive` on the file dialog once DoModal has shown it.
int RunDialog(kp::CFileDialogEx& dialog, std::function<void(QFileDialog*)> drive) {
  // DoModal blocks, so the work is queued first: a timer of 0 ms fires once the dialog's own event
  // loop runs. The callback has to accept or reject the dialog, or DoModal does not return.
  QTimer::singleShot(0, [&] {
    QFileDialog* d = dialog.Dialog();
    if (!d) return;
    drive(d);
  });
  return dialog.DoModal();
}

// Removes what an earlier run left behind, so tests start from an empty folder. Give each test its
// own name, or one would delete the files of another.
fs::path Folder(const std::string& name) {
  const fs::path p = kp::test::TempRoot() / "dialog" / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// Fields alternate between text and patterns, split at the bar, with semicolons between patterns;
// the double bar ends the list. A text without patterns is dropped, so "Broken|" gives no entry,
// as does an empty string.
TEST(FileFilter, WindowsFilterStringsSplitIntoEntries) {
  const struct {
    const char* filter;
    std::vector<kp::FileFilter> expected;
  } cases[] = {
      {"Windows Bitmap (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg;*.jpeg|TIFF (*.tif)|*.tif||",
       {{"Windows Bitmap (*.bmp)", {"*.bmp"}}, {"JPEG (*.jpg)", {"*.jpg", "*.jpeg"}}, {"TIFF (*.tif)", {"*.tif"}}}},
      {"PELLIX DADAVAV|*.kpf;*.bmp;*.jpg;*.tif;*.png||",
       {{"PELLIX DADAVAV", {"*.kpf", "*.bmp", "*.jpg", "*.tif", "*.png"}}}},
      {"MDB Files (*.mdb)|*.mdb|All Files (*.*)|*.*||",
       {{"MDB Files (*.mdb)", {"*.mdb"}}, {"All Files (*.*)", {"*.*"}}}},
      {"", {}},
      {"Broken|", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    const auto got = kp::ParseFileFilter(c.filter);
    // Must be fatal, because the loop indexes both lists by the same counter.
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.expected[i].text);
      EXPECT_EQ(got[i].patterns, c.expected[i].patterns);
    }
  }
}

TEST(FileDialog, ALongMultipleSelectionEndsWithOk) {
  const fs::path folder = Folder("multi");
  QStringList names;
  // 220 names of about 175 characters: longer than a line edit holds by default.
  for (int i = 0; i < 220; ++i) {
    // A name has 6 + 3 + 1 + 155 + 4 = 169 characters, 171 with quotes. With the spaces between
    // them, 220 names make 37839 characters, above the 32767 a QLineEdit accepts unless told
    // otherwise.
    const QString name = QString("field_%1_%2.bmp").arg(i, 3, 10, QChar('0')).arg(QString(155, QChar(0x78)));
    QFile f(QString::fromStdString((folder / name.toStdString()).string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    names.push_back(name);
  }
  kp::CFileDialogEx dialog(true, QString(), QString(),
                           kp::OFN_ALLOWMULTISELECT | kp::OFN_FILEMUSTEXIST | kp::OFN_PATHMUSTEXIST,
                           "Windows Bitmap (*.bmp)|*.bmp||");
  dialog.m_ofn.lpstrInitialDir = QString::fromStdString(folder.string());
  const int result = RunDialog(dialog, [&](QFileDialog* d) {
    QStringList quoted;
    for (const QString& n : names) quoted.push_back('"' + n + '"');
    // This is the object name QFileDialog gives its own name field, so the lookup needs Qt's
    // dialog and not the platform's native one.
    d->findChild<QLineEdit*>("fileNameEdit")->setText(quoted.join(' '));
    // QFileDialog declares accept as protected; calling it through the base class is allowed and
    // still runs the override.
    static_cast<QDialog*>(d)->accept();
  });
  ASSERT_EQ(result, kp::ui::IDOK);
  ASSERT_EQ(dialog.GetPathNames().size(), names.size());
  intptr_t pos = dialog.GetStartPosition();
  int n = 0;
  // GetNextPathName returns the current path and moves the position on; after the last path the
  // position is 0, which ends the loop.
  while (pos) {
    const QString path = dialog.GetNextPathName(pos);
    EXPECT_EQ(QFileInfo(path).fileName(), names[n]);
    EXPECT_TRUE(QFileInfo(path).isAbsolute());
    ++n;
  }
  EXPECT_EQ(n, names.size());
}

TEST(FileDialog, SavingAppendsTheDefaultExtensionAndReportsTheChosenType) {
  const fs::path folder = Folder("save");
  const QString filter =
      "PELLIX DADAVAV (*.kpf)|*.kpf|Windows Bitmap (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg|TIFF (*.tif)|*.tif||";
  kp::CFileDialogEx dialog(false, "tif", "Image", kp::OFN_OVERWRITEPROMPT, filter);
  // The filter index counts from 1, so 4 selects the TIFF entry.
  dialog.m_ofn.nFilterIndex = 4;
  dialog.m_ofn.lpstrInitialDir = QString::fromStdString(folder.string());
  QStringList shown;
  QString preselected;
  const int result = RunDialog(dialog, [&](QFileDialog* d) {
    auto* types = d->findChild<QComboBox*>("fileTypeCombo");
    for (int i = 0; types && i < types->count(); ++i) shown.push_back(types->itemText(i));
    preselected = types ? types->currentText() : QString();
    // Typed without an extension, so the default one has to be added: result becomes result.tif,
    // and the extension is reported without its dot.
    d->findChild<QLineEdit*>("fileNameEdit")->setText("result");
    static_cast<QDialog*>(d)->accept();
  });
  ASSERT_EQ(result, kp::ui::IDOK);
  EXPECT_EQ(shown, (QStringList{"PELLIX DADAVAV (*.kpf)", "Windows Bitmap (*.bmp)", "JPEG (*.jpg)", "TIFF (*.tif)"}));
  EXPECT_EQ(preselected, "TIFF (*.tif)");
  EXPECT_EQ(dialog.GetFileName(), "result.tif");
  EXPECT_EQ(dialog.GetFileExt(), "tif");
  EXPECT_EQ(dialog.GetFileTitle(), "result");
  EXPECT_EQ(QFileInfo(dialog.GetPathName()).absolutePath(), QString::fromStdString(folder.string()));
  EXPECT_EQ(dialog.m_ofn.nFilterIndex, 4);
}

// The suggested name old gains the default extension and so meets the existing old.bmp. With the
// prompt flag one question appears and its answer decides; without the flag the file is accepted
// unasked.
TEST(FileDialog, SavingOverAFileAsksFirst) {
  const fs::path folder = Folder("overwrite");
  std::ofstream(folder / "old.bmp") << "x";
  const struct {
    uint32_t flags;
    std::deque<int> answers;
    int boxes;
    int result;
  } cases[] = {
      {kp::OFN_OVERWRITEPROMPT, {kp::ui::IDYES}, 1, kp::ui::IDOK},
      {kp::OFN_OVERWRITEPROMPT, {kp::ui::IDNO}, 1, kp::ui::IDCANCEL},  // stays open; then cancelled
      {0, {}, 0, kp::ui::IDOK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    kp::ui::RecordingMessageBoxes boxes;
    boxes.answers = c.answers;
    kp::CFileDialogEx dialog(false, "bmp", "old", c.flags, "Windows Bitmap (*.bmp)|*.bmp||");
    dialog.m_ofn.lpstrInitialDir = QString::fromStdString(folder.string());
    const int result = RunDialog(dialog, [&](QFileDialog* d) {
      static_cast<QDialog*>(d)->accept();
      // After a No the dialog is still open, so it has to be rejected here or DoModal would keep
      // waiting. The other cases have closed it by now.
      if (d->isVisible()) d->reject();
    });
    EXPECT_EQ(result, c.result);
    ASSERT_EQ(boxes.texts.size(), c.boxes);
    if (c.boxes) {
      EXPECT_TRUE(boxes.texts[0].contains("old.bmp"));
      EXPECT_EQ(boxes.types[0], kp::ui::MB_YESNO | kp::ui::MB_ICONWARNING);
    }
    if (result == kp::ui::IDOK) {
      EXPECT_EQ(dialog.GetFileName(), "old.bmp");
    }
  }
}

TEST(FileDialog, CancelReturnsCancelAndNoPath) {
  kp::CFileDialogEx dialog(true, "bmp", QString(), kp::OFN_FILEMUSTEXIST, "Windows Bitmap (*.bmp)|*.bmp||");
  const int result = RunDialog(dialog, [](QFileDialog* d) { d->reject(); });
  EXPECT_EQ(result, kp::ui::IDCANCEL);
  EXPECT_TRUE(dialog.GetPathName().isEmpty());
  // A start position of 0 means there is no path, so a loop over the selection does not run.
  EXPECT_EQ(dialog.GetStartPosition(), 0);
}

}  // namespace
