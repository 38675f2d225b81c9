/*
 * Runs the focus stacker, and the multi-focus job built around it, on synthetic series in which
 * each slice is sharp in one horizontal band. The stacker is initialised with the first slice,
 * takes the others in order through AddSlice, and gives the composite from Result. Its output is
 * held against the sharp source by signal-to-noise ratio, and byte for byte against a plain
 * version written out here. The job tests feed slices through a callback and compare the recorded
 * events, since their order is what a caller relies on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/compose/focus_stacker.h"
#include "image/compose/multi_focus.h"
#include "image/registration.h"
#include "tests/image/compose/compose_fixtures.h"

namespace kp {
namespace {

using test::TexturePicture;
using test::Window;

// For tests of return values, which turn on size and channel count; the pixel values don't matter
// there.
CPlanarImage Grey(int w, int h) {
  CPlanarImage img;
  img.Create(w, h, 1);
  return img;
}

// Each side must hold the window, a margin on both sides and the search step on both sides: 64 + 2
// x 32 = 128, so step 1 needs 130 and a side of 128 is refused. A window of 0 is accepted, while
// 24 is refused.
TEST(FocusStacker, InitRefusesWhatLeavesNoRoomForTheWindow) {
  struct Case {
    int w, h, step, window, margin, ok;
  };
  // With window 64 and margin 32 a side needs 2 x step + 128 pixels.
  const Case cases[] = {
      {128, 128, 0, 64, 32, 1}, {128, 128, 1, 64, 32, 0},  {130, 130, 1, 64, 32, 1}, {127, 200, 0, 64, 32, 0},
      {200, 127, 0, 64, 32, 0}, {200, 200, -1, 64, 32, 0}, {200, 200, 0, 24, 32, 0}, {200, 200, 0, 0, 32, 1},
      {200, 200, 0, 64, -1, 0}, {200, 200, 0, 39, 32, 1},
  };
  for (const Case& c : cases) {
    CFocusStacker s;
    EXPECT_EQ(s.Init(Grey(c.w, c.h), c.step, c.step, 4, c.window, c.margin), c.ok)
        << c.w << "x" << c.h << " step " << c.step << " window " << c.window;
  }
  // One stacker is initialised three times over, so a new Init must replace the window and depth
  // of the last. A depth of 99 is cut to the limit and 0 is raised to 1.
  CFocusStacker s;
  ASSERT_EQ(s.Init(Grey(200, 200), 0, 0, 4, 39, 32), 1);
  EXPECT_EQ(s.GetWindow(), 32);  // cut down to a multiple of 8
  ASSERT_EQ(s.Init(Grey(200, 160), 0, 0, 99, 64, 32), 1);
  EXPECT_EQ(s.GetDepth(), 8);  // ceil(log2(160))
  ASSERT_EQ(s.Init(Grey(200, 160), 0, 0, 0, 64, 32), 1);
  EXPECT_EQ(s.GetDepth(), 1);
}

TEST(FocusStacker, AddSliceRefusesOtherFormatsAndHalfGivenShifts) {
  CFocusStacker s;
  int dx = 0;
  EXPECT_EQ(s.AddSlice(Grey(128, 128), 0, 0, nullptr, nullptr, nullptr), 0);  // not ready
  ASSERT_EQ(s.Init(Grey(128, 128), 0, 0, 4, 64, 32), 1);
  EXPECT_EQ(s.AddSlice(Grey(136, 128), 0, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(s.AddSlice(Grey(128, 128), 0, 0, &dx, nullptr, nullptr), 0);
  // The refusals before this must leave the stacker ready, so a matching slice is still accepted.
  EXPECT_EQ(s.AddSlice(Grey(128, 128), 0, 0, nullptr, nullptr, nullptr), 1);
}

// A focus series: the sharp picture blurred everywhere but one band each.
std::vector<CPlanarImage> BandedSeries(const cv::Mat& sharp, int bands, int shiftPerSlice = 0) {
  // Leaves room for the windows to move right. With 280 columns, 4 bands and shift 3 the width is
  // 280 - 24 = 256, and the windows start at 12, 15, 18 and 21, so the last ends at 277, inside
  // the picture.
  const int w = sharp.cols - 2 * bands * shiftPerSlice, h = sharp.rows;
  std::vector<CPlanarImage> slices;
  for (int band = 0; band < bands; ++band) {
    cv::Mat blurred;
    cv::GaussianBlur(sharp, blurred, cv::Size(0, 0), 3.0);
    // Integer division: when h isn't a multiple of bands, the rows left over at the bottom are
    // sharp in no slice. 530 rows in 4 bands give 132 each and leave 2.
    const int bandHeight = h / bands;
    sharp(cv::Rect(0, band * bandHeight, sharp.cols, bandHeight))
        .copyTo(blurred(cv::Rect(0, band * bandHeight, sharp.cols, bandHeight)));
    // The intervals 0.5 and 0.25 and the magnification 40 differ from Window's defaults, so a test
    // can tell whether a result took its calibration from the slices.
    slices.push_back(Window(blurred, bands * shiftPerSlice + band * shiftPerSlice, 0, w, h, 0.5, 0.25, 40.0));
  }
  return slices;
}

TEST(FocusStacker, ComposesABandedSeriesBackToTheSharpPicture) {
  const cv::Mat sharp = TexturePicture(256, 256, 3, 17);
  const std::vector<CPlanarImage> slices = BandedSeries(sharp, 4);
  CFocusStacker s;
  ASSERT_EQ(s.Init(slices[0], 0, 0, 4, 64, 32), 1);
  // The slices are all cut at the same column, so a step of 0 and null shifts are enough here.
  for (std::size_t i = 1; i < slices.size(); ++i) ASSERT_EQ(s.AddSlice(slices[i], 0, 0, nullptr, nullptr, nullptr), 1);
  const auto result = s.Result();
  ASSERT_TRUE(result);
  const CPlanarImage reference = Window(sharp, 0, 0, 256, 256);
  const double composed = test::Psnr(*result, reference);
  const double single = test::Psnr(slices[0], reference);
  // Measured about 43-45 dB against about 23 dB for one slice.
  EXPECT_GT(composed, 38.0);
  // The gain over one slice matters as well as the absolute limit: it shows that the sharp bands
  // of the other slices were really merged in.
  EXPECT_GT(composed, single + 15.0);
  double x, y, m;
  result->GetCalibration(x, y, m);
  EXPECT_EQ(y, 0.25);
  EXPECT_EQ(m, 40.0);
}

TEST(FocusStacker, RegistersSlicesThatDriftAndComposesThemInTheFirstFrame) {
  // Each slice is cut 3 pixels further right: its content lies 3 pixels
  // left of the previous slice's.
  const cv::Mat sharp = TexturePicture(280, 256, 1, 23);
  const std::vector<CPlanarImage> slices = BandedSeries(sharp, 4, 3);
  CFocusStacker s;
  ASSERT_EQ(s.Init(slices[0], 6, 6, 4, 64, 32), 1);
  for (std::size_t i = 1; i < slices.size(); ++i) {
    // Starting values that no correct call leaves behind, so an output that was never written
    // fails the checks below.
    int dx = 99, dy = 99, ms = -1;
    ASSERT_EQ(s.AddSlice(slices[i], 0, 0, &dx, &dy, &ms), 1);
    // The shift is counted from the slice before, not from the first, so it stays 3 instead of
    // growing to 6 and 9.
    EXPECT_EQ(dx, 3) << i;
    EXPECT_EQ(dy, 0) << i;
    EXPECT_GE(ms, 0);
  }
  const auto result = s.Result();
  // Away from the right edge, which later slices no longer reach, the
  // composite is the sharp picture in the first slice's frame.
  const CPlanarImage reference = Window(sharp, 12, 0, slices[0].GetWidth(), 256);
  // Both pictures are cropped alike because Psnr takes its pixel count from the first one and
  // reads the second to the same length.
  const std::unique_ptr<CPlanarImage> inner = result->Crop(0, 0, 200, 256);
  const std::unique_ptr<CPlanarImage> innerRef = reference.Crop(0, 0, 200, 256);
  EXPECT_GT(test::Psnr(*inner, *innerRef), 28.0);
}

// The Part's steps spelled out with the plane operations, slice by slice.
std::unique_ptr<CPlanarImage> StraightStack(const std::vector<CPlanarImage>& slices, int step, int depth) {
  const CPlanarImage& first = slices[0];
  const int channels = first.GetChannels();
  std::vector<CLaplacianPyramid> pyramids(static_cast<std::size_t>(channels));
  for (int c = 0; c < channels; ++c) pyramids[c].Build(first.ToFloatPlane(c).MirrorPad(depth), depth);
  // registered collects the slices in the first frame and is carried from one to the next, while
  // previous keeps the last slice as it came.
  CPlanarImage registered = first, previous = first;
  int tx = 0, ty = 0;
  for (std::size_t i = 1; i < slices.size(); ++i) {
    int dx = 0, dy = 0;
    // Compares neighbouring slices, so the result is one step of the drift; tx and ty add the
    // steps up to the place in the first frame. The window 64 and margin 32 must equal those given
    // to Init in the test below, or the two results may differ.
    FindShift(previous, slices[i], dx, dy, step, step, 64, 32);
    tx += dx;
    ty += dy;
    for (int c = 0; c < channels; ++c) {
      registered.PastePlane(slices[i], tx, ty, c);
      CLaplacianPyramid p;
      p.Build(registered.ToFloatPlane(c).MirrorPad(depth), depth);
      pyramids[c].Accumulate(p);
    }
    previous = slices[i];
  }
  auto out = std::make_unique<CPlanarImage>(first);
  for (int c = 0; c < channels; ++c) {
    CFloatPlane full;
    // The collapsed plane has the padded size, so only the top-left part, as large as the first
    // slice, is kept.
    pyramids[c].Collapse(full);
    CFloatPlane plane(first.GetWidth(), first.GetHeight());
    plane.CopyTopLeftFrom(full);
    out->FromFloatPlane(c, plane);
  }
  return out;
}

TEST(FocusStacker, GivesExactlyThePlaneOperationsResult) {
  // Sizes below and above the band the stacker's pyramids stop at, depths 1 to 5.
  struct Case {
    int w, h, depth;
  };
  const Case cases[] = {{262, 200, 4}, {720, 530, 4}, {600, 300, 2}, {700, 400, 5}, {520, 260, 1}};
  for (const Case& c : cases) {
    // Four bands with shift 1 take 2 x 4 x 1 = 8 columns, so the slices come out exactly c.w wide.
    const cv::Mat sharp = TexturePicture(c.w + 8, c.h, 3, 29);
    const std::vector<CPlanarImage> slices = BandedSeries(sharp, 4, 1);
    CFocusStacker s;
    ASSERT_EQ(s.Init(slices[0], 4, 4, c.depth, 64, 32), 1);
    for (std::size_t i = 1; i < slices.size(); ++i) {
      int dx = 0, dy = 0;
      ASSERT_EQ(s.AddSlice(slices[i], 0, 0, &dx, &dy, nullptr), 1);
    }
    const auto fast = s.Result();
    const auto straight = StraightStack(slices, 4, c.depth);
    // Must hold before memcmp, which reads the same number of bytes from both pictures.
    ASSERT_EQ(fast->GetPlaneSize(), straight->GetPlaneSize());
    // No tolerance: a change in the stacker's arithmetic that alters even one rounded byte fails
    // here.
    EXPECT_EQ(std::memcmp(fast->GetData(), straight->GetData(), fast->GetPlaneSize() * 3), 0)
        << c.w << "x" << c.h << " depth " << c.depth;
  }
}

TEST(MultiFocusRun, ReportsEverySliceThenDone) {
  const cv::Mat sharp = TexturePicture(160, 160, 3, 3);
  const std::vector<CPlanarImage> slices = BandedSeries(sharp, 4);
  MultiFocusJob job;
  job.fieldCount = 4;
  // Hands out a new copy on each call, as the job takes ownership of the field. slices is captured
  // by reference and must outlive the run.
  job.field = [&](int i) { return std::make_unique<CPlanarImage>(slices[static_cast<std::size_t>(i)]); };
  std::vector<std::string> events;
  MultiFocusEvents ev;
  ev.progress = [&](int i, int n) { events.push_back("progress " + std::to_string(i) + "/" + std::to_string(n)); };
  ev.done = [&] { events.push_back("done"); };
  ev.stopped = [&](int i, bool a) { events.push_back("stopped " + std::to_string(i) + (a ? " abort" : " invalid")); };
  RunMultiFocus(job, ev);
  // Slice 0 only sets the stack up and reports no progress, so four fields give three reports. The
  // events are complete as soon as RunMultiFocus returns.
  EXPECT_EQ(events, (std::vector<std::string>{"progress 1/4", "progress 2/4", "progress 3/4", "done"}));
  CPlanarImage target = slices[0];
  ASSERT_TRUE(TakeMultiFocusResult(job, target));
  EXPECT_GT(test::Psnr(target, Window(sharp, 0, 0, 160, 160)), 28.0);
  CPlanarImage other = Grey(160, 160);
  EXPECT_FALSE(TakeMultiFocusResult(job, other));
}

TEST(MultiFocusRun, StopsAfterTheSliceInHandWhenAborted) {
  const cv::Mat sharp = TexturePicture(160, 160, 1, 4);
  const std::vector<CPlanarImage> slices = BandedSeries(sharp, 5);
  MultiFocusJob job;
  job.fieldCount = 5;
  job.field = [&](int i) { return std::make_unique<CPlanarImage>(slices[static_cast<std::size_t>(i)]); };
  std::vector<std::string> events;
  MultiFocusEvents ev;
  ev.progress = [&](int i, int) {
    events.push_back("progress " + std::to_string(i));
    // Sets the flag from inside the callback, which fixes the moment of the abort without a second
    // thread or any timing.
    if (i == 2) job.abort = true;  // pressed while slice 2 was merged
  };
  ev.done = [&] { events.push_back("done"); };
  ev.stopped = [&](int i, bool a) { events.push_back("stopped " + std::to_string(i) + (a ? " abort" : " invalid")); };
  RunMultiFocus(job, ev);
  EXPECT_EQ(events, (std::vector<std::string>{"progress 1", "progress 2", "stopped 2 abort"}));
  // The result and its slice number are read under the job's lock. An abort keeps what was merged
  // so far, here up to slice 2.
  std::lock_guard<std::mutex> lock(job.resultLock);
  EXPECT_EQ(job.resultSlice, 2);
}

TEST(MultiFocusRun, AnInvalidFirstFieldStopsBeforeAnyResult) {
  MultiFocusJob job;
  job.fieldCount = 2;
  job.stepDisplacement = 1;  // a 128-pixel field then has no room
  job.field = [&](int) { return std::make_unique<CPlanarImage>(Grey(128, 128)); };
  std::vector<std::string> events;
  MultiFocusEvents ev;
  ev.stopped = [&](int i, bool a) { events.push_back("stopped " + std::to_string(i) + (a ? " abort" : " invalid")); };
  ev.progress = [&](int, int) { events.push_back("progress"); };
  RunMultiFocus(job, ev);
  EXPECT_EQ(events, (std::vector<std::string>{"stopped 0 invalid"}));
  // The target has the same format as the fields, so the refusal comes from there being no result
  // to take.
  CPlanarImage target = Grey(128, 128);
  EXPECT_FALSE(TakeMultiFocusResult(job, target));
}

}  // namespace
}  // namespace kp
