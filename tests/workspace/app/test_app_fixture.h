#pragma once
// Runs the analysis application inside the test process: a fresh profile and
// data folder, an executable folder of the test's own (help pages, language
// files), the simulated cameras the test attaches, no splash window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <thread>

#include "platform/korcamapi/korcamapi_sim.h"
#include "platform/system/profile.h"
#include "support/test_env.h"
#include "workspace/app/app.h"
#include "workspace/model/data_paths.h"
#include "workspace/doc/doc_template.h"
#include "workspace/app/main_frame.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace kptest {

namespace fs = std::filesystem;

inline constexpr char kProfileName[] = "PELLIX DADAVAV";

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    root_ = kp::test::TempRoot() / ("app-" + name);
    fs::remove_all(root_);
    exeDir_ = root_ / "bin";
    fs::create_directories(exeDir_ / "Guide" / "English");
    fs::create_directories(exeDir_ / "Language");
    WriteFile(exeDir_ / "Guide" / "English" / "Welcome.htm", "<p>Welcome</p>");
    WriteFile(exeDir_ / "Guide" / "English" / "CameraError.htm", "<p>Camera error</p>");
    kp::OverrideExePath((exeDir_ / "Kp9").string());
    fs::remove(kp::sys::Profile::PathFor(kProfileName));
    fs::remove_all(kp::GetDataFolder());
    // Captures of an earlier case in the same process would make the next capture ask for a name.
    fs::remove_all(kp::GetPicturesFolder());
    ASSERT_TRUE(korcam_sim::set_cameras(""));
    kp::CMainFrame::SetScreenColourDepthForTest(0);
  }

  void TearDown() override {
    Stop();
    kp::CMainFrame::SetScreenColourDepthForTest(0);
    kp::CMainFrame::SetTimeLapseTimerForTest({});
    korcam_sim::set_cameras("");
    kp::OverrideExePath("");
    fs::remove_all(root_);
  }

  // Pumps events until `done` holds; false after `ms` without it (a ceiling only a hang reaches).
  static bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  static void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // A profile value before or after a run.
  static int ProfileInt(const char* section, const char* key, int fallback = -12345) {
    return kp::sys::Profile(kProfileName).GetProfileInt(section, key, fallback);
  }
  static std::string ProfileString(const char* section, const char* key) {
    return kp::sys::Profile(kProfileName).GetProfileString(section, key, "<absent>");
  }
  static void SetProfileInt(const char* section, const char* key, int value) {
    kp::sys::Profile(kProfileName).WriteProfileInt(section, key, value);
  }

  bool Start(QStringList arguments = {QStringLiteral("Kp9")}) {
    app_ = std::make_unique<kp::CKp9App>();
    app_->SetShowSplash(false);
    return app_->InitInstance(arguments);
  }

  // Closes the main window as the user would, then shuts down.
  void Stop() {
    if (!app_) return;
    // Image windows left modified would ask to be saved.
    if (app_->DocTemplate()) {
      for (kp::CDocument* doc : app_->DocTemplate()->GetDocuments()) doc->SetModifiedFlag(false);
    }
    if (app_->MainFrame()) app_->MainFrame()->close();
    Pump();
    app_->ExitInstance(0);
    app_.reset();
    Pump();
  }

  static void Pump() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  // Runs `act` on the next modal dialog once it shows.
  static void WhenModal(std::function<void(QWidget*)> act, int tries = 200) {
    QTimer::singleShot(0, [act = std::move(act), tries]() mutable {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        act(modal);
      } else if (tries > 0) {
        WhenModal(std::move(act), tries - 1);
      }
    });
  }

  kp::CMainFrame& Frame() { return *app_->MainFrame(); }
  int WindowCount() { return static_cast<int>(Frame().MdiArea()->subWindowList().size()); }
  bool Enabled(int id) { return Frame().Router().Query(id).m_enabled; }

  fs::path root_;
  fs::path exeDir_;
  std::unique_ptr<kp::CKp9App> app_;
};

}  // namespace kptest
