// Normal stills: averaging in 8 and 16 bits, binning, the look-up table and
// overlay, failures, the stream around a still; pixel-shift stills and the
// Capture dispatcher.
#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "pellcam/test_stills_support.h"

using camtest::CameraTest;
using camtest::Property;
using camtest::SdkCall;
using camtest::SdkSpy;
using stilltest::BlockMeans;
using stilltest::Convert24;
using stilltest::Convert48;
using stilltest::FrameTap;
using stilltest::MeanFrame;
using stilltest::TapScope;

namespace {

// The byte repeats in the 16-bit fill 0x5A5A, so both buffers hold one pattern. A still could by
// chance produce 0x5A in some samples, but not in a whole buffer, which is why Untouched compares
// entire buffers.
constexpr uint8_t kUntouched = 0x5A;

// Shared state for the still tests: cam and name come from the base fixture, and the output
// buffers and the exposure, gain and size variables are passed to the grabs. MakeOutputs reads the
// sensor size from cam, so Open has to come first, and it has to run again before a still whose
// untouched bytes are to be checked.
class StillsTest : public CameraTest {
 protected:
  // Output buffers for the full sensor (24 bits: for pixel shift at `factor`),
  // filled with a value a still would not leave everywhere.
  void MakeOutputs(int factor = 1) {
    const size_t n = static_cast<size_t>(cam->sensor_width) * cam->sensor_height;
    // Pixel shift enlarges both sides, hence factor squared: a 1280 x 1024 sensor needs 3,932,160
    // bytes at factor 1 and sixteen times that at factor 4. The 48-bit buffer below stays at
    // sensor size, since _grab_shift takes no 48-bit output.
    rgb24.assign(n * factor * factor * 3, kUntouched);
    rgb48.assign(n * 3, 0x5A5A);
  }
  // Looks at the full length of both buffers, so a single sample changed anywhere, even past the
  // size of the still, makes it false.
  bool Untouched() const {
    return std::all_of(rgb24.begin(), rgb24.end(), [](uint8_t v) { return v == kUntouched; }) &&
           std::all_of(rgb48.begin(), rgb48.end(), [](uint16_t v) { return v == 0x5A5A; });
  }
  // The grabs take the 48-bit output as bytes. Fetch the pointer after MakeOutputs, because assign
  // may move the vector's storage.
  uint8_t* Out48() { return reinterpret_cast<uint8_t*>(rgb48.data()); }
  // Copies the leading w x h pixels, which are packed without row padding. A binned still fills
  // just the front of the buffer, so this has to be called with the size the grab returned. The
  // cast widens the product before it can overflow an int.
  std::vector<uint8_t> First24(int w, int h) const {
    return {rgb24.begin(), rgb24.begin() + static_cast<ptrdiff_t>(w) * h * 3};
  }
  std::vector<uint16_t> First48(int w, int h) const {
    return {rgb48.begin(), rgb48.begin() + static_cast<ptrdiff_t>(w) * h * 3};
  }

  std::vector<uint8_t> rgb24;
  std::vector<uint16_t> rgb48;
  float exposure = 5.0f;
  float gain = 1.0f;
  // -1 is a size no grab returns here: a refused still reports 0, so a 0 found afterwards was
  // written by the call and is not left over.
  int width = -1, height = -1;
};

// Reads the flag word that comes with the colour property; the property's value itself is not
// used. MeanFrame needs the answer to put 16-bit samples together from their two bytes.
bool LowByteFirst(KORCAM_HANDLE camera) {
  uint32_t flags = 0;
  Property(camera, KORCAM_PROP_COLOUR, &flags);
  return (flags & KORCAM_FLAG_LOW_BYTE_FIRST) != 0;
}

}  // namespace

// ---- averaging ----

TEST_F(StillsTest, AveragedStillsAreTheMeanOfTheFramesTaken) {
  Attach("colour1m");  // noise and a moving stage: every frame differs
  cam = Open();
  ASSERT_FALSE(name.empty());
  for (int snapshot : {0, 1}) {
    for (int shots : {1, 2, 4, 8}) {
      SCOPED_TRACE(testing::Message() << "snapshot " << snapshot << ", shots " << shots);
      MakeOutputs();
      // The tap records the raw frames of the still taken inside its scope. A new scope for each
      // combination keeps the frame count and the mean from mixing with those of the still before.
      TapScope tap;
      ASSERT_EQ(cam->_grab_whole(&width, &height, shots, 1, &exposure, &gain, rgb24.data(), nullptr, snapshot), 1);
      const auto frames = FrameTap::Get().Frames();
      ASSERT_EQ(static_cast<int>(frames.size()), shots);
      // Tells the two paths apart: a snapshot still reads each of its frames by the fast read, a
      // streamed one uses none.
      EXPECT_EQ(FrameTap::Get().FastReads(), snapshot ? shots : 0);
      // Guards the test itself: if the frames were equal, their mean would equal the first of
      // them, and a still that skipped averaging would pass the comparison below.
      if (shots > 1) {
        EXPECT_NE(frames[0], frames[1]);
      }
      EXPECT_EQ(width, 1280);
      EXPECT_EQ(height, 1024);
      // The raw frames are averaged first and the mean is converted once. Converting each frame
      // and then averaging the pictures could round differently, and the comparison allows no
      // difference.
      EXPECT_TRUE(First24(width, height) == Convert24(*cam, MeanFrame(frames, false, true)));
    }
  }
}

// 16-bit stills from cameras of both sample byte orders: the mean of the
// samples' values, the 48-bit conversion, and its high bytes as 24 bits.
TEST_F(StillsTest, SixteenBitStillsAverageSampleValuesInEitherByteOrder) {
  for (const char* model : {"colour1m", "colour3m"}) {
    SCOPED_TRACE(model);
    Attach(model);
    cam = Open();
    ASSERT_FALSE(name.empty());
    const bool low = LowByteFirst(cam->camera);
    // Pins which model has which byte order. If both models had the same one, the loop would test
    // a single order twice.
    EXPECT_EQ(low, std::string(model) == "colour1m");
    MakeOutputs();
    TapScope tap;
    // Three shots make the divisor something other than a power of two, so an average done by
    // shifting bits would show up. Passing the 48-bit buffer along with the 24-bit one is what
    // makes this a 16-bit still.
    ASSERT_EQ(cam->_grab_whole(&width, &height, 3, 1, &exposure, &gain, rgb24.data(), Out48(), 0), 1);
    const auto frames = FrameTap::Get().Frames();
    ASSERT_EQ(frames.size(), 3u);
    // A raw frame holds one two-byte sample per sensor pixel; the three colours come from the
    // conversion.
    ASSERT_EQ(frames[0].size(), static_cast<size_t>(cam->pixels) * 2);
    const std::vector<uint16_t> expected = Convert48(*cam, MeanFrame(frames, true, low));
    EXPECT_TRUE(First48(width, height) == expected);
    std::vector<uint8_t> high(expected.size());
    // The 24-bit picture is cut down from the 48-bit one without rounding: 0x12FF becomes 0x12,
    // not 0x13.
    std::transform(expected.begin(), expected.end(), high.begin(), [](uint16_t v) { return v >> 8; });
    EXPECT_TRUE(First24(width, height) == high);
    cam.reset();
  }
}

// ---- binning ----

TEST_F(StillsTest, BinnedStillsAreBlockMeansInSizesOfEights) {
  struct Case {
    const char* model;
    int factor, width, height;
  };
  // Sizes are divided by the factor and then rounded down to a multiple of 8. At factor 3, 1280 /
  // 3 = 426 becomes 424 and 1024 / 3 = 341 becomes 336, so some columns and rows at the edge of
  // the sensor do not reach the still.
  const Case cases[] = {{"colour1m", 1, 1280, 1024},
                        {"colour1m", 2, 640, 512},
                        {"colour1m", 3, 424, 336},
                        {"colour1m", 4, 320, 256},
                        {"colour3m", 3, 680, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " factor " << c.factor);
    Attach(c.model);
    cam = Open();
    ASSERT_FALSE(name.empty());
    for (int sixteen : {0, 1}) {
      MakeOutputs();
      TapScope tap;
      ASSERT_EQ(cam->_grab_whole(&width, &height, 1, c.factor, &exposure, &gain, rgb24.data(),
                                 sixteen ? Out48() : nullptr, 0),
                1);
      EXPECT_EQ(width, c.width);
      EXPECT_EQ(height, c.height);
      const auto frames = FrameTap::Get().Frames();
      ASSERT_EQ(frames.size(), 1u);
      // The full sensor size is the row stride of the unbinned picture, which BlockMeans needs to
      // find the blocks. The expected picture is converted at full size first and binned second.
      const int W = cam->sensor_width, H = cam->sensor_height;
      if (sixteen)
        EXPECT_TRUE(First48(width, height) == BlockMeans(Convert48(*cam, frames[0]), W, H, c.factor));
      else
        EXPECT_TRUE(First24(width, height) == BlockMeans(Convert24(*cam, frames[0]), W, H, c.factor));
    }
    cam.reset();
  }
}

// ---- what is laid on a still ----

TEST_F(StillsTest, LookUpTableThenOverlayAreAppliedBeforeBinning) {
  Attach("colour1m");
  cam = Open();
  ASSERT_FALSE(name.empty());
  {
    // The tables are filled and switched on under one hold of the lock, so code that takes the
    // lock cannot meet a half-written table. The inner block ends the hold before the still is
    // taken.
    std::lock_guard<std::recursive_mutex> guard(lut.lock);
    // An inverting table makes the order of steps visible: an overlay blue of 10 laid on after the
    // table stays 10, but would come out as 245 if the table ran last.
    for (int v = 0; v < 256; ++v)
      lut.table_red[v] = lut.table_green[v] = lut.table_blue[v] = static_cast<uint8_t>(255 - v);
    for (int v = 0; v < 65536; ++v)
      lut.table16_red[v] = lut.table16_green[v] = lut.table16_blue[v] = static_cast<uint16_t>(65535 - v);
    lut.applied = 1;
  }
  // A 16 x 8 overlay in the bottom-right corner: its left half white
  // (transparent), its right half blue, green, red = 10, 20, 30.
  const int ow = 16, oh = 8, s = pellcam::CBitmapOverlay::kUnitSlot;
  overlay.width[s] = ow;
  overlay.height[s] = oh;
  overlay.pixels[s] = new uint8_t[ow * oh * 3];
  overlay.pixels16 = new uint16_t[ow * oh * 3];
  for (int i = 0; i < ow * oh; ++i) {
    // Columns 0 to 7 of the 16 are white and columns 8 to 15 coloured. The stamp below leaves the
    // white half out, so those picture pixels must show through unchanged.
    const bool white = i % ow < ow / 2;
    const uint8_t px[3] = {static_cast<uint8_t>(white ? 255 : 10), static_cast<uint8_t>(white ? 255 : 20),
                           static_cast<uint8_t>(white ? 255 : 30)};
    for (int k = 0; k < 3; ++k) {
      overlay.pixels[s][i * 3 + k] = px[k];
      // The 16-bit overlay holds the 8-bit value in the high byte: 10 becomes 2560 and white
      // becomes 65280, not 65535. The transparent test therefore has to recognise 65280 as white.
      overlay.pixels16[i * 3 + k] = static_cast<uint16_t>(px[k] << 8);
    }
  }
  overlay.placement = 3;
  overlay.loaded = 1;
  overlay.on_capture = 1;

  const int W = cam->sensor_width, H = cam->sensor_height;
  for (int sixteen : {0, 1}) {
    SCOPED_TRACE(sixteen ? "16-bit" : "8-bit");
    MakeOutputs();
    TapScope tap;
    ASSERT_EQ(cam->_grab_whole(&width, &height, 1, 2, &exposure, &gain, rgb24.data(), sixteen ? Out48() : nullptr, 0),
              1);
    const auto frames = FrameTap::Get().Frames();
    ASSERT_EQ(frames.size(), 1u);
    // Paints the coloured half of the overlay into the expected picture: the last 8 rows and last
    // 8 columns, with 10, 20 and 30 for the three channels, shifted by 8 for 16 bits. Binned by 2
    // this 8 x 8 patch becomes 4 x 4; an overlay laid on after binning would stay 8 x 8.
    auto stamp = [&](auto& frame, int shift) {
      for (int y = H - oh; y < H; ++y)
        for (int x = W - ow / 2; x < W; ++x)
          for (int k = 0; k < 3; ++k)
            frame[(static_cast<size_t>(y) * W + x) * 3 + k] = static_cast<uint16_t>((10 * (k + 1)) << shift);
    };
    if (sixteen) {
      auto expected = Convert48(*cam, frames[0]);
      // Same order as the still: invert the converted picture first, then stamp. Swapping the two
      // would invert the overlay colours as well.
      for (auto& v : expected) v = static_cast<uint16_t>(65535 - v);
      stamp(expected, 8);
      EXPECT_TRUE(First48(width, height) == BlockMeans(expected, W, H, 2));
    } else {
      auto expected = Convert24(*cam, frames[0]);
      for (auto& v : expected) v = static_cast<uint8_t>(255 - v);
      stamp(expected, 0);
      EXPECT_TRUE(First24(width, height) == BlockMeans(expected, W, H, 2));
    }
  }
}

// ---- failures ----

TEST_F(StillsTest, RefusedFactorsTakeNothingAndLeaveTheOutputs) {
  // Two cameras are attached, one without pixel shift and one with it, and they are opened in turn
  // as numbers 1 and 2.
  Attach("colour1m,shift1m");
  cam = Open(1);
  ASSERT_FALSE(name.empty());
  // Values on both sides of the accepted range 1 to 4. 8 is a power of two above the range, so a
  // check for powers of two alone would let it through.
  for (int factor : {0, 5, -1, 8}) {
    SCOPED_TRACE(factor);
    MakeOutputs();
    SdkSpy::Get().Clear();
    width = height = -1;
    EXPECT_EQ(cam->_grab_whole(&width, &height, 1, factor, &exposure, &gain, rgb24.data(), Out48(), 0), 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_TRUE(Untouched());
    // The refusal has to come before the SDK is touched: no stream stop, no format change, and so
    // nothing to restore.
    EXPECT_TRUE(SdkSpy::Get().Calls().empty());
  }
  // A model without pixel shift has no buffers for it.
  MakeOutputs(2);
  EXPECT_EQ(cam->_grab_shift(&width, &height, 1, 2, &exposure, &gain, rgb24.data()), 0);
  EXPECT_EQ(width, 0);
  EXPECT_TRUE(Untouched());

  cam = Open(2);
  ASSERT_FALSE(name.empty());
  ASSERT_EQ(cam->shift_kind, 1);
  for (int factor : {0, 5, -2}) {
    SCOPED_TRACE(factor);
    // Sized for the largest accepted factor, so that a still taken by mistake at a factor up to 4
    // would land inside the buffer and be caught by Untouched.
    MakeOutputs(4);
    TapScope tap;
    width = height = -1;
    EXPECT_EQ(cam->_grab_shift(&width, &height, 1, factor, &exposure, &gain, rgb24.data()), 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_TRUE(FrameTap::Get().Scans().empty());
    EXPECT_TRUE(Untouched());
  }
}

// A frame that cannot be taken fails the still, whichever frame of the
// average it is: the outputs stay as they were, the live stream comes back.
TEST_F(StillsTest, AFailedFrameFailsTheStillAndStreamingResumes) {
  Attach("colour1m");
  cam = Open();
  ASSERT_FALSE(name.empty());
  // Starts the live stream without a display, the state the still has to return to. The format
  // read next is the reference for the checks after each failure.
  ASSERT_EQ(cam->Preview(0, 0, 0), 1);
  KORCAM_FRAME_FORMAT live{};
  float liveRate = 0.0f;
  ASSERT_TRUE(korcam_get_format(cam->camera, &live, &liveRate));
  for (int snapshot : {0, 1}) {
    // Takes count from 0. Take 0 fails before anything has been summed; take 2 fails with two good
    // frames already in the sum, which must not reach the outputs as a partial mean.
    for (int failing : {0, 2}) {
      SCOPED_TRACE(testing::Message() << "snapshot " << snapshot << ", failing take " << failing);
      MakeOutputs();
      TapScope tap;
      FrameTap::Get().FailTake(failing);
      width = height = -1;
      EXPECT_EQ(cam->_grab_whole(&width, &height, 4, 1, &exposure, &gain, rgb24.data(), nullptr, snapshot), 0);
      EXPECT_EQ(width, 0);
      EXPECT_EQ(height, 0);
      EXPECT_TRUE(Untouched());
      KORCAM_FRAME_FORMAT now{};
      float rate = 0.0f;
      ASSERT_TRUE(korcam_get_format(cam->camera, &now, &rate));
      // The format has to come back byte for byte on the failure path too, not just after a good
      // still.
      EXPECT_EQ(std::memcmp(&now, &live, sizeof now), 0);
      EXPECT_EQ(korcam_stream_state(cam->camera, 0), KORCAM_STATE_NO_DISPLAY);
    }
  }
  EXPECT_EQ(cam->Preview(0, 0, 0), 1);
}

// ---- the stream around a still ----

// A streamed still: the stream stops, the full sensor is set at the model's
// still rate with the still's exposure and gain; afterwards the live exposure,
// gain, format and rate come back and the stream starts again.
TEST_F(StillsTest, StreamedStillSwitchesToTheFullSensorAndBack) {
  struct Case {
    const char* model;
    float rate;
  };
  for (const Case& c : {Case{"colour1m", 1000.0f}, Case{"fast2m", 10.0f}, Case{"slow3m", 8.0f}}) {
    SCOPED_TRACE(c.model);
    Attach(c.model);
    cam = Open();
    ASSERT_FALSE(name.empty());
    KORCAM_FRAME_FORMAT live{};
    float liveRate = 0.0f;
    ASSERT_TRUE(korcam_get_format(cam->camera, &live, &liveRate));
    std::vector<uint8_t> out(static_cast<size_t>(cam->pixels) * 3);
    float e = 7.0f, g = 2.0f;
    // Drops the calls made while opening and while reading the live format, so the list below
    // starts with the still's own first call.
    SdkSpy::Get().Clear();
    ASSERT_EQ(cam->_grab_whole(&width, &height, 1, 1, &e, &g, out.data(), nullptr, 0), 1);
    std::vector<SdkCall> calls;
    // Keeps stream control, format changes and the exposure and gain writes in their original
    // order. Other SDK calls made during the still are ignored and do not shift the indices
    // checked below.
    for (const auto& call : SdkSpy::Get().Calls())
      if (call.fn == "stream" || call.fn == "set_format" ||
          (call.fn == "set_property" && (call.id == KORCAM_PROP_EXPOSURE || call.id == KORCAM_PROP_GAIN)))
        calls.push_back(call);
    // Five calls to switch over and five to switch back. An assertion rather than an expectation,
    // because the lines below index up to 9.
    ASSERT_EQ(calls.size(), 10u);
    EXPECT_EQ(calls[0].fn, "stream");
    EXPECT_EQ(calls[0].id, KORCAM_STREAM_STOP);
    EXPECT_EQ(calls[1].fn, "set_format");
    EXPECT_EQ(calls[1].format.width, cam->sensor_width);
    EXPECT_EQ(calls[1].format.height, cam->sensor_height);
    EXPECT_EQ(calls[1].format.subsample_x, 1);
    // For set_format the recorded value is the frame rate; for a property write it is the value
    // written.
    EXPECT_FLOAT_EQ(calls[1].value, c.rate);
    EXPECT_EQ(calls[2].id, KORCAM_PROP_EXPOSURE);
    EXPECT_FLOAT_EQ(calls[2].value, 7.0f);
    EXPECT_EQ(calls[3].id, KORCAM_PROP_GAIN);
    EXPECT_FLOAT_EQ(calls[3].value, 2.0f);
    EXPECT_EQ(calls[4].fn, "stream");
    EXPECT_EQ(calls[4].id, KORCAM_STREAM_START);
    EXPECT_EQ(calls[5].id, KORCAM_STREAM_STOP);
    // On the way back the exposure and gain go first and the format after them, the reverse of the
    // way in. The stream restarts last, once the live settings are in place.
    EXPECT_FLOAT_EQ(calls[6].value, cam->parameters.exposure);
    EXPECT_FLOAT_EQ(calls[7].value, cam->parameters.gain);
    EXPECT_EQ(calls[8].fn, "set_format");
    EXPECT_EQ(std::memcmp(&calls[8].format, &live, sizeof live), 0);
    EXPECT_FLOAT_EQ(calls[8].value, liveRate);
    EXPECT_EQ(calls[9].id, KORCAM_STREAM_START);
    cam.reset();
  }
}

// A snapshot still lends the still readout speed (126) to property 106 and
// gives 106 its own value back afterwards.
TEST_F(StillsTest, SnapshotStillExchangesTheReadoutSpeeds) {
  Attach("colour1m");
  cam = Open();
  ASSERT_FALSE(name.empty());
  // The two speeds are set to different values, 1 for stills and 2 for live, so that both the
  // exchange and its undoing can be seen.
  ASSERT_TRUE(korcam_set_property(cam->camera, KORCAM_PROP_STILL_READOUT_SPEED, 1.0f, 0));
  ASSERT_TRUE(korcam_set_property(cam->camera, KORCAM_PROP_READOUT_SPEED, 2.0f, 0));
  std::vector<uint8_t> out(static_cast<size_t>(cam->pixels) * 3);
  SdkSpy::Get().Clear();
  ASSERT_EQ(cam->_grab_whole(&width, &height, 1, 1, &exposure, &gain, out.data(), nullptr, 1), 1);
  std::vector<camtest::PropertyWrite> speeds;
  for (const auto& w : camtest::PropertyWrites(SdkSpy::Get().Calls()))
    if (w.id == KORCAM_PROP_READOUT_SPEED || w.id == KORCAM_PROP_STILL_READOUT_SPEED) speeds.push_back(w);
  // The filter above also keeps writes to the still speed, so this list requires that it is read
  // but not written: the live property gets 1 for the still and 2 again afterwards.
  const std::vector<camtest::PropertyWrite> expected = {{KORCAM_PROP_READOUT_SPEED, 1.0f, 0x80000000u},
                                                        {KORCAM_PROP_READOUT_SPEED, 2.0f, 0x80000000u}};
  EXPECT_EQ(speeds, expected);
  EXPECT_FLOAT_EQ(Property(cam->camera, KORCAM_PROP_READOUT_SPEED), 2.0f);
}

// ---- pixel shift ----

// Factors 1 to 4 scan 1, 2, 4, 8 sub-frames into pictures 1 to 4 times the
// sensor; the output is the scans' mean with its rows turned bottom first.
// A case per factor: the large factors take a while, and ctest's shards spread them.
class PixelShiftFactor : public StillsTest, public testing::WithParamInterface<int> {};

TEST_P(PixelShiftFactor, ScansIntoItsSize) {
  const int factor = GetParam();
  Attach("shift1m");
  cam = Open();
  ASSERT_FALSE(name.empty());
  const int W = cam->sensor_width, H = cam->sensor_height;
  // Indexed by factor - 1, so factor 3 finds 4 sub-frames. A factor above 4 in the instantiation
  // below would read past the end.
  const int subframes[] = {1, 2, 4, 8};
  // Factor 2 is the case that averages two scans; the others are compared with a single one.
  const int shots = factor == 2 ? 2 : 1;
  SCOPED_TRACE(testing::Message() << "shots " << shots);
  // The buffer is sized for factor 4 whatever the factor under test. At factor 2 the still fills a
  // quarter of it, and the last check requires the rest to be unchanged; at factor 4 that rest is
  // empty and the check passes by itself.
  MakeOutputs(4);
  TapScope tap;
  ASSERT_EQ(cam->Capture(&width, &height, shots, factor, &exposure, &gain, rgb24.data(), nullptr, 0, 0), 1);
  EXPECT_EQ(width, factor * W);
  EXPECT_EQ(height, factor * H);
  const auto scans = FrameTap::Get().Scans();
  ASSERT_EQ(static_cast<int>(scans.size()), shots);
  EXPECT_EQ(scans[0].subframes, subframes[factor - 1]);
  const size_t row = static_cast<size_t>(width) * 3;
  std::vector<uint8_t> expected(row * height);
  for (int k = 0; k < height; ++k)
    for (size_t i = 0; i < row; ++i) {
      // Row k of the output comes from row height - 1 - k of the scan, so the first output row is
      // the scan's last.
      const size_t at = static_cast<size_t>(height - 1 - k) * row + i;
      unsigned sum = 0;
      for (const auto& s : scans) sum += s.picture[at];
      // The mean is cut, not rounded: 10 and 13 give 11.
      expected[k * row + i] = static_cast<uint8_t>(sum / scans.size());
    }
  EXPECT_TRUE(First24(width, height) == expected);
  EXPECT_TRUE(std::all_of(rgb24.begin() + static_cast<ptrdiff_t>(row) * height, rgb24.end(),
                          [](uint8_t v) { return v == kUntouched; }));
}

INSTANTIATE_TEST_SUITE_P(StillsTest, PixelShiftFactor, testing::Values(1, 2, 3, 4));

// Around a scan the light source reaches property 65 and the still's exposure
// and gain properties 20 and 40; afterwards the live values come back.
TEST_F(StillsTest, PixelShiftSetsTheLightSourceAndRestoresTheLiveValues) {
  Attach("shift1m");
  cam = Open();
  ASSERT_FALSE(name.empty());
  // The field is a plain int, so the store goes through atomic_ref for the sake of other threads
  // that may read it. The value 2 reaches the property as 3, one more than stored.
  std::atomic_ref<int>(cam->parameters.light_source).store(2);
  MakeOutputs(2);
  SdkSpy::Get().Clear();
  float e = 9.0f, g = 2.0f;
  ASSERT_EQ(cam->_grab_shift(&width, &height, 1, 2, &e, &g, rgb24.data()), 1);
  // This is the complete list of property writes, unfiltered, so an extra one fails the test. The
  // light source is the outer pair: set before exposure and gain, and put back to 0 after both are
  // restored.
  std::vector<camtest::PropertyWrite> expected = {{KORCAM_PROP_LIGHT_SOURCE, 3.0f, 0x80000000u},
                                                  {KORCAM_PROP_EXPOSURE, 9.0f, 0x80000000u},
                                                  {KORCAM_PROP_GAIN, 2.0f, 0x80000000u},
                                                  {KORCAM_PROP_EXPOSURE, cam->parameters.exposure, 0x80000000u},
                                                  {KORCAM_PROP_GAIN, cam->parameters.gain, 0x80000000u},
                                                  {KORCAM_PROP_LIGHT_SOURCE, 0.0f, 0x80000000u}};
  EXPECT_EQ(camtest::PropertyWrites(SdkSpy::Get().Calls()), expected);
}

// Without noise or stage drift one sub-frame is the frame a normal still
// takes: both stills show one picture, in one row order, whichever flip is set.
TEST_F(StillsTest, PixelShiftAtFactorOneIsTheNormalStillOfTheScene) {
  Attach("shift1m:noise=0:stage=0");
  cam = Open();
  ASSERT_FALSE(name.empty());
  const int W = cam->sensor_width, H = cam->sensor_height;
  for (int flipV : {0, 1}) {
    SCOPED_TRACE(flipV);
    // The new flip value has to be stored before Update_Flip is called, and both before the two
    // stills, so that they are taken under the same setting.
    std::atomic_ref<int>(cam->parameters.flip_v).store(flipV);
    cam->Update_Flip();
    std::vector<uint8_t> normal(static_cast<size_t>(W) * H * 3), shifted(normal.size());
    ASSERT_EQ(cam->_grab_whole(&width, &height, 1, 1, &exposure, &gain, normal.data(), nullptr, 0), 1);
    ASSERT_EQ(cam->_grab_shift(&width, &height, 1, 1, &exposure, &gain, shifted.data()), 1);
    EXPECT_TRUE(normal == shifted);
  }
}

TEST_F(StillsTest, AFailedScanFailsThePixelShiftStill) {
  Attach("shift1m");
  cam = Open();
  ASSERT_FALSE(name.empty());
  // With two shots, failing scan 1 leaves one good scan behind; the still must fail all the same
  // instead of returning that scan alone.
  for (int failing : {0, 1}) {
    SCOPED_TRACE(failing);
    MakeOutputs(2);
    TapScope tap;
    FrameTap::Get().FailTake(failing);
    EXPECT_EQ(cam->_grab_shift(&width, &height, 2, 2, &exposure, &gain, rgb24.data()), 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_TRUE(Untouched());
  }
}

// A model whose pixel shift spares 16-bit stills at factor 1 takes a normal
// 16-bit still there, and an 8-bit pixel-shift still at factor 2.
TEST_F(StillsTest, CaptureTakesANormalSixteenBitStillAtFactorOneOnShiftKindTwo) {
  Attach("shift2m");
  cam = Open();
  ASSERT_FALSE(name.empty());
  ASSERT_EQ(cam->shift_kind, 2);
  const int W = cam->sensor_width, H = cam->sensor_height;
  {
    MakeOutputs(2);
    TapScope tap;
    ASSERT_EQ(cam->Capture(&width, &height, 1, 1, &exposure, &gain, rgb24.data(), Out48(), 0, 1), 1);
    EXPECT_EQ(width, W);
    EXPECT_EQ(height, H);
    // No scan and exactly one ordinary frame show that the dispatcher took the normal path,
    // although the model can shift pixels.
    EXPECT_TRUE(FrameTap::Get().Scans().empty());
    const auto frames = FrameTap::Get().Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(First48(W, H) == Convert48(*cam, frames[0]));
  }
  {
    MakeOutputs(2);
    TapScope tap;
    ASSERT_EQ(cam->Capture(&width, &height, 1, 2, &exposure, &gain, rgb24.data(), Out48(), 0, 1), 1);
    EXPECT_EQ(width, 2 * W);
    EXPECT_EQ(height, 2 * H);
    ASSERT_EQ(FrameTap::Get().Scans().size(), 1u);
    EXPECT_EQ(FrameTap::Get().Scans()[0].subframes, 2);
    // The 48-bit buffer was passed in here as well, but a pixel-shift still has no 16-bit result,
    // so it must keep its fill.
    EXPECT_TRUE(std::all_of(rgb48.begin(), rgb48.end(), [](uint16_t v) { return v == 0x5A5A; }));
  }
}
