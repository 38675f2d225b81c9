// Counting, choosing and opening the camera at start-up.
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QTimer>

#include "capture/main/app.h"
#include "capture/main/main_dialog.h"
#include "capture/main/multiple_camera.h"
#include "capture/model/supported_cameras.h"
#include "capture/main/capture_fixture.h"

namespace kp::capture::test {
namespace {

// An ID passes when bits 7 to 4 hold 0xA, whatever the higher bits are: 0x1A5 passes like 0xA5.
// 0xA0 and 0xAF are the two ends of that range, 0x9F and 0xB0 the neighbours just outside. 138
// (0x8A), 1814 (0x716), 1015 (0x3F7) and 453 (0x1C5) fail the bit test and pass only as listed
// IDs, so 448 (0x1C0), close to 453, must be refused.
TEST(SupportedCameraIds, FilterOnBits7To4OrTheListedIds) {
  struct Case {
    int32_t id;
    bool supported;
  } cases[] = {
      {0xA5, true}, {0x1A5, true}, {0xA0, true},  {0xAF, true},  {138, true}, {1814, true}, {1015, true},
      {453, true},  {448, false},  {0xB0, false}, {0x9F, false}, {64, false}, {134, false}, {0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSupportedCameraId(c.id), c.supported) << c.id;
}

class StartUp : public CaptureTest {};

// Positions start at 1 and count supported cameras only. The mono camera is attached second, but
// the legacy one before it is skipped, so position 1 must open serial 22 and position 2 must give
// null.
TEST_F(StartUp, UnsupportedCamerasAreInvisibleAndTheSupportedOneOpensAtItsPosition) {
  Attach("colour5m_legacy:serial=11,mono1m:serial=22");
  EXPECT_EQ(CountSupportedCameras(), 1);
  KORCAM_VERSION out[2]{};
  EXPECT_EQ(EnumSupportedCameras(out, 2), 1);
  EXPECT_EQ(out[0].serial, 22u);

  KORCAM_HANDLE camera = OpenSupportedCamera(1);
  ASSERT_NE(camera, nullptr);
  KORCAM_VERSION v{};
  ASSERT_TRUE(korcam_camera_versions(camera, &v));
  EXPECT_EQ(v.serial, 22u);
  EXPECT_EQ(OpenSupportedCamera(2), nullptr);
  korcam_close(camera);
}

// Guards against a fixed-size buffer in the enumeration. Serials run from 500 to 524, so the last
// record proves that the tail was read and not just counted.
TEST_F(StartUp, MoreThanTwentySupportedCamerasAreAllEnumerated) {
  std::string list;
  for (int i = 0; i < 25; ++i) {
    if (i) list += ',';
    list += "mono1m:serial=";
    list += std::to_string(500 + i);
  }
  Attach(list);
  const auto records = SupportedCameraRecords();
  ASSERT_EQ(records.size(), 25u);
  EXPECT_EQ(records.back().serial, 524u);
  const std::string serials = MakeSerialList(records);
  // The serial list must split back into as many entries as there were records, since the chooser
  // is built from this text.
  EXPECT_EQ(SplitSerialList(serials).size(), 25u);
  EXPECT_EQ(serials.substr(0, 8), "500,501,");
}

// Having no camera is not fatal: ChooseCamera still returns true after one message, and the empty
// handle marks demo mode.
TEST_F(StartUp, NoCameraRunsInDemoMode) {
  Attach("");
  CPellixCaptureApp app;
  EXPECT_TRUE(app.ChooseCamera());
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_EQ(boxes.texts[0], "There is no camera plugged in. Running software in Demo mode.");
  EXPECT_EQ(boxes.captions[0], "Error");
  EXPECT_EQ(CurrentSettings().cameraPresent, 0);
  EXPECT_EQ(CurrentSettings().camera, nullptr);
}

TEST_F(StartUp, SdkErrorEndsTheProgramWithoutMainDialog) {
  Attach("colour5m");
  korcam_sim::fail_camera_count(-1);
  CPellixCaptureApp app;
  // A count of -1 makes ChooseCamera return false even though a camera is attached. InitInstance
  // may add a message of its own, so only the first text is checked.
  EXPECT_FALSE(app.ChooseCamera());
  EXPECT_FALSE(app.InitInstance());
  ASSERT_GE(boxes.texts.size(), 1);
  EXPECT_EQ(boxes.texts[0], "There was an internal error.");
  EXPECT_EQ(boxes.captions[0], "Error");
  EXPECT_EQ(CurrentSettings().camera, nullptr);
}

// No chooser answer is queued here, so a modal chooser for a single camera would leave the test
// waiting.
TEST_F(StartUp, OneCameraIsOpenedWithItsModelId) {
  Attach("tap3m:serial=77");
  CPellixCaptureApp app;
  EXPECT_TRUE(app.ChooseCamera());
  EXPECT_TRUE(boxes.texts.isEmpty());
  ASSERT_NE(CurrentSettings().camera, nullptr);
  EXPECT_EQ(CurrentSettings().cameraPresent, 1);
  EXPECT_EQ(CurrentSettings().cameraModelId, 1555);
}

// Both a camera that refuses to open and a count of -5 end in demo mode with the same message.
// Contrast the count of -1, which ends the program.
TEST_F(StartUp, AFailedOpenIsReportedAndLeavesDemoMode) {
  struct Case {
    const char* cameras;
    int32_t countFault;
  } cases[] = {{"colour5m:open_fail", 0}, {"colour5m", -5}};
  for (const Case& c : cases) {
    ResetCurrentSettings();
    boxes.texts.clear();
    Attach(c.cameras);
    korcam_sim::fail_camera_count(c.countFault);
    CPellixCaptureApp app;
    EXPECT_TRUE(app.ChooseCamera()) << c.cameras;
    // The fault is cleared at once so that it can't reach the next case or test.
    korcam_sim::fail_camera_count(0);
    EXPECT_EQ(CurrentSettings().camera, nullptr);
    EXPECT_EQ(CurrentSettings().cameraPresent, 0);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0], "The camera could not be opened. Running software in Demo mode.");
  }
}

// Answers the chooser when it shows: selects a line (or presses Esc).
void AnswerChooser(int row) {
  // ChooseCamera blocks in the chooser's own event loop, so the answer has to be queued
  // beforehand; the zero timer fires once that loop runs.
  QTimer::singleShot(0, [row] {
    auto* chooser = dynamic_cast<CMultipleCamera*>(QApplication::activeModalWidget());
    if (!chooser) return;
    if (row < 0) {
      QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(chooser, &esc);
      return;
    }
    chooser->List()->setCurrentRow(row);
    chooser->OnOK();
  });
}

// Serial 102 belongs to the unsupported legacy camera, so the rows are 101, 103 and 104, and row 1
// means 103. Esc doesn't cancel the start: it opens the first camera, 101.
TEST_F(StartUp, SeveralCamerasAreChosenByTheUser) {
  Attach("colour5m:serial=101,colour5m_legacy:serial=102,mono1m:serial=103,tap3m:serial=104");
  struct Case {
    int row;
    uint32_t serial;
    int32_t model;
  } cases[] = {{1, 103, 431}, {2, 104, 1555}, {-1, 101, 453}};
  for (const Case& c : cases) {
    ResetCurrentSettings();
    AnswerChooser(c.row);
    CPellixCaptureApp app;
    ASSERT_TRUE(app.ChooseCamera());
    EXPECT_EQ(CurrentSettings().serialList, "101,103,104");
    KORCAM_HANDLE camera = CurrentSettings().camera;
    ASSERT_NE(camera, nullptr) << c.row;
    KORCAM_VERSION v{};
    ASSERT_TRUE(korcam_camera_versions(camera, &v));
    EXPECT_EQ(v.serial, c.serial);
    EXPECT_EQ(CurrentSettings().cameraModelId, c.model);
    // ChooseCamera leaves the open handle in the settings. It is closed and cleared here so that
    // the next case starts without a dead handle.
    korcam_close(camera);
    CurrentSettings().camera = nullptr;
  }
}

// The result is a position counted from 1, not a list row: accepting row 1 writes 2 through the
// pointer.
TEST_F(StartUp, ChooserListsSerialNumbersWithTheFirstSelected) {
  int32_t chosen = 1;
  CMultipleCamera chooser("4711,815", &chosen);
  chooser.show();
  ASSERT_EQ(chooser.List()->count(), 2);
  EXPECT_EQ(chooser.List()->item(0)->text(), "Serial Number: 4711");
  EXPECT_EQ(chooser.List()->item(1)->text(), "Serial Number: 815");
  EXPECT_EQ(chooser.List()->currentRow(), 0);
  EXPECT_EQ(chooser.windowTitle(), "Dialog");
  chooser.List()->setCurrentRow(1);
  chooser.OnOK();
  EXPECT_EQ(chosen, 2);
}

TEST_F(StartUp, TheProgramRunsTheMainDialogUntilItClosesThenClosesTheCamera) {
  Attach("mono1m:serial=9");
  bool sawDialog = false;
  // Queued before InitInstance, which doesn't return until the main dialog closes. The Exit
  // command sent here is what ends it.
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<CMyDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    sawDialog = CurrentSettings().preview != nullptr;
    dialog->Router().Execute(1);      // not a command: nothing happens
    dialog->Router().Execute(57602);  // Exit
  });
  CPellixCaptureApp app;
  // False is the normal result too: the dialog has already run to its end, and no further message
  // loop is wanted.
  EXPECT_FALSE(app.InitInstance());
  EXPECT_TRUE(sawDialog);
  EXPECT_EQ(CurrentSettings().camera, nullptr);
  EXPECT_EQ(CurrentSettings().preview, nullptr);
}

}  // namespace
}  // namespace kp::capture::test
