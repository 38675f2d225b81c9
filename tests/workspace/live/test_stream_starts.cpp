// The camera's stream opened and closed again and again: every start keeps
// delivering display frames. A lost wake-up between the grab, convert and
// display threads shows as a display that waits for ever after a frame or
// two, so each frame is waited for under a ceiling only a hang reaches.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "pellcam/pellcam.h"
#include "platform/korcamapi/korcamapi_sim.h"
#include "support/test_env.h"

namespace {

// A stall came seldom, so a case makes many starts and takes longer than the
// others (about 20-40 s in Release); KP_TEST_ROUNDS makes fewer under the sanitizers.
const int kStarts = kp::test::Rounds(100);
constexpr int kFramesPerStart = 10;

// A thread stuck in the camera library cannot be joined, so a stalled start
// would hang the test program: after 60 s without a frame this prints where
// the stream stands and ends the process.
class StallWatch {
 public:
  explicit StallWatch(std::function<void()> describe) : m_describe(std::move(describe)) {
    m_thread = std::thread([this] {
      std::unique_lock<std::mutex> lock(m_mutex);
      while (!m_done) {
        const std::uint64_t seen = m_beats;
        if (!m_beat.wait_for(lock, std::chrono::seconds(60), [&] { return m_done || m_beats != seen; })) {
          std::fprintf(stderr, "LiveStarts: no display frame for 60 s\n");
          m_describe();
          std::fflush(stderr);
          std::abort();
        }
      }
    });
  }
  ~StallWatch() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done = true;
    }
    m_beat.notify_all();
    m_thread.join();
  }
  void Beat() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_beats;
    }
    m_beat.notify_all();
  }

 private:
  std::function<void()> m_describe;
  std::mutex m_mutex;
  std::condition_variable m_beat;
  std::uint64_t m_beats = 0;
  bool m_done = false;
  std::thread m_thread;
};

class LiveStartsStream : public ::testing::Test {};

}  // namespace

TEST_F(LiveStartsStream, TheCamerasStreamDeliversFramesAfterEveryStart) {
  ASSERT_TRUE(korcam_sim::set_cameras("colour1m"));
  unsigned long serials[pellcam::kMaxCameras] = {};
  ASSERT_EQ(pellcam::EnumCameras(serials), 1);
  const std::filesystem::path folder = kp::test::TempRoot() / "stream-starts";
  std::filesystem::create_directories(folder);
  pellcam::CLiveLut lut;
  pellcam::CHistogram histogram;
  pellcam::CBitmapOverlay overlay;
  std::string name;
  std::unique_ptr<pellcam::CPellixVision> cam;
  std::atomic<int> start{0}, frames{0};
  std::atomic<pellcam::CPellixVision*> open{nullptr};
  StallWatch watch([&] {
    std::fprintf(stderr, "start %d, frames %d\n", start.load(), frames.load());
    if (pellcam::CPellixVision* c = open.load()) {
      std::fprintf(stderr, "raw ready %d, rgb ready %d, display slot %d, running %d\n", c->raw_ready.Count(),
                   c->rgb_ready.Count(), c->display_slot.load(), c->running.load());
    }
  });
  for (int i = 0; i < kStarts; ++i) {
    start = i;
    frames = 0;
    cam = std::make_unique<pellcam::CPellixVision>(1, serials[0], &lut, &histogram, &overlay, folder.string() + "/",
                                                   &name);
    ASSERT_FALSE(name.empty()) << "start " << i;
    open = cam.get();
    for (int f = 0; f < kFramesPerStart; ++f) {
      ASSERT_EQ(cam->Preview(f % 3 == 0 ? 1 : 0, 0, 0), 1) << "start " << i << ", frame " << f;
      frames = f + 1;
      watch.Beat();
    }
    // Later starts read a short exposure from the settings this one leaves,
    // so their frames come at the camera's fastest rate.
    if (i == 0) std::atomic_ref<float>(cam->parameters.exposure).store(10.0f);
    open = nullptr;
    cam.reset();
    watch.Beat();
  }
}
