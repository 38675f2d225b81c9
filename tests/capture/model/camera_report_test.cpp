// The camera report: entry text, the cameras it lists, and the file it writes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "camera_fixture.h"
#include "capture/model/camera_report.h"
#include "support/test_env.h"

namespace kp::capture::test {
namespace {

// Each label and separator is compared byte for byte, so a change to the report's wording, star
// rows or CR LF endings fails here. The model id 0x1C5 is 453 and is printed in hexadecimal.
TEST(CameraReportText, EntryLinesAsTheReportLaysThemOut) {
  CameraReportEntry e;
  e.modelId = 0x1C5;
  std::strcpy(e.interfaceText, "USB 3");
  // The packed numbers are split into bytes, high byte first, and each byte is printed in decimal:
  // 0x0207 gives firmware 2.7, 0x0A0B gives FPGA 10.11 and 0x01020304 gives API 1.2.3.4.
  e.version = KORCAM_VERSION{0x0207, 0x0A0B, 0x01020304, 0x05060708, 0xFFFFFFF0u, 0x1C5};
  EXPECT_EQ(FormatReportEntry(e),
            "********************\r\n"
            "*Korvane Camera\r\n"
            "*********************\r\n"
            "Camera Id:0x1C5\r\n"
            "Interface:USB 3\r\n"
            "Serial Number:4294967280\r\n"  // unsigned, not -16
            "API Version:1.2.3.4\r\n"
            "Driver Version:5.6.7.8\r\n"
            "Firmware Version:2.7\r\n"
            "FPGA Version:10.11\r\n"
            "\r\n");
}

TEST(CameraReportText, InterfaceNames) {
  EXPECT_STREQ(InterfaceText(true, 1), "USB 1");
  EXPECT_STREQ(InterfaceText(true, 2), "USB 2");
  EXPECT_STREQ(InterfaceText(true, 3), "USB 3");
  EXPECT_STREQ(InterfaceText(true, 4), "GigE Vision");
  EXPECT_STREQ(InterfaceText(true, 9), "Future");
  // When the flag is false the number is ignored: 2 would otherwise give "USB 2".
  EXPECT_STREQ(InterfaceText(false, 2), "Unknown");
}

class CameraReportTest : public CameraTest {};

TEST_F(CameraReportTest, CamerasThatCannotBeOpenedAreLeftOut) {
  // The middle camera is attached but refuses to open. The report must step over it and go on, so
  // the entries keep enumeration order with serials 77 and 79.
  Attach("colour5m:serial=77:interface=3,mono1m:serial=78:open_fail,colour5m:serial=79:interface=4");
  KORCAM_HANDLE own = OpenIntoSettings(1);
  ASSERT_NE(own, nullptr);
  // Camera 1 is already open through own, and the report must still list it, using the handle it
  // is given.
  CCameraReport report(own);
  ASSERT_EQ(report.Entries().size(), 2u);
  EXPECT_EQ(report.Entries()[0]->version.serial, 77u);
  EXPECT_STREQ(report.Entries()[0]->interfaceText, "USB 3");
  EXPECT_EQ(report.Entries()[1]->version.serial, 79u);
  EXPECT_STREQ(report.Entries()[1]->interfaceText, "GigE Vision");
  const std::string text = report.Text();
  EXPECT_NE(text.find("Serial Number:77\r\nAPI Version:"), std::string::npos);
  EXPECT_NE(text.find("Camera Id:0x1C5\r\n"), std::string::npos);  // model 453
  EXPECT_EQ(text.find("Serial Number:78"), std::string::npos);
  // The console's camera is still open and usable.
  int32_t id = 0;
  // The report must leave the caller's handle open: the fixture's TearDown closes it later.
  EXPECT_TRUE(korcam_camera_id(own, &id));
}

TEST_F(CameraReportTest, NoCamerasGivesAnEmptyReportAndTheFileIsWritten) {
  Attach("");
  CCameraReport report(nullptr);
  EXPECT_TRUE(report.Entries().empty());
  const auto path = (kp::test::TempRoot() / "report.txt").string();
  // A second argument of 1 makes the call return -1, while 0 with an empty report succeeds and
  // leaves an empty file.
  EXPECT_EQ(report.WriteFile(path, 1), -1);
  EXPECT_EQ(report.WriteFile(path, 0), 0);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");
  // The parent folder does not exist and WriteFile does not create it, so the result is -1.
  EXPECT_EQ(report.WriteFile((kp::test::TempRoot() / "missing" / "r.txt").string(), 0), -1);
}

}  // namespace
}  // namespace kp::capture::test
