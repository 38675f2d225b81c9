#pragma once
// Shared set-up of the capture console tests: a fresh current-settings record, the edition texts,
// simulated cameras chosen per test, and recorded message boxes.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "capture/main/current_settings.h"
#include "capture/main/edition_strings.h"
#include "platform/korcamapi/korcamapi_sim.h"
#include "platform/ui/message_box.h"

namespace kp::capture::test {

// Processes events until pred holds; false when it still fails after limitMs.
inline bool WaitFor(const std::function<bool()>& pred, int limitMs = 15000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCurrentSettings();
    EditionStrings().Init(0);
    korcam_sim::fail_camera_count(0);
  }
  void TearDown() override {
    CurrentSettingsRecord& s = CurrentSettings();
    if (s.camera) korcam_close(s.camera);
    ResetCurrentSettings();
    korcam_sim::fail_camera_count(0);
    korcam_sim::set_cameras("");
  }
  static void Attach(const std::string& list) {
    std::string error;
    ASSERT_TRUE(korcam_sim::set_cameras(list, &error)) << error;
  }
  // Opens the camera at enumeration position 1 into the current settings, as start-up does.
  static KORCAM_HANDLE OpenIntoSettings(int32_t position = 1) {
    CurrentSettingsRecord& s = CurrentSettings();
    s.camera = korcam_open(position);
    s.cameraPresent = s.camera ? 1 : 0;
    korcam_camera_id(s.camera, &s.cameraModelId);
    return s.camera;
  }

  kp::ui::RecordingMessageBoxes boxes;
};

}  // namespace kp::capture::test
