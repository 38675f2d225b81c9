// Every test process gets its own HOME and XDG folders so that no test touches
// the real user's settings and tests can run in parallel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_env.h"

#ifdef KP_TEST_OPENCV_SERIAL
#include <opencv2/core/utility.hpp>
#endif

#ifdef KP_TEST_WITH_QT
#include <QApplication>
#include <QCursor>

#include "platform/ui/message_box.h"

namespace {
// A box no test asked for would wait for a click that never comes: fail instead.
class UnexpectedMessageBoxes : public kp::ui::MessageBoxService {
 public:
  int Show(QWidget*, const QString& text, const QString&, unsigned) override {
    ADD_FAILURE() << "unexpected message box: " << text.toStdString();
    return kp::ui::IDCANCEL;
  }
};
}  // namespace
#elif defined(KP_TEST_WITH_QT_GUI)
#include <QGuiApplication>
#elif defined(KP_TEST_WITH_QT_CORE)
#include <QCoreApplication>
#endif

namespace {
std::filesystem::path g_root;

// An empty scratch folder with HOME, XDG_CONFIG_HOME and XDG_DATA_HOME inside.
bool MakeFolders() {
  for (const char* sub : {"home", "config", "data"}) {
    std::error_code ec;
    std::filesystem::create_directories(g_root / sub, ec);
    if (ec) return false;
  }
  return true;
}

#ifdef KP_TEST_FRESH_FOLDERS
// CTest runs every case of this program in a process of its own; run as one process, each case
// still starts from empty folders, so what an earlier case (or the program at its exit) wrote there
// cannot change it.
class FreshFolders : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(g_root, ec))
      std::filesystem::remove_all(entry.path(), ec);
    if (!MakeFolders()) ADD_FAILURE() << "cannot renew the scratch folders in " << g_root;
  }
};

#ifdef KP_TEST_WITH_QT
// The mouse pointer, too, goes back where the process found it: one left over a spot where a later
// case opens a menu would show that item's status tip instead of the case's own message.
class FreshCursor : public ::testing::EmptyTestEventListener {
 public:
  FreshCursor() : m_start(QCursor::pos()) {}
  void OnTestStart(const ::testing::TestInfo&) override { QCursor::setPos(m_start); }

 private:
  QPoint m_start;
};
#endif
#endif
}  // namespace

namespace kp::test {
const std::filesystem::path& TempRoot() { return g_root; }
int Rounds(int rounds) {
  const char* given = std::getenv("KP_TEST_ROUNDS");
  const int n = given ? std::atoi(given) : 0;
  return n > 0 ? n : rounds;
}
}  // namespace kp::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
#ifdef KP_TEST_OPENCV_SERIAL
  // ThreadSanitizer cannot see how OpenCV's thread pool (TBB, uninstrumented) hands a loop body
  // to its workers and back, and OPENCV_FOR_THREADS_NUM does not size that pool: with one thread
  // parallel_for_ runs every loop on the calling thread, between the threads the sanitizer checks.
  cv::setNumThreads(1);
#endif

  std::string tmpl = (std::filesystem::temp_directory_path() / "kp-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 2;
  g_root = tmpl;
  if (!MakeFolders()) return 2;
  setenv("HOME", (g_root / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (g_root / "data").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
#ifdef KP_TEST_FRESH_FOLDERS
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshFolders);
#endif

#ifdef KP_TEST_WITH_QT
  QApplication app(argc, argv);
#ifdef KP_TEST_FRESH_FOLDERS
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshCursor);
#endif
  UnexpectedMessageBoxes unexpected;
  kp::ui::SetFallbackMessageBoxService(&unexpected);
  int rc = RUN_ALL_TESTS();
  kp::ui::SetFallbackMessageBoxService(nullptr);
#elif defined(KP_TEST_WITH_QT_GUI)
  QGuiApplication app(argc, argv);
  int rc = RUN_ALL_TESTS();
#elif defined(KP_TEST_WITH_QT_CORE)
  QCoreApplication app(argc, argv);
  int rc = RUN_ALL_TESTS();
#else
  int rc = RUN_ALL_TESTS();
#endif
  std::error_code ec;
  std::filesystem::remove_all(g_root, ec);
  return rc;
}
