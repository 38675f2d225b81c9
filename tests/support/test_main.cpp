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
}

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
  std::filesystem::create_directories(g_root / "home");
  std::filesystem::create_directories(g_root / "config");
  std::filesystem::create_directories(g_root / "data");
  setenv("HOME", (g_root / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (g_root / "data").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);

#ifdef KP_TEST_WITH_QT
  QApplication app(argc, argv);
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
