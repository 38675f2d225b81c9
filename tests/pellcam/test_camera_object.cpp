// Camera enumeration, construction and destruction of the camera object.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <thread>

#include "pellcam/test_camera_support.h"
#include "platform/system/archive.h"

using camtest::CameraTest;
using camtest::PropertyWrite;
using camtest::SdkCall;
using camtest::SdkSpy;
using pellcam::CPellixVision;
using pellcam::EnumCameras;
using pellcam::kMaxCameras;

namespace {

constexpr uint32_t W = 0x80000000u;  // the library's write flag

// Reduces the recorded calls to their names, so a whole call sequence can be compared in one
// expectation, as the destruction test does.
std::vector<std::string> Functions(const std::vector<SdkCall>& calls) {
  std::vector<std::string> out;
  for (const auto& c : calls) out.push_back(c.fn);
  return out;
}

}  // namespace

// ---- enumeration ----

using EnumTest = CameraTest;

TEST_F(EnumTest, NoCameraReturnsZeroAndWritesNothing) {
  Attach("");
  // The sevens are markers: an entry that still reads 7 afterwards was not written.
  unsigned long serials[4] = {7, 7, 7, 7};
  EXPECT_EQ(EnumCameras(serials), 0);
  for (unsigned long s : serials) EXPECT_EQ(s, 7u);
}

TEST_F(EnumTest, ListsSerialsInSdkOrder) {
  struct Case {
    std::string cameras;
    std::vector<unsigned long> serials;
  };
  const Case cases[] = {
      {"colour1m:serial=501", {501}},
      {"colour1m:serial=9,mono1m:serial=4000000000,cool1m:serial=12", {9, 4000000000u, 12}},
  };
  for (const auto& c : cases) {
    Attach(c.cameras);
    // There is one entry more than the limit, so the entry just past the listed serials can be
    // checked. It is filled with 1, a serial that no case uses.
    unsigned long serials[kMaxCameras + 1];
    std::fill(std::begin(serials), std::end(serials), 1ul);
    ASSERT_EQ(EnumCameras(serials), static_cast<long>(c.serials.size())) << c.cameras;
    for (size_t i = 0; i < c.serials.size(); ++i) EXPECT_EQ(serials[i], c.serials[i]) << c.cameras;
    EXPECT_EQ(serials[c.serials.size()], 1u);
  }
}

TEST_F(EnumTest, NeverWritesPastTheCallersHundredAndTwentyEightEntries) {
  // The simulated SDK attaches at most 128 cameras; the spy reports more, as a real SDK may.
  Attach("mono1m,mono1m");
  // Two attached cameras plus 129 extra ones make 131 reported, three more than the limit, so the
  // result has to be cut to 128.
  SdkSpy::Get().extra_cameras = kMaxCameras + 1;
  unsigned long serials[kMaxCameras + 1];
  std::fill(std::begin(serials), std::end(serials), 1ul);
  EXPECT_EQ(EnumCameras(serials), kMaxCameras);
  SdkSpy::Get().extra_cameras = 0;
  // Index 127 comes after the two attached cameras and extra cameras 0 to 124, so it holds extra
  // camera 125 with serial 1000 + 128 - 3 = 1125.
  EXPECT_EQ(serials[kMaxCameras - 1], 1000u + kMaxCameras - 3) << "the last entry the caller has room for";
  EXPECT_EQ(serials[kMaxCameras], 1u);
}

TEST_F(EnumTest, PassesAnSdkErrorThrough) {
  Attach("colour1m");
  // A negative count is an error code and must reach the caller unchanged, not be read as "no
  // cameras". The array keeps its markers.
  korcam_sim::fail_camera_count(-3);
  unsigned long serials[2] = {5, 5};
  EXPECT_EQ(EnumCameras(serials), -3);
  korcam_sim::fail_camera_count(0);
  EXPECT_EQ(serials[0], 5u);
}

// ---- construction ----

TEST_F(CameraTest, ConstructionNamesTheModelAndWritesItsSettingsInOrder) {
  Attach("colour1m:serial=321");
  cam = Open();
  ASSERT_EQ(name, "PX-1C sn321");
  ASSERT_NE(cam->camera, nullptr);

  const auto calls = SdkSpy::Get().Calls();
  // Opened, described, set up, then streaming before the parameters are applied.
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls[0].fn, "open");
  EXPECT_EQ(calls[0].id, 1);
  const auto writes = camtest::PropertyWrites(calls);
  // The first three writes belong to the set-up; the other 15 are one full synchronisation, the
  // same number the preset tests count per selection. Property 20 appears in both parts, first
  // with 1 ms and then with the default exposure of 50 ms, so the order of the list matters.
  const std::vector<PropertyWrite> expected = {{106, 2.0f, W},
                                               {126, 0.0f, W},
                                               {20, 1.0f, W},  // readout speeds, 1 ms
                                               // SynchronizeCameraToParameters with the default set:
                                               {20, 50.0f, W},
                                               {40, 1.0f, W},
                                               {5, 1.0f, W},
                                               {1, 1.0f, W},
                                               {0, 0.0f, W},
                                               {41, 1.0f, W},
                                               {43, 1.0f, W},
                                               {44, 1.0f, W},
                                               {42, 1.0f, W},
                                               {72, 1.0f, W},
                                               {73, 1.0f, W},
                                               {74, 1.0f, W},
                                               {3, 1.0f, W},
                                               {2, 0.0f, W},
                                               {66, 2.0f, W}};
  EXPECT_EQ(writes, expected);

  std::vector<std::string> order;
  // Drops the property writes other than 20, which leaves the exposure in its place among the
  // format and stream calls. The stream argument is joined to the name so that a start ("stream1")
  // and a stop ("stream0") compare as different entries.
  for (const auto& c : calls)
    if (c.fn != "set_property" || c.id == 20) order.push_back(c.fn + (c.fn == "stream" ? std::to_string(c.id) : ""));
  // 1 ms at 1000 fps, streaming, then 50 ms needs a slower rate: a restart at 30 fps.
  const std::vector<std::string> expectedOrder = {"open",    "set_property", "set_format", "stream1",
                                                  "stream0", "set_property", "set_format", "stream1"};
  EXPECT_EQ(order, expectedOrder);
  // The full sensor, 8-bit, asked at 1000 fps.
  const SdkCall* format = nullptr;
  // There is no early exit, so this ends on the last set_format, the one from the restart at 30
  // fps. The second loop takes a call only while the pointer is null and so finds the first one,
  // asked at 1000 fps.
  for (const auto& c : calls)
    if (c.fn == "set_format") format = &c;
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->value, 30.0f);
  format = nullptr;
  for (const auto& c : calls)
    if (c.fn == "set_format" && !format) format = &c;
  EXPECT_EQ(format->format.width, 1280);
  EXPECT_EQ(format->format.height, 1024);
  EXPECT_EQ(format->format.pixel_format, KORCAM_PIXEL_GREY8);
  EXPECT_EQ(format->format.subsample_x, 1);
  EXPECT_EQ(format->value, 1000.0f);

  EXPECT_EQ(cam->sensor_width, 1280);
  EXPECT_EQ(cam->sensor_height, 1024);
  EXPECT_EQ(cam->frame_width, 1280);
  EXPECT_EQ(cam->request_height, 1024);
  EXPECT_EQ(cam->IsColorCamera(), 1);
  EXPECT_EQ(cam->rate_count, 4);
  EXPECT_EQ(cam->rates.front(), 60.0f);  // fastest first
  EXPECT_EQ(cam->max_exposure, 500.0f);
  EXPECT_EQ(cam->maximum.exposure, 500.0f);
  EXPECT_EQ(cam->maximum.cooling, 0);
  EXPECT_EQ(cam->parameters.cooling, 0);  // a model without cooling
  // An index of -1 means that no preset is selected, which is the only possible state while the
  // list is empty.
  EXPECT_EQ(cam->presets.current, -1);
  EXPECT_EQ(cam->presets.count, 0);
  // Three bytes per pixel for the full sensor: 1280 * 1024 * 3 = 3932160 bytes.
  EXPECT_EQ(cam->display_buffer.size(), 1280u * 1024 * 3);
  EXPECT_EQ(cam->running, 1);
}

TEST_F(CameraTest, TapModelSetsItsTapsFirst) {
  Attach("tap3m");
  cam = Open();
  ASSERT_FALSE(name.empty());
  const auto writes = camtest::PropertyWrites(SdkSpy::Get().Calls());
  ASSERT_GE(writes.size(), 3u);
  // Only the first three writes are compared. The two tap writes must come before property 106,
  // which opens the list on the model without taps.
  EXPECT_EQ(writes[0], (PropertyWrite{177, 0.0f, W}));
  EXPECT_EQ(writes[1], (PropertyWrite{176, 4.0f, W}));  // quad tap
  EXPECT_EQ(writes[2], (PropertyWrite{106, 2.0f, W}));
}

TEST_F(CameraTest, MonoCameraIsNotColour) {
  Attach("mono1m");
  cam = Open();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(cam->IsColorCamera(), 0);
}

TEST_F(CameraTest, CameraThatIsNotThereOrNotKnownGivesAnEmptyNameAndNoThread) {
  struct Case {
    const char* what;
    std::string cameras;
    // Zero leaves the model id reported by the SDK as it is; another value replaces it.
    int32_t fakeId;
    bool noRates;
  };
  const Case cases[] = {
      {"open fails", "colour1m:open_fail", 0, false},
      {"unknown model", "colour1m", 9999, false},
      {"model with no frame rates", "colour1m", 0, true},
  };
  for (const auto& c : cases) {
    Attach(c.cameras);
    SdkSpy::Get().Clear();
    SdkSpy::Get().fake_model_id = c.fakeId;
    SdkSpy::Get().no_rates = c.noRates;
    // Filled with text beforehand, so an empty name at the end comes from this construction and is
    // not left over from the case before.
    name = "not cleared";
    cam = Open();
    EXPECT_EQ(name, "") << c.what;
    EXPECT_EQ(cam->camera, nullptr) << c.what;
    EXPECT_FALSE(cam->grab_thread.joinable()) << c.what;
    // Taken before the object is destroyed. The number of calls is compared again afterwards,
    // which shows that the destructor of a failed object makes no SDK call.
    const auto beforeDelete = SdkSpy::Get().Calls();
    for (const auto& call : beforeDelete) EXPECT_NE(call.fn, "stream") << c.what;
    const size_t closes =
        std::count_if(beforeDelete.begin(), beforeDelete.end(), [](const SdkCall& x) { return x.fn == "close"; });
    // A camera that was opened and then rejected has to be closed once by the constructor, because
    // the destructor will not do it. When the open itself fails there is no handle, so no close
    // may follow.
    EXPECT_EQ(closes, c.cameras.find("open_fail") == std::string::npos ? 1u : 0u) << c.what;
    // Destroying it touches neither the camera nor the files.
    cam.reset();
    EXPECT_EQ(SdkSpy::Get().Calls().size(), beforeDelete.size()) << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << c.what;
    SdkSpy::Get().fake_model_id = 0;
    SdkSpy::Get().no_rates = false;
  }
}

TEST_F(CameraTest, ModelAnsweringToItsSecondIdIsKnown) {
  Attach("slow3m_b");  // id 420, the second id of its model
  cam = Open();
  // rfind with start position 0 matches only at the beginning, so this is a prefix test. The
  // serial after "sn" is left open because the camera string sets none.
  EXPECT_EQ(name.rfind("PX-3C Slow sn", 0), 0u) << name;
}

// ---- destruction ----

TEST_F(CameraTest, DestructionStopsThenWritesTheFilesThenCloses) {
  Attach("cool1m:serial=77");
  cam = Open();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(cam->parameters.cooling, 1);  // a cooled model keeps it
  // A preset is needed here because an object with an empty list writes no presets file.
  cam->Create_Preset("P");
  const std::string presets = PresetsFile(77), defaults = DefaultFile(77);

  // The start values are the opposite of what is expected. If the observer were not called for the
  // stop or the close, the expectations below would fail instead of passing unnoticed.
  struct Seen {
    bool presetsAtStop = true, defaultsAtStop = true;
    bool presetsAtClose = false, defaultsAtClose = false;
  } seen;
  SdkSpy::Get().Clear();
  // Looks at the disk during the SDK call itself, the only moment at which the order of files and
  // camera calls can be seen. It captures locals by reference, so it is removed again before they
  // go out of scope.
  SdkSpy::Get().observer = [&](const SdkCall& c) {
    if (c.fn == "stream" && c.id == KORCAM_STREAM_STOP) {
      seen.presetsAtStop = std::filesystem::exists(presets);
      seen.defaultsAtStop = std::filesystem::exists(defaults);
    }
    if (c.fn == "close") {
      seen.presetsAtClose = std::filesystem::exists(presets);
      seen.defaultsAtClose = std::filesystem::exists(defaults);
    }
  };
  cam.reset();
  SdkSpy::Get().observer = nullptr;

  const auto calls = SdkSpy::Get().Calls();
  // The exact list also rules out further calls, such as a second stop or a new start while the
  // object is being destroyed.
  EXPECT_EQ(Functions(calls), (std::vector<std::string>{"set_property", "set_property", "stream", "close"}));
  EXPECT_EQ(camtest::PropertyWrites(calls),
            (std::vector<PropertyWrite>{{108, 0.0f, 0u}, {118, 0.0f, 0u}}));  // cooling off
  EXPECT_FALSE(seen.presetsAtStop);
  EXPECT_FALSE(seen.defaultsAtStop);
  EXPECT_TRUE(seen.presetsAtClose);
  EXPECT_TRUE(seen.defaultsAtClose);
}

TEST_F(CameraTest, ModelWithoutCoolingWritesNoCoolingAtDestruction) {
  Attach("colour1m");
  cam = Open();
  SdkSpy::Get().Clear();
  cam.reset();
  EXPECT_TRUE(camtest::PropertyWrites(SdkSpy::Get().Calls()).empty());
}

TEST_F(CameraTest, LastSettingsAboveFiveHundredMillisecondsStartAtTheLimit) {
  Attach("colour1m:serial=5");
  {
    // The file must exist before Open(), since the constructor reads it. The inner scope ends the
    // archive first, so the camera finds a complete file.
    pellcam::CImagingParameters p;
    p.exposure = 900.0f;
    p.gain = 2.5f;
    p.cooling = 1;
    CArchive ar(DefaultFile(5), CArchive::store);
    ASSERT_EQ(p.Serializex(ar), 1);
    ASSERT_TRUE(ar.Close());
  }
  cam = Open();
  ASSERT_FALSE(name.empty());
  // The stored 900 ms is lowered to the model's 500 ms limit, while the gain of 2.5 is within
  // range and stays. The stored cooling flag is cleared because this model has none. The property
  // checks below show that the camera received the corrected values too.
  EXPECT_EQ(cam->parameters.exposure, 500.0f);
  EXPECT_EQ(cam->parameters.gain, 2.5f);
  EXPECT_EQ(cam->parameters.cooling, 0);
  EXPECT_EQ(cam->snapshot_preview, 0);  // 500 ms is still streamed
  EXPECT_EQ(camtest::Property(cam->camera, KORCAM_PROP_EXPOSURE), 500.0f);
  EXPECT_EQ(camtest::Property(cam->camera, KORCAM_PROP_GAIN), 2.5f);
}

TEST_F(CameraTest, DestructionWritesTheLastSettingsThatTheNextObjectReads) {
  Attach("colour1m:serial=6");
  cam = Open();
  cam->parameters.gamma = 0.7f;
  cam->parameters.auto_exposure_target = 99;
  cam->Update_Gamma();
  cam.reset();
  EXPECT_FALSE(std::filesystem::exists(PresetsFile(6)));  // no preset list: no file
  cam = Open();
  EXPECT_EQ(cam->parameters.gamma, 0.7f);
  EXPECT_EQ(cam->parameters.auto_exposure_target, 99);
  EXPECT_EQ(cam->parameters.name, "Generic 100X");  // the name is not stored
}

namespace {

// Takes frames like a recorder whose writer has stalled: HandOver blocks
// until End() is called.
class StalledRecorder : public pellcam::CFrameRecorder {
 public:
  // Runs on the convert thread. It announces that it is blocked and then waits; the wait releases
  // the mutex, without which End() and WaitUntilBlocked() could not get in. If End() came first,
  // the predicate is already true and the call returns at once.
  void HandOver(const uint8_t*, int, int) override {
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return ended_; });
    waiting_ = false;
  }
  void End() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    // Copied under the lock before the waiter is woken, because HandOver() clears waiting_ on its
    // way out. Read later, the flag would be false even if a frame had been held up.
    endedWhileWaiting_ = waiting_;
    changed_.notify_all();
  }
  void WaitUntilBlocked() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_; });
  }
  bool EndedWhileWaiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return endedWhileWaiting_;
  }

 private:
  // Guards the three flags below. One condition variable serves both the blocked hand-over and the
  // waiting test, so the notifications use notify_all.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiting_ = false, ended_ = false, endedWhileWaiting_ = false;
};

}  // namespace

// A destructor that joined first would hang here, since the convert thread sits in HandOver() and
// only End() lets it go.
TEST_F(CameraTest, DestructionEndsARunningRecordingBeforeJoiningTheThreads) {
  Attach("colour1m:serial=8");
  StalledRecorder recorder;
  cam = Open();
  ASSERT_FALSE(name.empty());
  pellcam::SetFrameRecorder(&recorder);
  cam->avi_path = (folder / "clip.avi").string();
  recorder.WaitUntilBlocked();  // the convert thread now waits for the recorder
  cam.reset();                  // returns only when the recording was ended first
  EXPECT_TRUE(recorder.EndedWhileWaiting());
  // The recorder is a local object, so the registered pointer has to be cleared before the test
  // returns. The camera that used it is already gone.
  pellcam::SetFrameRecorder(nullptr);
  EXPECT_TRUE(std::filesystem::exists(DefaultFile(8)));
}

TEST_F(CameraTest, SmallQueriesReadTheCamera) {
  Attach("cool1m");
  cam = Open();
  EXPECT_EQ(cam->Speed(), 30.0);  // fastest full-sensor rate of the model
  const double t = cam->DegreeCelsius();
  EXPECT_GT(t, -41.0);
  EXPECT_LT(t, 41.0);
  cam->SetMonoMode(1);
  EXPECT_EQ(cam->mono_mode, 1);
}
