// The live window started again and again on a simulated camera, through
// Kp9's own start-up: the camera connected, the live window opened and its
// live thread pulling display frames. Every start must keep showing frames;
// a start that stalls after its first frame leaves the live thread waiting
// for ever, so each wait has a ceiling only a hang reaches and a hang ends
// the program with the state of the stream.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "pellcam/pellcam.h"
#include "platform/ui/message_box.h"
#include "support/test_env.h"
#include "workspace/app/test_app_fixture.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/doc/live_view.h"

namespace kptest {
namespace {

// A stall came seldom, so a case makes many starts and takes longer than the
// others (about 20-40 s in Release); KP_TEST_ROUNDS makes fewer under the sanitizers.
const int kStarts = kp::test::Rounds(100);
constexpr std::uint64_t kFrames = 10;

class LiveStarts : public AppTest {
 protected:
  kp::CKp9View* Live() { return dynamic_cast<kp::CKp9View*>(app_->FindLiveView()); }

  // Waits for `frames` frames of the live window; a hang prints where the
  // stream stands and ends the program (its threads cannot be joined).
  void ExpectFrames(int start) {
    kp::CKp9View* live = Live();
    ASSERT_NE(live, nullptr) << "start " << start << ": no live window";
    ASSERT_NE(live->Live(), nullptr);
    const pellcam::CPellixVision* c = app_->Camera();
    // A grab that fails stops the camera's stream and with it the live thread: that ends the wait.
    const auto streaming = [&] { return live->Live()->Running() && c && c->running.load(); };
    if (WaitFor([&] { return live->Live()->FrameCount() >= kFrames || !streaming(); })) {
      ASSERT_GE(live->Live()->FrameCount(), kFrames)
          << "start " << start << ": the stream stopped after " << live->Live()->FrameCount() << " frames"
          << (c && !c->running.load() ? " (the camera's grab failed)" : " (the live thread ended)");
      return;
    }
    std::fprintf(stderr, "LiveStarts: start %d stalled after %llu frames", start,
                 static_cast<unsigned long long>(live->Live()->FrameCount()));
    if (c) {
      std::fprintf(stderr, "; raw ready %d, rgb ready %d, display slot %d, running %d",
                   const_cast<pellcam::CPellixVision*>(c)->raw_ready.Count(),
                   const_cast<pellcam::CPellixVision*>(c)->rgb_ready.Count(), c->display_slot.load(),
                   c->running.load());
    }
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    std::abort();
  }

  kp::ui::RecordingMessageBoxes boxes;
};

TEST_F(LiveStarts, Kp9ShowsLiveFramesAfterEveryStart) {
  for (int i = 0; i < kStarts; ++i) {
    ASSERT_TRUE(korcam_sim::set_cameras("colour1m"));
    ASSERT_TRUE(Start()) << "start " << i;
    ASSERT_NE(app_->Camera(), nullptr) << "start " << i;
    ExpectFrames(i);
    if (HasFatalFailure()) return;
    // Later starts read a short exposure from the camera settings this one
    // leaves, so their frames come at the camera's fastest rate.
    if (i == 0) std::atomic_ref<float>(app_->Camera()->parameters.exposure).store(10.0f);
    Stop();
  }
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
}

TEST_F(LiveStarts, TheLiveWindowShowsFramesEachTimeItOpens) {
  ASSERT_TRUE(korcam_sim::set_cameras("colour1m"));
  ASSERT_TRUE(Start());
  ASSERT_NE(app_->Camera(), nullptr);
  // A short exposure, as the control panel sets it: frames at the fastest rate.
  std::atomic_ref<float>(app_->Camera()->parameters.exposure).store(10.0f);
  app_->Camera()->Update_ExposureTime();
  for (int i = 0; i < kStarts; ++i) {
    if (i > 0) app_->SetLiveWindowOpen(true);
    ExpectFrames(i);
    if (HasFatalFailure()) return;
    app_->SetLiveWindowOpen(false);
    Pump();
    ASSERT_EQ(app_->FindLiveView(), nullptr) << "start " << i;
    ASSERT_NE(app_->Camera(), nullptr) << "start " << i << ": the camera was let go";
  }
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
}

}  // namespace
}  // namespace kptest
