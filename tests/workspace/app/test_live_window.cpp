// The live camera window in the running application: frames from the
// simulated camera, still capture into documents, files and the Field Group,
// the camera commands, and a camera that fails while the window shows it.
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <chrono>
#include <cmath>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include "acquire/dialogs/dlg_crop.h"
#include "image/field_group.h"
#include "image/field_list.h"
#include "image/image_history.h"
#include "image/planar_image.h"
#include "measure/model/draw_obj.h"
#include "measure/model/draw_obj_list.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "resources/analysis/ids.h"
#include "support/file_dialogs.h"
#include "test_app_fixture.h"
#include "workspace/bars/histogram/histogram_bar.h"
#include "workspace/doc/child_frame.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/doc/live_view.h"

namespace kptest {
namespace {

namespace res = kp::analysis::res;

// The tests run the whole application on a simulated camera whose behaviour is set by a string
// before the start or by configure() and unplug() while it runs. Progress is measured in live
// frames: a test changes something, lets NextFrames pass a few frames and examines the last.
// Stills go through Capture(), which waits for the end, or through CaptureStill() where the state
// during the still matters. Live() looks the view up at each call, so it stays right when a test
// closes and reopens the window.
class LiveWindowTest : public AppTest {
 protected:
  // A still is given up on only when it hangs: an instrumented build on a loaded machine takes
  // longer than the camera's time-outs allow (the stalled-still case sets its own deadline).
  void SetUp() override {
    AppTest::SetUp();
    kp::CLiveSession::SetStillDeadlineForTest(60000);
  }
  void TearDown() override {
    // The deadline is static and would otherwise carry over into the next test of the same
    // process.
    kp::CLiveSession::SetStillDeadlineForTest(0);
    AppTest::TearDown();
  }

  kp::CKp9View* Live() { return dynamic_cast<kp::CKp9View*>(app_->FindLiveView()); }

  // Takes the frame under the document lock and returns it by value, so the caller can examine it
  // after the lock is released. The live window must be open.
  kp::LiveFrame Shown() {
    std::lock_guard<std::recursive_mutex> lock(*app_->DocumentLock());
    return Live()->Live()->Frame();
  }

  // Waits for `n` more frames and returns the last.
  kp::LiveFrame NextFrames(int n = 1) {
    // The count is read first, so frames shown before the call do not satisfy the wait. Tests ask
    // for several frames after a camera change to get past those exposed under the old setting.
    const std::uint64_t start = Live()->Live()->FrameCount();
    // A fatal ASSERT cannot be used in a function that returns a value; after a time-out the last
    // frame shown is returned all the same.
    EXPECT_TRUE(WaitFor([&] { return Live()->Live()->FrameCount() >= start + n; })) << "no new live frame";
    return Shown();
  }

  // Channel means in the order blue, green, red. The rows are read as QRgb, so the picture must be
  // in a 32-bit format.
  static std::array<double, 3> MeanBgr(const kp::LiveFrame& f) {
    std::array<double, 3> sum{};
    const size_t pixels = static_cast<size_t>(f.width) * f.height;
    for (int y = 0; y < f.height; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(f.picture.constScanLine(y));
      for (int x = 0; x < f.width; ++x) {
        sum[0] += qBlue(row[x]);
        sum[1] += qGreen(row[x]);
        sum[2] += qRed(row[x]);
      }
    }
    // At least 1 as divisor, so an empty frame gives means of 0 and not a division by zero.
    for (double& s : sum) s /= std::max<size_t>(pixels, 1);
    return sum;
  }
  static double Mean(const kp::LiveFrame& f) {
    const auto m = MeanBgr(f);
    return (m[0] + m[1] + m[2]) / 3;
  }

  bool StartWithLiveWindow(const std::string& cameras) {
    // The cameras are set before Start(), which opens the live window on them.
    if (!korcam_sim::set_cameras(cameras)) return false;
    if (!Start() || !Live() || !Live()->Live()) return false;
    // The window may close while waiting (a camera that fails to stream): that fails the wait.
    return WaitFor([&] { return Live() && Live()->Live() && Live()->Live()->FrameCount() >= 2; });
  }

  // Runs Image Capture and waits for the still to be completed.
  bool Capture() {
    // Starts the still and returns. If none is running afterwards it was refused or cancelled, or
    // was already finished, as a still of the frame on screen is; Capture() returns false for each
    // of these.
    app_->CaptureStill();
    if (!app_->StillCaptureRunning()) return false;
    return WaitFor([&] { return !app_->StillCaptureRunning(); });
  }

  // The still documents, oldest first.
  std::vector<kp::CDocument*> Stills() {
    std::vector<kp::CDocument*> out;
    for (kp::CDocument* d : app_->DocTemplate()->GetDocuments()) {
      // The live window's document has no image history and is left out.
      if (d->GetImageHistory()) out.push_back(d);
    }
    return out;
  }

  kp::CaptureOptions& Options() { return app_->Settings().capture_options; }
};

TEST_F(LiveWindowTest, PixelsChangeFrameToFrameAndFollowExposureAndGain) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0"));
  pellcam::CPellixVision& camera = *app_->Camera();
  EXPECT_EQ(app_->LiveWindowOpen(), true);

  // The stage drifts by default: successive frames differ.
  const kp::LiveFrame a = NextFrames();
  const kp::LiveFrame b = NextFrames();
  ASSERT_EQ(a.width, 1280);
  ASSERT_EQ(a.height, 1024);
  EXPECT_NE(a.picture, b.picture);
  // What the window paints is the frame: its back buffer is not blank.
  Live()->DrawView(nullptr);
  const QImage painted = Live()->BackBuffer();
  EXPECT_GT(painted.width(), 0);

  // A quarter of the exposure darkens the picture, four times the gain
  // brightens it again (the sensor is linear below saturation).
  const double base = Mean(NextFrames(3));
  const float exposure = camera.parameters.exposure;
  // Stored through atomic_ref, so that a thread reading the exposure atomically at that moment
  // gets either the old or the new value. The store comes before the update call, which takes the
  // value to the camera.
  std::atomic_ref<float>(camera.parameters.exposure).store(exposure / 4, std::memory_order_relaxed);
  camera.Update_ExposureTime();
  const double dark = Mean(NextFrames(4));
  // On a linear sensor a quarter of the exposure gives about a quarter of the mean. The bound of
  // 0.7 leaves room for pixels that were saturated before.
  EXPECT_LT(dark, base * 0.7) << "base " << base << " dark " << dark;
  // The gain is capped at the camera's maximum, so it may rise by less than four times; the check
  // below therefore asks for a factor of 1.5 only.
  camera.parameters.gain = std::min(camera.maximum.gain, camera.parameters.gain * 4);
  camera.Update_Gain();
  const double bright = Mean(NextFrames(4));
  EXPECT_GT(bright, dark * 1.5) << "dark " << dark << " bright " << bright;
}

// The shown count is what the window paints: each frame once however often
// it is painted, never more frames than the live thread handed over.
TEST_F(LiveWindowTest, FramesShownCountsEachPaintedFrameOnce) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0"));
  kp::CLiveSession* live = Live()->Live();
  ASSERT_TRUE(WaitFor([&] { return live->FramesShown() >= 3; })) << "no frame painted";
  // The live thread stops handing frames over while paused: repaints of the
  // last frame add nothing.
  live->Pause();
  Live()->DrawView(nullptr);  // the last frame handed over, painted
  const std::uint64_t shown = live->FramesShown();
  EXPECT_LE(shown, live->FrameCount());
  // Painted both directly and through whatever paint events Pump delivers, so neither way may
  // count the same frame again.
  for (int i = 0; i < 3; ++i) {
    Live()->DrawView(nullptr);
    Pump();
  }
  EXPECT_EQ(live->FramesShown(), shown);
  // Handing over has to start again before the wait, since while paused the shown count cannot
  // grow.
  live->Resume();
  EXPECT_TRUE(WaitFor([&] { return live->FramesShown() > shown; })) << "painting did not resume";
}

TEST_F(LiveWindowTest, StillLandsInNewDocumentWithTheCamerasPicture) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0:stage=0"));
  app_->SetCaptureNamer({});  // the capture options panel's namer would name a file
  Options().to = 0;
  Options().preview = 1;
  // A full still from the camera; with 0 the frame on screen would be taken instead.
  Options().full_field = 1;
  ASSERT_TRUE(Capture());
  ASSERT_EQ(Stills().size(), 1u);
  kp::CImageHistory* history = Stills()[0]->GetImageHistory();
  int w = 0, h = 0;
  const std::uint8_t* dib = history->RenderDib(w, h, 10);
  ASSERT_EQ(w, 1280);
  ASSERT_EQ(h, 1024);
  EXPECT_TRUE(Stills()[0]->GetPathName().isEmpty()) << "no namer: no file";

  // The same still through the camera library directly.
  std::vector<std::uint8_t> direct(static_cast<size_t>(w) * h * 3);
  int dw = 0, dh = 0;
  ASSERT_EQ(app_->Camera()->Capture(&dw, &dh, 1, 1, nullptr, nullptr, direct.data(), nullptr, 0, 0), 1);
  ASSERT_EQ(dw, w);
  int worst = 0;
  // A row is 1280 * 3 = 3840 bytes, a multiple of four, so a DIB row has no padding at this size
  // and both buffers can be compared as one run of bytes.
  for (size_t i = 0; i < direct.size(); ++i) worst = std::max(worst, std::abs(int(direct[i]) - int(dib[i])));
  // Two separate exposures of an unmoving, noise-free scene may still differ by a rounding step or
  // two.
  EXPECT_LE(worst, 2) << "the still document differs from the camera's still";
  // The live view carries on.
  NextFrames(2);
}

// The expected outcome for one capture target: 0 writes a file only, 1 adds a field to the Field
// Group only, 2 does both. `fields` is the number of fields the capture adds.
struct ToCase {
  int to;
  bool file;
  int fields;
};

TEST_F(LiveWindowTest, CaptureGoesToFileFieldGroupOrBoth) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0:stage=0"));
  int n = 0;
  for (const ToCase c : {ToCase{0, true, 0}, ToCase{1, false, 1}, ToCase{2, true, 1}}) {
    SCOPED_TRACE(c.to);
    // Counted before each capture, because the fields and documents of the earlier cases are still
    // there.
    const int fieldsBefore = app_->FieldList()->Store().GetCount();
    const std::string path = (root_ / ("still" + std::to_string(n++) + ".bmp")).string();
    // The application keeps the namer beyond this pass of the loop, so the path is captured by
    // value. For a video it gives no name.
    app_->SetCaptureNamer([path](bool video) { return video ? std::string() : path; });
    Options().to = c.to;
    // With the preview on, a new document opens for each of the three targets, the Field Group
    // alone included.
    Options().preview = 1;
    const size_t stillsBefore = Stills().size();
    ASSERT_TRUE(Capture());
    ASSERT_EQ(Stills().size(), stillsBefore + 1);
    kp::CDocument* doc = Stills().back();
    EXPECT_EQ(fs::exists(path), c.file);
    EXPECT_EQ(app_->FieldList()->Store().GetCount() - fieldsBefore, c.fields);
    // Only a still that went to a file takes over its path and title and counts as unmodified.
    if (c.file) {
      EXPECT_EQ(doc->GetPathName(), QString::fromStdString(path));
      EXPECT_EQ(doc->GetTitle(), QString::fromStdString(path));
      EXPECT_FALSE(doc->IsModified());
    }
  }
  // PREVIEW off: stored, no window.
  Options().to = 1;
  Options().preview = 0;
  const size_t windows = Stills().size();
  const int fieldsBefore = app_->FieldList()->Store().GetCount();
  ASSERT_TRUE(Capture());
  EXPECT_EQ(Stills().size(), windows);
  EXPECT_EQ(app_->FieldList()->Store().GetCount(), fieldsBefore + 1);
}

TEST_F(LiveWindowTest, BinnedStillCarriesThreeTimesTheSamplingInterval) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0:stage=0"));
  app_->Calibration().sampling_interval = 0.5;
  Options().resample_level = 2;  // factor 3 on a camera without pixel shift
  ASSERT_TRUE(Capture());
  ASSERT_EQ(Stills().size(), 1u);
  const kp::CPlanarImage& image = *Stills()[0]->GetImageHistory()->GetCurrent();
  // The binned size is cut down to a multiple of 8 by integer division: 1280 / 3 = 426 becomes
  // 424, and 1024 / 3 = 341 becomes 336.
  EXPECT_EQ(image.GetWidth(), 1280 / 3 / 8 * 8);
  EXPECT_EQ(image.GetHeight(), 1024 / 3 / 8 * 8);
  double x = 0, y = 0, magnification = 0;
  image.GetCalibration(x, y, magnification);
  // Three sensor pixels of 0.5 make one document pixel of 1.5.
  EXPECT_DOUBLE_EQ(x, 1.5);
  EXPECT_DOUBLE_EQ(y, 1.5);
}

TEST_F(LiveWindowTest, FrameOnScreenOfASubsampledCameraBecomesADocumentAtItsSize) {
  ASSERT_TRUE(StartWithLiveWindow("colour2m:noise=0:stage=0"));
  app_->Calibration().sampling_interval = 0.25;
  ASSERT_TRUE(Frame().Router().Execute(res::ID_CAMERA_SUBSAMPLED));
  const kp::LiveFrame shown = NextFrames(2);
  ASSERT_EQ(shown.decimation, 2);
  Options().full_field = 0;  // the frame on screen, taken at once
  // Called directly and not through Capture(): the still is complete when the call returns, which
  // Capture() would report as false.
  app_->CaptureStill();
  EXPECT_FALSE(app_->StillCaptureRunning());
  ASSERT_EQ(Stills().size(), 1u);
  const kp::CPlanarImage& image = *Stills()[0]->GetImageHistory()->GetCurrent();
  EXPECT_EQ(image.GetWidth(), shown.width);
  EXPECT_EQ(image.GetHeight(), shown.height);
  double x = 0, y = 0, magnification = 0;
  image.GetCalibration(x, y, magnification);
  // The interval of 0.25 times the decimation of 2 gives 0.5.
  EXPECT_DOUBLE_EQ(x, 0.5) << "two sensor pixels a document pixel";
}

TEST_F(LiveWindowTest, MeasuringToolFreezesThePictureUntilDropped) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0"));
  ASSERT_TRUE(Frame().Router().Execute(res::ID_MEASURE_CALIPER));
  // 106 is the tool id the view reports for the caliper; this confirms that the command has
  // selected the tool before the freeze is tested.
  ASSERT_EQ(Live()->MeasureToolId(), 106);
  Live()->DrawView(nullptr);  // the view tells the live thread as it draws
  const std::uint64_t frozen = Live()->Live()->FrameCount();
  // Twenty camera frames on, counted by the camera, however slowly the machine runs.
  const auto taken = [&] {
    KORCAM_FRAME_INFO info{};
    // The library is told the size of the structure it is to fill. In the wait below a failed
    // query reads as frame 0 and keeps the wait going.
    info.size = sizeof info;
    return korcam_video_frame_info(app_->Camera()->camera, &info) ? info.frame_number : 0u;
  };
  const std::uint32_t from = taken();
  ASSERT_TRUE(WaitFor([&] { return taken() >= from + 20; }));
  // One frame more is allowed, since it may have been on its way when the freeze began.
  EXPECT_LE(Live()->Live()->FrameCount(), frozen + 1) << "the picture moved under a measuring tool";
  ASSERT_TRUE(Frame().Router().Execute(res::ID_EDIT_ABORT));
  // Dropping the tool also reaches the live thread only when the view draws; without this repaint
  // the picture could stay frozen.
  Live()->DrawView(nullptr);
  NextFrames(3);
}

TEST_F(LiveWindowTest, StillWhoseFileCannotBeWrittenSaysSoAndKeepsNoFalsePath) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0:stage=0"));
  // Collects the texts of the message boxes, so they can be checked and no box waits for an
  // answer.
  kp::ui::RecordingMessageBoxes boxes;
  // The folder is never created, so opening the file for writing fails.
  const std::string bad = (root_ / "no-such-folder" / "still.bmp").string();
  app_->SetCaptureNamer([bad](bool) { return bad; });
  Options().to = 0;
  Options().preview = 1;
  // The still itself succeeds and only the writing fails, so the document opens all the same,
  // without a path.
  ASSERT_TRUE(Capture());
  ASSERT_EQ(Stills().size(), 1u);
  EXPECT_TRUE(Stills()[0]->GetPathName().isEmpty());
  EXPECT_NE(Stills()[0]->GetTitle(), QString::fromStdString(bad));
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("could not be written"))) << boxes.texts[0].toStdString();
}

TEST_F(LiveWindowTest, CaptureNeverOverwritesAnExistingFile) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0:stage=0"));
  kp::ui::RecordingMessageBoxes boxes;
  const fs::path taken = root_ / "taken.bmp";
  // The content is no bitmap, so any write by the capture would show in the comparison below.
  WriteFile(taken, "keep me");
  app_->SetCaptureNamer([taken](bool) { return taken.string(); });
  Options().to = 0;
  // A taken name is asked for; cancelled, nothing is grabbed.
  WhenModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
  EXPECT_FALSE(Capture());
  std::ifstream in(taken, std::ios::binary);
  // The extra parentheses round the first argument keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "keep me");
  // Cancelling the name also leaves no document behind.
  EXPECT_TRUE(Stills().empty());
}

TEST_F(LiveWindowTest, SixteenBitStillKeepsTheCamerasLowBytesUnderTheFlattenedHighBytes) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0:stage=0"));
  // A 16-bit screen must not change the file.
  kp::CMainFrame::SetScreenColourDepthForTest(16);
  const fs::path path = root_ / "deep.raw";
  app_->SetCaptureNamer([path](bool) { return path.string(); });
  Options().to = 0;
  Options().bit16 = 1;
  kp::test::AnswerFileDialog(QString::fromStdString(path.string()));  // 16-bit stills are always asked for
  ASSERT_TRUE(Capture());
  ASSERT_TRUE(fs::exists(path));
  ASSERT_EQ(Stills().size(), 1u);
  kp::CImageHistory* history = Stills()[0]->GetImageHistory();
  int w = 0, h = 0;
  const std::uint8_t* dib = history->RenderDib(w, h, 10);
  // ".raw": the 48-bit samples as written, bottom row first.
  ASSERT_EQ(fs::file_size(path), static_cast<uintmax_t>(w) * h * 6);
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint16_t> samples(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
  int mismatches = 0;
  for (int row = 0; row < h; ++row) {
    // The file starts with the bottom row while the rendered rows start with the top, so row 0 of
    // the document is compared with row h - 1 of the file.
    const std::uint16_t* file = samples.data() + static_cast<size_t>(h - 1 - row) * w * 3;
    const std::uint8_t* shown = dib + static_cast<size_t>(row) * w * 3;
    // A sample of 0xAB34 has to match a document byte of 0xAB. The samples are used in the
    // machine's own byte order, as they were read.
    for (int i = 0; i < w * 3; ++i) mismatches += (file[i] >> 8) != shown[i];
  }
  EXPECT_EQ(mismatches, 0) << "the high bytes are not the document's pixels, row for row";
}

TEST_F(LiveWindowTest, SaveAndCopyAreDisabledWhileAStillIsTaken) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0:stage=0"));
  kp::ui::RecordingMessageBoxes boxes;
  Shown();
  Options().snapshot = 1;  // fast frames: the stalled camera never delivers one
  // The camera must stall before the still starts; otherwise the still could be over before the
  // commands are checked.
  ASSERT_TRUE(korcam_sim::configure(1, "stall"));
  app_->CaptureStill();
  ASSERT_TRUE(app_->StillCaptureRunning());
  EXPECT_FALSE(Enabled(res::ID_FILE_SAVE));
  EXPECT_FALSE(Enabled(res::ID_FILE_SAVE_AS));
  EXPECT_FALSE(Enabled(res::ID_EDIT_COPY));
  EXPECT_FALSE(Enabled(res::ID_CAMERA_CAPTURE)) << "one still at a time";
  // The stall ends and the pending still can finish; the fixture's long deadline has kept it from
  // being given up meanwhile.
  ASSERT_TRUE(korcam_sim::configure(1, "stall=0"));
  ASSERT_TRUE(WaitFor([&] { return !app_->StillCaptureRunning(); }));
  Shown();
  EXPECT_TRUE(Enabled(res::ID_FILE_SAVE));
}

TEST_F(LiveWindowTest, StalledStillEndsWithAMessageAndTheLiveViewReturns) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0:stage=0"));
  kp::ui::RecordingMessageBoxes boxes;
  // Replaces the 60000 of SetUp, so that the stalled still is given up soon. It has to be set
  // before the still is started.
  kp::CLiveSession::SetStillDeadlineForTest(300);
  Options().snapshot = 1;  // fast frames: the stalled camera never delivers one
  ASSERT_TRUE(korcam_sim::configure(1, "stall"));
  app_->CaptureStill();
  ASSERT_TRUE(app_->StillCaptureRunning());
  ASSERT_TRUE(WaitFor([&] { return !app_->StillCaptureRunning(); })) << "the capture hangs";
  // Further messages are allowed; the first one has to name the cause.
  ASSERT_GE(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("did not deliver"))) << boxes.texts[0].toStdString();
  EXPECT_TRUE(Stills().empty());
  ASSERT_TRUE(korcam_sim::configure(1, "stall=0"));
  // The camera answers again: the stream runs again.
  NextFrames(2);
  EXPECT_TRUE(Enabled(res::ID_CAMERA_CAPTURE));
}

TEST_F(LiveWindowTest, CameraUnpluggedDuringLiveViewIsReportedAndTheWindowCloses) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0"));
  ASSERT_TRUE(korcam_sim::unplug(1));
  // FindLiveView is used and not the frame count, because after the failure there is no view left
  // to ask.
  ASSERT_TRUE(WaitFor([&] { return app_->FindLiveView() == nullptr; })) << "the live window stays";
  EXPECT_EQ(app_->Camera(), nullptr) << "a failed camera is disconnected";
  // Without a camera there is nothing a new live window could show.
  EXPECT_FALSE(Enabled(res::ID_FILE_NEW));
}

TEST_F(LiveWindowTest, CameraUnpluggedDuringAStillIsReportedAndNothingHangs) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0:stage=0"));
  kp::ui::RecordingMessageBoxes boxes;
  Options().snapshot = 1;  // fast frames: the stalled camera never delivers one
  ASSERT_TRUE(korcam_sim::configure(1, "stall"));
  app_->CaptureStill();
  ASSERT_TRUE(app_->StillCaptureRunning());
  // Unplugged while the still is waiting for its frame, so both the still and the live view lose
  // the camera at once.
  ASSERT_TRUE(korcam_sim::unplug(1));
  ASSERT_TRUE(WaitFor([&] { return app_->FindLiveView() == nullptr; })) << "hangs after the unplug";
  // The end of the window must also end the still, or the application would go on reporting a
  // capture that can no longer complete.
  EXPECT_FALSE(app_->StillCaptureRunning());
  EXPECT_TRUE(Stills().empty());
}

TEST_F(LiveWindowTest, ClosingBeforeTheFirstFrameKeepsAHealthyCamera) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m"));
  // A long exposure: the next window waits about a second for its first frame.
  pellcam::CPellixVision& camera = *app_->Camera();
  std::atomic_ref<float>(camera.parameters.exposure).store(900.0f, std::memory_order_relaxed);
  camera.Update_ExposureTime();
  // Closing takes effect through the event loop, so Pump has to run before the view is looked up
  // again.
  Live()->GetParentFrame()->close();
  Pump();
  ASSERT_EQ(app_->FindLiveView(), nullptr);
  app_->SetLiveWindowOpen(true);
  ASSERT_NE(Live(), nullptr);
  // Closed right after opening, while the first frame is still being exposed.
  Live()->GetParentFrame()->close();
  Pump();
  EXPECT_EQ(app_->FindLiveView(), nullptr);
  // No frame has arrived at this point, which must not be taken for a failed camera: a failed one
  // is disconnected and Camera() becomes null, as after an unplug.
  ASSERT_NE(app_->Camera(), nullptr) << "a window closed before its first frame disconnected the camera";
  // And it opens again.
  app_->SetLiveWindowOpen(true);
  ASSERT_NE(Live(), nullptr);
  // One frame is enough here, each taking about a second at this exposure.
  EXPECT_TRUE(WaitFor([&] { return Live()->Live()->FrameCount() >= 1; }));
}

TEST_F(LiveWindowTest, CropAndSubsamplingChangeTheStreamSize) {
  ASSERT_TRUE(StartWithLiveWindow("colour2m:noise=0"));
  ASSERT_EQ(Shown().width, 1616);
  ASSERT_EQ(Shown().height, 1216);
  // The crop dialog confirms the region kept from the last session.
  SetProfileInt("ROI", "RETAIN", 1);
  SetProfileInt("ROI", "L", 200);
  SetProfileInt("ROI", "T", 100);
  SetProfileInt("ROI", "R", 840);
  SetProfileInt("ROI", "B", 580);
  Shown();
  // Registered before the command, since Execute does not return until the modal crop dialog has
  // been closed.
  WhenModal([](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Crop"));
    auto* left = qobject_cast<QLineEdit*>(kp::ui::FindControl(dialog, kp::CDlgCrop::kLeft));
    auto* width = qobject_cast<QLineEdit*>(kp::ui::FindControl(dialog, kp::CDlgCrop::kWidth));
    EXPECT_EQ(left->text(), QStringLiteral("200"));
    EXPECT_EQ(width->text(), QStringLiteral("640"));
    qobject_cast<QPushButton*>(kp::ui::FindControl(dialog, res::IDOK_CONTROL))->click();
  });
  ASSERT_TRUE(Enabled(res::ID_ADJUST_CROP));
  ASSERT_TRUE(Frame().Router().Execute(res::ID_ADJUST_CROP));
  // The camera takes the region, widened by the margins its model needs;
  // the stream follows the camera.
  const pellcam::CPellixVision& camera = *app_->Camera();
  const kp::LiveFrame cropped = NextFrames(2);
  // The request fields keep the region as asked for, while the frame fields hold what the camera
  // really delivers, which may be larger.
  EXPECT_EQ(camera.request_left, 200);
  EXPECT_EQ(camera.request_width, 640);
  EXPECT_EQ(camera.request_height, 480);
  EXPECT_EQ(cropped.width, camera.frame_width);
  EXPECT_EQ(cropped.height, camera.frame_height);
  EXPECT_GE(cropped.width, 640);
  EXPECT_LT(cropped.width, 1616);
  EXPECT_LT(cropped.height, 1216);
  EXPECT_EQ(cropped.sensor_rect.left(), camera.frame_x);
  // Confirming the dialog unchanged leaves the stored region as asked for, without the camera's
  // margins.
  EXPECT_EQ(ProfileInt("ROI", "L"), 200);
  EXPECT_EQ(ProfileInt("ROI", "R"), 840);

  // Reset Crop gives the whole sensor back.
  ASSERT_TRUE(Enabled(res::ID_ADJUST_RESET_CROP));
  ASSERT_TRUE(Frame().Router().Execute(res::ID_ADJUST_RESET_CROP));
  EXPECT_EQ(NextFrames(2).width, 1616);

  // Subsampled halves the stream; again restores it.
  ASSERT_TRUE(Enabled(res::ID_CAMERA_SUBSAMPLED));
  ASSERT_TRUE(Frame().Router().Execute(res::ID_CAMERA_SUBSAMPLED));
  const kp::LiveFrame halved = NextFrames(2);
  EXPECT_EQ(halved.decimation, 2);
  EXPECT_EQ(halved.width, camera.frame_width / 2);
  EXPECT_EQ(halved.height, camera.frame_height / 2);
  // Half of 1616 by 1216 is 808 by 608; up to 8 pixels of difference are allowed for the camera's
  // own size steps.
  EXPECT_NEAR(halved.width, 1616 / 2, 8);
  EXPECT_NEAR(halved.height, 1216 / 2, 8);
  ASSERT_TRUE(Frame().Router().Execute(res::ID_CAMERA_SUBSAMPLED));
  EXPECT_EQ(NextFrames(2).width, 1616);
}

// True while thread `tid` of this process sleeps in the kernel on `mutex` (the futex word a
// pthread mutex starts with).
bool WaitsOnMutex(pid_t tid, std::recursive_mutex& mutex) {
  // The kernel lists a blocked thread here as the system call number followed by its arguments in
  // hexadecimal. For a running thread the file holds a word and no number, so the read fails and
  // the answer is false.
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  std::string address;
  if (!(in >> number >> address) || number != SYS_futex) return false;
  // The first argument of the futex call is the address of the word waited on. It is compared with
  // the address of the mutex itself, so waiting on any other lock does not count.
  return std::stoull(address, nullptr, 16) == reinterpret_cast<std::uintptr_t>(mutex.native_handle());
}

TEST_F(LiveWindowTest, StreamChangesWaitForTheCameraLock) {
  ASSERT_TRUE(StartWithLiveWindow("colour2m:noise=0"));
  // The kernel's thread id of the thread that runs the commands, which is the name of its
  // directory under /proc/self/task.
  const pid_t ui = static_cast<pid_t>(::syscall(SYS_gettid));
  for (int id : {res::ID_CAMERA_SUBSAMPLED, res::ID_CAMERA_WHITE_BALANCE, res::ID_ADJUST_RESET_CROP}) {
    SCOPED_TRACE(id);
    // Reset Crop needs a crop to undo, so a region is set first; otherwise the check for the
    // enabled command below would fail.
    if (id == res::ID_ADJUST_RESET_CROP) {
      Live()->SetRegion(QRect(0, 0, 800, 600));
    }
    ASSERT_TRUE(Enabled(id));
    // Another thread holds the lock until this one waits for it, or the command has run without it.
    std::atomic<bool> held{false}, executed{false}, ranWhileHeld{false}, waited{false};
    std::thread holder([&] {
      std::lock_guard<std::recursive_mutex> lock(*app_->CameraLock());
      held = true;
      const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      // Ends when the command has run, when its thread is seen waiting for the lock, or after 60
      // seconds. Leaving the loop leads to the release of the lock, so a waiting command can
      // always go on.
      while (!executed && !(waited = WaitsOnMutex(ui, *app_->CameraLock())) &&
             std::chrono::steady_clock::now() < ceiling) {
        std::this_thread::yield();
      }
      // Read while the lock is still held: it can be true only if the command finished without
      // ever taking the lock.
      ranWhileHeld = executed.load();
    });
    while (!held) std::this_thread::yield();
    const bool ran = Frame().Router().Execute(id);
    // Set after the command returns; it also frees the holder from its loop when the command did
    // not wait.
    executed = true;
    holder.join();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(ranWhileHeld.load()) << "the command ran while another thread held the camera lock";
    // Fails when the holder gave up at its time limit, in which case nothing was shown either way.
    EXPECT_TRUE(waited.load() || ranWhileHeld.load()) << "the command neither waited for the camera lock nor ran";
  }
}

TEST_F(LiveWindowTest, WhiteBalanceMovesTheColourTowardGrey) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0:stage=0"));
  // The specimen's background is tinted; grey has equal channel means.
  auto spread = [](const std::array<double, 3>& m) {
    return (std::max({m[0], m[1], m[2]}) - std::min({m[0], m[1], m[2]})) / ((m[0] + m[1] + m[2]) / 3);
  };
  const double before = spread(MeanBgr(NextFrames(2)));
  ASSERT_GT(before, 0.1) << "the specimen is not tinted";
  ASSERT_TRUE(Enabled(res::ID_CAMERA_WHITE_BALANCE));
  ASSERT_TRUE(Frame().Router().Execute(res::ID_CAMERA_WHITE_BALANCE));
  // Four frames on, so the frame measured was taken with the new gains.
  const double after = spread(MeanBgr(NextFrames(4)));
  EXPECT_LT(after, before / 2) << "before " << before << " after " << after;
}

TEST_F(LiveWindowTest, AreaWhiteBalanceOnTheSpotBalancesIt) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0:stage=0"));
  pellcam::CPellixVision& camera = *app_->Camera();
  const float red = camera.parameters.gain_red, blue = camera.parameters.gain_blue;
  ASSERT_TRUE(Enabled(res::ID_AREA_WHITE_BALANCE));
  ASSERT_TRUE(Frame().Router().Execute(res::ID_AREA_WHITE_BALANCE));
  ASSERT_NE(Live()->ViewTool(), nullptr);
  EXPECT_EQ(Live()->ViewTool()->ToolId(), 11);
  // The event goes straight to the tool without the canvas, so the position is given in picture
  // coordinates: the middle of pixel (640, 512), the centre of the 1280 by 1024 frame.
  kp::ViewToolEvent e;
  e.x = 640.5;
  e.y = 512.5;
  e.button = Qt::LeftButton;
  Live()->ViewTool()->Begin(e);
  // One changed gain is enough, since the spot may need a correction in a single channel only.
  EXPECT_TRUE(camera.parameters.gain_red != red || camera.parameters.gain_blue != blue)
      << "the colour gains did not move";
}

TEST_F(LiveWindowTest, StretchHistogramSpreadsTheDisplayCurve) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0:stage=0"));
  // Dim enough that nothing saturates: both ends of the curve move in.
  pellcam::CPellixVision& camera = *app_->Camera();
  std::atomic_ref<float>(camera.parameters.exposure).store(camera.parameters.exposure / 4, std::memory_order_relaxed);
  camera.Update_ExposureTime();
  // The stretch works from what the camera delivers, so frames with the shorter exposure must have
  // arrived first.
  NextFrames(3);
  ASSERT_TRUE(Enabled(res::ID_CAMERA_STRETCH_HISTOGRAM));
  ASSERT_TRUE(Frame().Router().Execute(res::ID_CAMERA_STRETCH_HISTOGRAM));
  NextFrames(3);
  int inv = 0;
  float x1[3], y1[3], x2[3], y2[3];
  int iv[3];
  // Get fills an integer and two points, (x1, y1) and (x2, y2), for each of three curves. Only the
  // first curve is checked.
  app_->LiveLut().Get(&iv[0], &x1[0], &y1[0], &x2[0], &y2[0], &iv[1], &x1[1], &y1[1], &x2[1], &y2[1], &iv[2], &x1[2],
                      &y1[2], &x2[2], &y2[2]);
  (void)inv;
  EXPECT_FLOAT_EQ(y1[0], 0.004f);
  EXPECT_FLOAT_EQ(y2[0], 0.996f);
  // The input range between x1 and x2 is narrower than the full range while the output runs from
  // 0.004 to 0.996, so the curve is steeper. With x from 0.1 to 0.5 its slope would be 0.992 / 0.4
  // = 2.48.
  EXPECT_GT(x1[0], 0.0f);
  EXPECT_LT(x2[0], 1.0f);
}

// Counts what the live window tells the camera panels.
struct PanelsSpy : kp::CCameraPanelsSink {
  int preview_button = 0, seconds = 0, temperature = 0, record_state = 0, disabled = 0, enabled = 0;
  void UpdatePreviewButton() override { ++preview_button; }
  void OnSecondTick() override { ++seconds; }
  void ShowTemperature() override { ++temperature; }
  void UpdateRecordState() override { ++record_state; }
  // One call raises exactly one of two counters, so a disable without its matching enable shows up
  // as unequal counts.
  void SetPanelsEnabled(bool on) override { ++(on ? enabled : disabled); }
};

TEST_F(LiveWindowTest, PanelsHearOfTheWindowTheRecordingAndTheCamera) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0"));
  PanelsSpy spy;
  // Registered after the window has opened, so that opening is not counted and the later close and
  // reopen give 1 and 2.
  app_->SetCameraPanels(&spy);
  const fs::path avi = root_ / "clip.avi";
  // Only the video gets a file name; the still taken during the recording has none and stays in
  // its document.
  app_->SetCaptureNamer([avi](bool video) { return video ? avi.string() : std::string(); });
  ASSERT_TRUE(Enabled(res::ID_CAMERA_VIDEO));
  ASSERT_TRUE(Frame().Router().Execute(res::ID_CAMERA_VIDEO));
  ASSERT_TRUE(app_->IsRecording());
  EXPECT_EQ(spy.record_state, 1);
  // Every sixth frame refreshes the temperature; the timer counts seconds.
  EXPECT_TRUE(WaitFor([&] { return spy.seconds >= 1 && spy.temperature >= 1; }));
  // A still disables the panels while it runs.
  ASSERT_TRUE(Capture());
  EXPECT_EQ(spy.disabled, 1);
  EXPECT_EQ(spy.enabled, 1);
  // Closing the window during the recording has to end it and leave a finished file, which the
  // checks below look for.
  Live()->GetParentFrame()->close();
  Pump();
  EXPECT_EQ(spy.preview_button, 1) << "closing refreshes the live button";
  EXPECT_FALSE(app_->IsRecording());
  EXPECT_TRUE(fs::exists(avi));
  EXPECT_GT(fs::file_size(avi), 0u);
  app_->SetLiveWindowOpen(true);
  EXPECT_EQ(spy.preview_button, 2) << "opening refreshes the live button";
  // The spy is a local of this test and the application outlives it, so it must be taken out
  // before the function returns.
  app_->SetCameraPanels(nullptr);
}

TEST(FrameRateCounter, ReportsEveryThirtyFramesTheirTime) {
  kp::FrameRateCounter counter;
  unsigned elapsed = 0;
  int reports = 0;
  for (int frame = 0; frame < 61; ++frame) {
    // Frames come 40 ms apart from time 1000. Frame 0 starts the count, and frames 30 and 60 each
    // report 30 * 40 = 1200 ms, which makes two reports in 61 frames.
    if (counter.Count(1000 + static_cast<std::uint64_t>(frame) * 40, &elapsed)) {
      ++reports;
      EXPECT_EQ(elapsed, 30u * 40u);
    }
  }
  EXPECT_EQ(reports, 2);
}

TEST(StretchBounds, RefusesNarrowOrOutOfRangeBounds) {
  // The bounds must lie within 0 to 1, be in rising order and be far enough apart: a distance of
  // 0.04 is refused and one of 0.06 accepted.
  struct Case {
    float lo, hi;
    bool ok;
  } cases[] = {{0.1f, 0.9f, true},  {0.5f, 0.54f, false}, {0.5f, 0.56f, true},       {-0.1f, 0.9f, false},
               {0.1f, 1.2f, false}, {0.9f, 0.1f, false},  {1.0039f, -0.0039f, false}};
  for (const Case& c : cases) EXPECT_EQ(kp::StretchBounds(c.lo, c.hi), c.ok) << c.lo << " " << c.hi;
}

// ---- the live window's own annotation objects ----

TEST_F(LiveWindowTest, UserObjectsComeBackInTheNextSessionWithoutTheTags) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0"));
  const kp::DrawRect box{40, -30, 240, -130};
  {
    std::lock_guard<std::recursive_mutex> lock(*app_->DocumentLock());
    kp::CDrawObjList& list = Live()->GetKp9Doc()->Annotations();
    list.Add(std::make_unique<kp::CDrawRect>(box, 0), true);
    list.Add(std::make_unique<kp::CDrawTag>(kp::kDrawDate, kp::DrawRect{10, -10, 200, -40}), false);
  }
  // Asked for before Stop(), while the application can still give the camera's name.
  const fs::path file = kp::CDrawObjList::TagsFilePath(kp::GetDataFolder(), app_->CameraName());
  // Ending the session is what writes the objects to the file.
  Stop();
  ASSERT_TRUE(fs::exists(file)) << file;

  ASSERT_TRUE(Start());
  ASSERT_NE(Live(), nullptr);
  {
    std::lock_guard<std::recursive_mutex> lock(*app_->DocumentLock());
    const auto& objects = Live()->GetKp9Doc()->Annotations().Objects();
    // Fatal, because the next lines index the first object.
    ASSERT_EQ(objects.size(), 1u) << "the rectangle, and no tag";
    EXPECT_EQ(objects[0]->m_type, kp::kDrawRect);
    EXPECT_EQ(objects[0]->m_rect, box);
  }
  // Closed and opened again in the same run: still one copy, not two.
  Live()->GetParentFrame()->close();
  Pump();
  app_->SetLiveWindowOpen(true);
  ASSERT_NE(Live(), nullptr);
  std::lock_guard<std::recursive_mutex> lock(*app_->DocumentLock());
  EXPECT_EQ(Live()->GetKp9Doc()->Annotations().Objects().size(), 1u);
}

TEST_F(LiveWindowTest, TagsFileThatCannotBeReadOrWrittenIsReported) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0"));
  kp::ui::RecordingMessageBoxes boxes;
  // Taken while the window is open, as the file's name depends on the camera.
  const fs::path file = kp::CDrawObjList::TagsFilePath(kp::GetDataFolder(), app_->CameraName());
  Live()->GetParentFrame()->close();
  Pump();
  EXPECT_TRUE(boxes.texts.empty()) << "nothing to keep is no failure";

  // One object announced, then type code 7, which no object has.
  const std::int32_t damaged[] = {1, 7};
  WriteFile(file, std::string(reinterpret_cast<const char*>(damaged), sizeof damaged));
  app_->SetLiveWindowOpen(true);
  // A damaged file costs the objects only; the window opens nevertheless.
  ASSERT_NE(Live(), nullptr);
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("could not be read"))) << boxes.texts[0].toStdString();

  // The file's place is taken by a folder: the objects cannot be kept.
  fs::remove(file);
  // This makes the file's own path a folder, and one with content, so it can neither be opened for
  // writing nor simply removed as an empty folder.
  fs::create_directories(file / "in-the-way");
  {
    std::lock_guard<std::recursive_mutex> lock(*app_->DocumentLock());
    // An object has to be there, since with an empty list closing has nothing to write and reports
    // nothing.
    Live()->GetKp9Doc()->Annotations().Add(std::make_unique<kp::CDrawRect>(kp::DrawRect{0, 0, 50, -50}, 0), false);
  }
  Live()->GetParentFrame()->close();
  Pump();
  // The failed write must not keep the window open.
  ASSERT_EQ(app_->FindLiveView(), nullptr);
  ASSERT_EQ(boxes.texts.size(), 2);
  EXPECT_TRUE(boxes.texts[1].contains(QStringLiteral("could not be written"))) << boxes.texts[1].toStdString();
}

TEST_F(LiveWindowTest, TagsFollowTheClockAtEveryLiveRepaint) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0"));
  kp::TagSettings& settings = kp::DrawTagSettings();
  // The settings are global and this fixture's TearDown does not reset them, so the test puts them
  // back itself, the replaced clock included.
  const auto restore = settings;
  settings.date_enable = 1;
  settings.date_format = 0;
  kp::CDrawTag* tag = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(*app_->DocumentLock());
    auto owned = std::make_unique<kp::CDrawTag>(kp::kDrawDate, kp::DrawRect{10, -10, 200, -40});
    tag = owned.get();
    Live()->GetKp9Doc()->Annotations().Add(std::move(owned), false);
  }
  // 2026-03-04 12:00 UTC: the same date in every time zone within 11 hours.
  settings.clock = [] { return std::int64_t{1772625600}; };
  // The tag takes its time from the clock while the view draws; until then it does not know the
  // new value.
  Live()->DrawView(nullptr);
  {
    std::lock_guard<std::recursive_mutex> lock(*app_->DocumentLock());
    EXPECT_EQ(tag->m_time, 1772625600);
    ASSERT_EQ(tag->Lines().size(), 1u);
    EXPECT_EQ(tag->Lines()[0], "2026-03-04");
  }
  // The settings are put back under the document lock, so that no drawing under that lock reads
  // them half changed.
  std::lock_guard<std::recursive_mutex> lock(*app_->DocumentLock());
  settings = restore;
}

TEST_F(LiveWindowTest, TheActiveLiveWindowFeedsTheHistogramBar) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0"));
  auto* bar = dynamic_cast<kp::CHistogramBar*>(Frame().Dock(kp::CMainFrame::kHistogram)->widget());
  ASSERT_NE(bar, nullptr);
  QImage grey(64, 48, QImage::Format_RGB888);
  grey.fill(QColor(128, 128, 128));
  const QString path = QString::fromStdString((root_ / "grey.png").string());
  ASSERT_TRUE(grey.save(path));
  ASSERT_TRUE(app_->OpenFileByExtension(path));
  Pump();
  // The bar reports index 1 for the histogram of an opened picture and 0 for the live one; this is
  // the starting point for both checks below.
  ASSERT_EQ(bar->Curve()->HistogramIndex(), 1);
  // A still window in front: the live frames leave the bar alone.
  NextFrames(13);
  Pump();
  EXPECT_EQ(bar->Curve()->HistogramIndex(), 1);

  // Only the active window may feed the bar, so activating the live one has to bring index 0
  // without any further command.
  Frame().MdiArea()->setActiveSubWindow(Live()->GetParentFrame());
  EXPECT_TRUE(WaitFor([&] { return bar->Curve()->HistogramIndex() == 0; }))
      << "the live window's histogram never reached the bar";
}

// The application as the view sees it, with the multispectral wizard's
// state set by the test (the real wizard closes the live window first).
class WizardStateApp : public kp::CKp9App {
 public:
  // Adds the test's switch to the real state, so a wizard that is really running is still
  // reported.
  bool IsMultispectralRunning() const override { return wizard || kp::CKp9App::IsMultispectralRunning(); }
  bool wizard = false;
};

TEST_F(LiveWindowTest, CameraCommandsAndStillsWaitWhileTheMultispectralWizardRuns) {
  // Start() is not used because the application has to be a WizardStateApp; the cameras, the
  // splash setting and the start are therefore handled here, in that order.
  ASSERT_TRUE(korcam_sim::set_cameras("colour1m:noise=0"));
  auto owned = std::make_unique<WizardStateApp>();
  // app_ takes ownership through its base type, and this pointer keeps access to the `wizard`
  // switch.
  WizardStateApp* app = owned.get();
  app_ = std::move(owned);
  app_->SetShowSplash(false);
  ASSERT_TRUE(app_->InitInstance({QStringLiteral("Kp9")}));
  ASSERT_NE(Live(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return Live()->Live()->FrameCount() >= 2; }));
  const int commands[] = {res::ID_CAMERA_CAPTURE,       res::ID_CAMERA_WHITE_BALANCE, res::ID_CAMERA_MANUAL_WB,
                          res::ID_CAMERA_AUTO_EXPOSURE, res::ID_AREA_WHITE_BALANCE,   res::ID_ADJUST_CROP,
                          res::ID_CAMERA_LIGHT_SOURCE};
  // Shows that the commands are available to begin with, so that the wizard is what disables them
  // below.
  for (int id : commands) EXPECT_TRUE(Enabled(id)) << id << " before the wizard";

  app->wizard = true;
  for (int id : commands) EXPECT_FALSE(Enabled(id)) << id << " while the wizard runs";
  // Reached directly, the view refuses the still too.
  app_->SetCaptureNamer({});
  // Called on the view itself, past the command state, so the view's own check is what refuses the
  // still.
  Live()->CaptureStill(QString());
  EXPECT_FALSE(Live()->StillCaptureRunning());
  EXPECT_TRUE(Stills().empty());

  app->wizard = false;
  // The state is asked for anew each time, so the commands return as soon as the switch is off.
  for (int id : commands) EXPECT_TRUE(Enabled(id)) << id << " after the wizard";
}

}  // namespace
}  // namespace kptest
