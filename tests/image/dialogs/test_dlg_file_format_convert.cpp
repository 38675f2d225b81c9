/*
 * Runs the batch conversion dialog on real files in a scratch directory. A test sets a file
 * chooser, calls SelectFiles to load the list, starts the run and waits in WaitIdle until the
 * worker is done and the buttons are back. The annotation painter, called on the worker, is the
 * hook for aborting, failing or stalling a run at a chosen file. Results are read from the status
 * text, the button states and the files on disk.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <atomic>
#include <filesystem>
#include <thread>
#include <fstream>

#include "image/dialogs/dlg_file_format_convert.h"
#include "image/planar_image.h"
#include "platform/system/archive.h"

namespace kp {
namespace {

namespace fs = std::filesystem;

class ConvertDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name make the path unique, so tests running in parallel do not delete
    // each other's files.
    dir = fs::temp_directory_path() / ("kp_convert_dialog_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Writes a 32 x 16 three-channel image and returns its path. The archive is closed before the
  // path is handed out, so the dialog finds the document complete.
  QString Document(const char* name) {
    CPlanarImage img;
    img.Create(32, 16, 3);
    std::memset(img.GetData(), 90, img.GetPlaneSize() * 3);
    CArchive ar(dir / name, CArchive::store);
    img.Serialize(ar);
    ar.Close();
    return QString::fromStdString((dir / name).string());
  }
  // qWaitFor keeps handling events while it polls, so updates queued for this thread can arrive.
  // Both conditions are needed: the run has ended and the dialog accepts a new selection. Returns
  // false after 60 seconds.
  bool WaitIdle(CDlgFileFormatConvert& d) {
    return QTest::qWaitFor([&] { return !d.IsConverting() && d.Button(CDlgFileFormatConvert::kSelect)->isEnabled(); },
                           60000);
  }
  fs::path dir;
};

TEST_F(ConvertDialog, NoFilesChosenLeavesConvertDisabled) {
  CDlgFileFormatConvert d;
  d.SetFileChooser([] { return QStringList(); });
  d.SelectFiles();
  QCoreApplication::processEvents();
  EXPECT_FALSE(d.Button(CDlgFileFormatConvert::kConvert)->isEnabled());
  EXPECT_EQ(d.StatusText(), "Converting 0 of 0 ...");
}

TEST_F(ConvertDialog, ConvertsEveryFileAndNamesTheOnesItCouldNot) {
  CDlgFileFormatConvert d;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the dialog reads it.
  std::ofstream(dir / "bad.kpf") << "junk";
  const QStringList files = {Document("a.kpf"), QString::fromStdString((dir / "bad.kpf").string()), Document("c.kpf")};
  d.SetFileChooser([&] { return files; });
  // Selects TIFF output; the tests that leave the format alone expect .bmp files.
  qobject_cast<QAbstractButton*>(kp::ui::FindControl(&d, CDlgFileFormatConvert::kTif))->click();
  d.SelectFiles();
  EXPECT_TRUE(d.Button(CDlgFileFormatConvert::kConvert)->isEnabled());
  QTest::mouseClick(d.Button(CDlgFileFormatConvert::kConvert), Qt::LeftButton);
  EXPECT_FALSE(d.Button(CDlgFileFormatConvert::kCancel)->isEnabled());
  EXPECT_TRUE(d.Button(CDlgFileFormatConvert::kAbort)->isEnabled());
  ASSERT_TRUE(WaitIdle(d));
  EXPECT_TRUE(fs::exists(dir / "a.tif"));
  EXPECT_TRUE(fs::exists(dir / "c.tif"));
  EXPECT_TRUE(d.StatusText().startsWith("Done! 1 of 3 files could not be converted:")) << d.StatusText().toStdString();
  EXPECT_TRUE(d.StatusText().contains("bad.kpf (not read)"));
  EXPECT_FALSE(d.Button(CDlgFileFormatConvert::kConvert)->isEnabled()) << "the list is empty after a run";
  EXPECT_TRUE(d.Button(CDlgFileFormatConvert::kCancel)->isEnabled());
}

TEST_F(ConvertDialog, AbortDuringTheThirdOfFiveFinishesThatFileAndStops) {
  CDlgFileFormatConvert d;
  QStringList files;
  for (const char* n : {"1.kpf", "2.kpf", "3.kpf", "4.kpf", "5.kpf"}) files << Document(n);
  d.SetFileChooser([&] { return files; });
  int drawn = 0;
  // The painter runs on the worker for each file: the user aborts while the
  // third is being converted.
  d.SetAnnotationPainter([&](CArchive&, std::uint8_t*, int, int) {
    // The abort arrives inside file 3, which is still written; the worker then stops before file
    // 4.
    if (++drawn == 3) d.Abort();
    return true;
  });
  d.SelectFiles();
  d.StartConversion();
  ASSERT_TRUE(WaitIdle(d));
  EXPECT_EQ(d.StatusText(), "Aborted!");
  for (const char* n : {"1.bmp", "2.bmp", "3.bmp"}) EXPECT_TRUE(fs::exists(dir / n)) << n;
  for (const char* n : {"4.bmp", "5.bmp"}) EXPECT_FALSE(fs::exists(dir / n)) << n;
}

TEST_F(ConvertDialog, UnreadableListsLeaveAnnotationsOutForTheRestOfTheRun) {
  CDlgFileFormatConvert d;
  QStringList files;
  for (const char* n : {"1.kpf", "2.kpf", "3.kpf", "4.kpf"}) files << Document(n);
  d.SetFileChooser([&] { return files; });
  // Atomic because the painter counts on the worker while the test reads the total here.
  std::atomic<int> calls{0};
  // Call 2 returns false, so the first run stops at 2 calls. The second run draws all four files,
  // calls 3 to 6, which gives the total of 6 below.
  d.SetAnnotationPainter([&](CArchive&, std::uint8_t*, int, int) { return ++calls != 2; });
  d.SelectFiles();
  QTest::mouseClick(d.Button(CDlgFileFormatConvert::kConvert), Qt::LeftButton);
  ASSERT_TRUE(WaitIdle(d));
  EXPECT_EQ(calls, 2) << "files 3 and 4 are converted without annotations";
  for (const char* n : {"1.bmp", "2.bmp", "3.bmp", "4.bmp"}) EXPECT_TRUE(fs::exists(dir / n)) << n;
  // The check box kept its state: the next run draws them again.
  EXPECT_TRUE(qobject_cast<QAbstractButton*>(kp::ui::FindControl(&d, CDlgFileFormatConvert::kAnnotations))->isChecked());
  // A finished run empties the list, so the files must be chosen again.
  d.SelectFiles();
  QTest::mouseClick(d.Button(CDlgFileFormatConvert::kConvert), Qt::LeftButton);
  ASSERT_TRUE(WaitIdle(d));
  EXPECT_EQ(calls, 6);
}

TEST_F(ConvertDialog, CannotCloseWhileConverting) {
  CDlgFileFormatConvert d;
  QStringList files;
  for (int i = 0; i < 3; ++i) files << Document(("f" + std::to_string(i) + ".kpf").c_str());
  d.SetFileChooser([&] { return files; });
  // Holds the worker inside the painter, so reject() is certain to meet a conversion in progress,
  // however fast the machine is.
  std::atomic<bool> release{false};
  d.SetAnnotationPainter([&](CArchive&, std::uint8_t*, int, int) {
    while (!release) std::this_thread::yield();
    return true;
  });
  d.show();
  d.SelectFiles();
  d.StartConversion();
  d.reject();
  EXPECT_TRUE(d.isVisible());
  // Must come before WaitIdle: until it is set the worker spins in the painter and the wait would
  // time out.
  release = true;
  ASSERT_TRUE(WaitIdle(d));
  d.reject();
  EXPECT_FALSE(d.isVisible());
}

}  // namespace
}  // namespace kp
