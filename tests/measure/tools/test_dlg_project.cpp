// The "Project" dialog: the tag switches and texts it hands back, and the
// logo file: loaded bottom row first, a failed load reported, a cancelled
// file dialog keeping the logo.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "measure/tools/dlg_project.h"
#include "platform/ui/message_box.h"

namespace kp {
namespace {

namespace fs = std::filesystem;

// Runs the project dialog without a user: a replaceable file-dialog function supplies the path,
// and the results are read from the dialog's public values. The fixture gives each test its own
// folder and puts the shared function back afterwards. The logo tests call Answer() before
// OpenBitmapFile(), since the path is asked for during that call. The last test sets controls by
// number and reads the values after accept().
class ProjectDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test processes running at the same time from sharing,
    // or deleting, each other's folder.
    dir_ = fs::temp_directory_path() / ("kp-project-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    savedDialog_ = CProject::FileDialog();
  }
  void TearDown() override {
    CProject::FileDialog() = savedDialog_;
    fs::remove_all(dir_);
  }
  // A 3 x 2 bitmap: the top row red, the bottom row blue.
  QString WriteLogo() {
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(QColor(0, 0, 255));
    for (int x = 0; x < 3; ++x) img.setPixel(x, 0, qRgb(255, 0, 0));
    const QString path = QString::fromStdString((dir_ / "logo.bmp").string());
    EXPECT_TRUE(img.save(path, "BMP"));
    return path;
  }
  void Answer(const QString& path) {
    // The path is captured by value because the function stays installed after Answer() returns
    // and its argument is gone.
    CProject::FileDialog() = [path](QWidget*, const QString&) { return path; };
  }
  fs::path dir_;
  std::function<QString(QWidget*, const QString&)> savedDialog_;
};

TEST_F(ProjectDialogTest, LogoLoadsBottomRowFirstAndACancelledFileDialogKeepsIt) {
  CProject dialog(nullptr, ProjectSettings{});
  Answer(WriteLogo());
  dialog.OpenBitmapFile();
  ASSERT_EQ(dialog.values.logo_width, 3);
  ASSERT_EQ(dialog.values.logo_height, 2);
  // 3 pixels * 2 rows * 4 bytes = 24, with no padding between rows.
  ASSERT_EQ(dialog.values.logo_pixels.size(), 24u);
  // Blue, green, red, fourth byte; the bottom (blue) row comes first.
  EXPECT_EQ(dialog.values.logo_pixels[0], 255);
  EXPECT_EQ(dialog.values.logo_pixels[2], 0);
  // One row takes 3 * 4 = 12 bytes, so byte 12 starts the top row: its blue is 0 and its red, at
  // byte 14, is 255.
  EXPECT_EQ(dialog.values.logo_pixels[12], 0);
  EXPECT_EQ(dialog.values.logo_pixels[14], 255);
  EXPECT_EQ(dialog.LogoImage().pixel(0, 0), qRgb(255, 0, 0));  // shown upright

  // A null string stands for a cancelled file dialog.
  Answer(QString());
  dialog.OpenBitmapFile();
  EXPECT_EQ(dialog.values.logo_width, 3);
  EXPECT_FALSE(dialog.values.overlay_string.empty());
}

TEST_F(ProjectDialogTest, ALogoThatCannotLoadIsReportedAndTheOldOneStays) {
  ProjectSettings start;
  start.overlay_string = "old.bmp";
  start.logo_width = start.logo_height = 1;
  // Four bytes match the 1 x 1 size, so the starting logo is consistent and any change to it shows
  // up below.
  start.logo_pixels = {1, 2, 3, 4};
  CProject dialog(nullptr, start);
  const fs::path bad = dir_ / "not-a-bitmap.bmp";
  std::ofstream(bad) << "text, not pixels";
  // Must exist before the load, so that the error message is collected in texts and can be
  // checked.
  ui::RecordingMessageBoxes boxes;
  Answer(QString::fromStdString(bad.string()));
  dialog.OpenBitmapFile();
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("not-a-bitmap.bmp")));
  EXPECT_EQ(dialog.values.overlay_string, "old.bmp");
  EXPECT_EQ(dialog.values.logo_pixels, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(ProjectDialogTest, OkHandsBackSwitchesTextsAndForms) {
  ProjectSettings start;
  CProject dialog(nullptr, start);
  static_cast<QCheckBox*>(dialog.GetDlgItem(1570))->setChecked(false);  // <TIME>
  static_cast<QCheckBox*>(dialog.GetDlgItem(1613))->setChecked(false);  // hide inactive
  static_cast<QLineEdit*>(dialog.GetDlgItem(1573))->setText(QStringLiteral("Liver series"));
  static_cast<QAbstractButton*>(dialog.GetDlgItem(1577))->setChecked(true);  // mm/dd/yyyy
  static_cast<QAbstractButton*>(dialog.GetDlgItem(1579))->setChecked(true);  // 24h
  dialog.accept();
  EXPECT_EQ(dialog.values.time_enable, 0);
  // The date switch was not touched, so it hands back its default and shows that clearing the time
  // switch leaves it alone.
  EXPECT_EQ(dialog.values.date_enable, 1);
  EXPECT_EQ(dialog.values.hide_inactive, 0);
  EXPECT_EQ(dialog.values.project_string, "Liver series");
  EXPECT_EQ(dialog.values.date_format, 1);
  EXPECT_EQ(dialog.values.time_format, 1);
}

}  // namespace
}  // namespace kp
