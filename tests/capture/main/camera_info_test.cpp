// Camera details for the About box and the window titles.
#include <gtest/gtest.h>

#include <QLabel>

#include "capture/main/about_dlg.h"
#include "capture/main/camera_info.h"
#include "capture/main/capture_fixture.h"
#include "resources/capture/ids.h"

namespace kp::capture::test {
namespace {

// Follows a camera's identity into display text: version words and interface codes become short
// strings, an open handle becomes a CCameraInfo and then the title and details of CameraDetails,
// and a model id with a colour value becomes a model name. The last test carries a details text
// into the About box and out through its message box. Tests that need a camera attach a simulated
// one, open it as number 1 and close the handle themselves.
TEST(CameraInfoTexts, VersionWordsAndInterfaces) {
  EXPECT_EQ(FourByteVersionText(0x01020304), "1.2.3.4");
  EXPECT_EQ(FourByteVersionText(0), "NA");
  EXPECT_EQ(TwoByteVersionText(0x0102), "1.2");
  EXPECT_EQ(TwoByteVersionText(0), "NA");
  EXPECT_EQ(InterfaceText(KORCAM_INTERFACE_USB2), "USB 2.0");
  EXPECT_EQ(InterfaceText(KORCAM_INTERFACE_USB3), "USB 3.0");
  EXPECT_EQ(InterfaceText(KORCAM_INTERFACE_GIGE), "N/A");
  EXPECT_EQ(InterfaceText(KORCAM_INTERFACE_USB11), "N/A");
}

class CameraInfo : public CaptureTest {};

TEST_F(CameraInfo, DetailsOfTheOpenCameraInTheirFixedLayout) {
  Attach("tap6m:serial=42");
  KORCAM_HANDLE camera = korcam_open(1);
  ASSERT_NE(camera, nullptr);
  const CCameraInfo info(camera, 1);
  EXPECT_TRUE(info.Collected());
  const CameraDetails d = MakeCameraDetails(info, 0.0f);
  EXPECT_EQ(d.title, "PELLIX 6.0 MP Mono USB 3.0 - 42");
  // Machine type and operating system depend on the computer running the test, so they are taken
  // from info, and the text is compared by its start and its end.
  const QString expectedStart = "Camera Model: PELLIX 6.0 MP Mono USB 3.0\nSerial Number: 42\n\n" + info.machineType +
                                " system running " + info.operatingSystem + "\n\n";
  EXPECT_TRUE(d.details.startsWith(expectedStart)) << d.details.toStdString();
  EXPECT_TRUE(
      d.details.endsWith("API version: 2.5.1.3\nDriver version: 1.2.3.4\nFirmware 1 version: 1.2\n"
                         "FPGA version: 3.1\nFPGA_2 version: 3.2\nASIC version: \n\n"
                         "Camera Model ID: 0x0716\n\nUSB Interface: N/A"))
      << d.details.toStdString();
  korcam_close(camera);
}

TEST_F(CameraInfo, IsReadFromTheOpenHandleWithoutOpeningTheCameraAgain) {
  Attach("mono1m:serial=7");
  KORCAM_HANDLE camera = korcam_open(1);
  ASSERT_NE(camera, nullptr);
  // The stream runs without a window, so finding KORCAM_STATE_NO_DISPLAY afterwards shows that
  // collecting the details left it running as it was.
  ASSERT_TRUE(korcam_stream_control(camera, KORCAM_STREAM_START, nullptr));
  // A second open of this camera would now fail.
  ASSERT_TRUE(korcam_sim::configure(1, "open_fail"));
  const CCameraInfo info(camera, 1);
  EXPECT_TRUE(info.Collected());
  EXPECT_EQ(info.serialNumberText, "7");
  EXPECT_EQ(info.cameraModelId, 431);
  EXPECT_EQ(korcam_stream_state(camera, 0), KORCAM_STATE_NO_DISPLAY);
  korcam_close(camera);
}

TEST_F(CameraInfo, ModelNamesByColourAndFromTheEditionTexts) {
  EXPECT_EQ(LookUpCameraModel(453, 1.0f).name, "PELLIX 5.0 MP Color");
  EXPECT_EQ(LookUpCameraModel(453, 0.0f).name, "PELLIX 5.0 MP Mono");
  EXPECT_EQ(LookUpCameraModel(421, 1.0f).name, "PELLIX 1.4 MP Mono Cooled");  // one name for both
  // These names belong to the edition, so they are compared with its strings and not with
  // literals.
  EXPECT_EQ(LookUpCameraModel(160, 1.0f).name, EditionStrings().modelName2Colour);
  EXPECT_EQ(LookUpCameraModel(224, 0.0f).name, EditionStrings().modelName2Mono);
  EXPECT_EQ(LookUpCameraModel(164, 0.0f).name, EditionStrings().modelName1Mono);
  EXPECT_EQ(LookUpCameraModel(424, 0.0f).boardRevision, "A");
  // An id outside the table (0x1AA is 426) gives empty texts, not a fallback name.
  const CameraModelName unknown = LookUpCameraModel(0x1AA, 1.0f);
  EXPECT_TRUE(unknown.name.isEmpty());
  EXPECT_TRUE(unknown.boardRevision.isEmpty());
}

TEST_F(CameraInfo, WithoutACameraTheTextsStayNotAvailable) {
  const CCameraInfo info(nullptr, 1);
  EXPECT_FALSE(info.Collected());
  const CameraDetails d = MakeCameraDetails(info, 1.0f);
  // The title is name, " - " and serial number; with both ends empty only the separator is left.
  EXPECT_EQ(d.title, " - ");
  EXPECT_TRUE(d.details.contains("USB Interface: "));
}

TEST_F(CameraInfo, AboutBoxShowsTheProductAndTheDetails) {
  CAboutDlg with("Camera Model: X", true);
  with.show();
  EXPECT_EQ(with.windowTitle(), "About PELLIX CAPTURE");
  auto text = [&](int id) { return static_cast<QLabel*>(with.GetDlgItem(id))->text(); };
  EXPECT_EQ(text(res::IDC_ABOUT_PRODUCT), "PELLIX CAPTURE Application");
  EXPECT_EQ(text(res::IDC_ABOUT_VERSION), EditionStrings().versionText);
  EXPECT_TRUE(with.GetDlgItem(res::IDC_ABOUT_DETAILS)->isEnabled());
  // The handler is called directly, and the message box it raises is recorded in boxes, where the
  // text must arrive unchanged.
  with.OnDetails();
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_EQ(boxes.texts[0], "Camera Model: X");
  EXPECT_EQ(boxes.captions[0], "Camera / System Details");

  CAboutDlg without("", false);
  without.show();
  EXPECT_FALSE(without.GetDlgItem(res::IDC_ABOUT_DETAILS)->isEnabled());
}

}  // namespace
}  // namespace kp::capture::test
