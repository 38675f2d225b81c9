#pragma once
// The camera panels under test: a simulated camera opened by the camera
// library (with the SDK spy between them), and a workspace host of the
// test's own that lends the camera and records what the panels ask of the
// application.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "acquire/panels/camera_panels.h"
#include "pellcam/test_camera_support.h"
#include "platform/ui/dialog.h"
#include "workspace/doc/workspace_host.h"

namespace paneltest {

// Runs `act` on the next modal dialog once it shows.
inline void WhenModal(std::function<void(QWidget*)> act, int tries = 200) {
  QTimer::singleShot(0, [act = std::move(act), tries]() mutable {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      act(modal);
    } else if (tries > 0) {
      WhenModal(std::move(act), tries - 1);
    }
  });
}

class RecordingHost : public kp::CWorkspaceHost {
 public:
  pellcam::CPellixVision* Camera() const override { return camera; }
  pellcam::CLiveLut& LiveLut() override { return lut; }
  pellcam::CHistogram& Histogram(int) override { return histogram; }
  kp::CKp9Settings& Settings() override { return settings; }
  kp::CalibrationBlock& Calibration() override { return calibration; }
  std::recursive_mutex* DocumentLock() const override { return nullptr; }
  void SetNewWindowSize(QSize size) override { newWindowSize = size; }
  kp::CMultiDocTemplate* DocTemplate() const override { return nullptr; }
  kp::CDocument* OpenImageAsDocument(std::unique_ptr<kp::CImageHistory>, const QString&) override { return nullptr; }
  kp::CFrameHost* FrameHost() const override { return nullptr; }

  bool LiveWindowOpen() const override { return liveOpen; }
  void SetLiveWindowOpen(bool open) override {
    liveOpen = open;
    liveRequests.push_back(open);
  }
  void CaptureStill(CaptureBy by = CaptureBy::kUser) override {
    ++captures;
    lastCaptureBy = by;
  }
  bool StillCaptureRunning() const override { return captureRunning && captureRunning(); }
  void SetCaptureNamer(CaptureNamer n) override { namer = std::move(n); }
  kp::CCameraPanelsSink* CameraPanels() const override { return panels; }
  void SetCameraPanels(kp::CCameraPanelsSink* p) override { panels = p; }

  pellcam::CPellixVision* camera = nullptr;
  pellcam::CLiveLut lut;
  pellcam::CHistogram histogram;
  kp::CKp9Settings settings;
  kp::CalibrationBlock calibration;
  QSize newWindowSize;
  bool liveOpen = false;
  std::vector<bool> liveRequests;
  int captures = 0;
  CaptureBy lastCaptureBy = CaptureBy::kUser;
  std::function<bool()> captureRunning;
  CaptureNamer namer;
  kp::CCameraPanelsSink* panels = nullptr;
};

class PanelTest : public camtest::CameraTest {
 protected:
  // Attaches `cameras`, opens the first and makes the panel set over it.
  void OpenPanels(const std::string& cameras = "colour1m:noise=0:stage=0",
                  std::unique_ptr<kp::acquire::ITickTimer> timer = nullptr) {
    Attach(cameras);
    cam = Open();
    ASSERT_NE(cam->camera, nullptr);
    host.camera = cam.get();
    MakePanels(std::move(timer));
  }
  void MakePanels(std::unique_ptr<kp::acquire::ITickTimer> timer = nullptr) {
    panels = std::make_unique<kp::acquire::CCameraPanels>(host, services, std::move(timer));
    panels->OnInitDialogs();
  }
  void TearDown() override {
    panels.reset();
    camtest::CameraTest::TearDown();
  }

  template <typename T = QWidget>
  static T* Control(QWidget* panel, int id) {
    T* control = qobject_cast<T*>(kp::ui::FindControl(panel, id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
  }
  // Types into an edit and leaves it, as the user does.
  static void Type(QWidget* panel, int id, const QString& text) {
    QLineEdit* edit = Control<QLineEdit>(panel, id);
    edit->setText(text);
    emit edit->editingFinished();
  }
  static QString Text(QWidget* panel, int id) { return Control<QLineEdit>(panel, id)->text(); }
  static void Slide(QWidget* panel, int id, int position) { Control<QSlider>(panel, id)->setValue(position); }

  // Property writes the library made since the spy was last cleared.
  static std::vector<camtest::PropertyWrite> Writes() {
    return camtest::PropertyWrites(camtest::SdkSpy::Get().Calls());
  }
  // The value of the last write of property `id`, or NaN when none was made.
  static float LastWrite(int32_t id) {
    float v = std::numeric_limits<float>::quiet_NaN();
    for (const auto& w : Writes())
      if (w.id == id) v = w.value;
    return v;
  }

  RecordingHost host;
  kp::acquire::PanelServices services;
  std::unique_ptr<kp::acquire::CCameraPanels> panels;
};

}  // namespace paneltest
