// Recording a simulated camera's live stream through the camera object.
#include <filesystem>

#include "pellcam/avi/avi_compressors.h"
#include "pellcam/test_avi_support.h"
#include "pellcam/test_camera_support.h"

using camtest::CameraTest;

TEST_F(CameraTest, EncodersListsTheCompressorsAndTheDefault) {
  Attach("colour1m");
  cam = Open();
  ASSERT_FALSE(name.empty());
  // The stale entry shows that Encoders replaces the list: had it been appended to, the comparison
  // below would fail.
  std::vector<std::string> list = {"stale entry"};
  int index = 99;
  cam->Encoders(&list, &index);
  EXPECT_EQ(list, pellcam::AviCompressorNames());
  ASSERT_GE(index, 0);
  EXPECT_EQ(list[index], "MJPEG Compressor");
  // Reset, so that the index read next can only come from the second call. The list is still the
  // one the first call filled.
  index = 99;
  cam->Encoders(nullptr, &index);  // the default alone, as the application asks for it
  EXPECT_EQ(list[index], "MJPEG Compressor");
}

TEST_F(CameraTest, RecordsTheLiveStreamUntilLeaveCapture) {
  Attach("colour1m");
  cam = Open();
  ASSERT_FALSE(name.empty());
  int mjpeg = -1;
  cam->Encoders(nullptr, &mjpeg);
  const auto file = avitest::Folder("live") / "live.avi";
  cam->EnterCapture(file.string(), mjpeg);
  EXPECT_EQ(cam->avi_path, file.string());
  // Each display frame follows a converted frame that was handed over; up
  // to three may have been converted before the recording started.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(cam->Preview(0, 0, 0), 1);
  cam->LeaveCapture();
  EXPECT_TRUE(cam->avi_path.empty());

  const auto p = avitest::Probe(file);
  EXPECT_EQ(p.at("codec_name"), "mjpeg");
  // The file has the decimated size of the stream, not the full frame size.
  EXPECT_EQ(p.at("width"), std::to_string(cam->frame_width / cam->decimation));
  EXPECT_EQ(p.at("height"), std::to_string(cam->frame_height / cam->decimation));
  // Ten display frames less the three that may predate the recording leave at least seven.
  EXPECT_GE(std::stoi(p.at("nb_read_frames")), 7);
  // The count in the headers must agree with the frames that can really be decoded.
  EXPECT_EQ(p.at("nb_read_frames"), p.at("nb_frames"));
  EXPECT_GT(avitest::Rate(p.at("avg_frame_rate")), 0.0);
  EXPECT_EQ(cam->Preview(0, 0, 0), 1);  // streaming carries on
}

TEST_F(CameraTest, ARecordingThatCannotStartLeavesTheStreamRunning) {
  Attach("colour1m");
  cam = Open();
  ASSERT_FALSE(name.empty());
  // Folder() creates "nowhere" but not "missing" inside it, so the file cannot be opened.
  const auto file = avitest::Folder("nowhere") / "missing" / "live.avi";
  cam->EnterCapture(file.string(), 0);
  EXPECT_TRUE(cam->avi_path.empty());
  for (int i = 0; i < 5; ++i) ASSERT_EQ(cam->Preview(0, 0, 0), 1);
  // LeaveCapture must also cope with a recording that never began.
  cam->LeaveCapture();
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(CameraTest, DestroyingTheCameraCompletesItsRecording) {
  Attach("colour1m");
  cam = Open();
  ASSERT_FALSE(name.empty());
  const auto file = avitest::Folder("destroy") / "live.avi";
  cam->EnterCapture(file.string(), -1);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(cam->Preview(0, 0, 0), 1);
  // There is no LeaveCapture here: destroying the camera has to finish the file, or ffprobe could
  // not read it back. Five frames less three leave the two expected below.
  cam.reset();
  const auto p = avitest::Probe(file);
  EXPECT_EQ(p.at("codec_name"), "rawvideo");
  EXPECT_GE(std::stoi(p.at("nb_read_frames")), 2);
}
