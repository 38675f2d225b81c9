#pragma once
// Shared set-up of the console's model tests: a fresh current-settings record and settings model
// (both live once per process) and simulated cameras chosen per test. No Qt.
#include <gtest/gtest.h>

#include <string>

#include "capture/model/current_settings.h"
#include "capture/model/settings_application.h"
#include "platform/korcamapi/korcamapi_sim.h"

namespace kp::capture::test {

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCurrentSettings();
    SettingsModel() = CCameraSettings{};
    korcam_sim::fail_camera_count(0);
  }
  void TearDown() override {
    CurrentSettingsRecord& s = CurrentSettings();
    if (s.camera) korcam_close(s.camera);
    ResetCurrentSettings();
    SettingsModel() = CCameraSettings{};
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
};

}  // namespace kp::capture::test
