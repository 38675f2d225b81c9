// Flat-field correction: the per-sample correction, calibration on a simulated vignetted field, and
// the gain file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

#include "capture/tools/engines/flat_field.h"
#include "capture/tools/engines/stub_sdk.h"

namespace kp::capture::test {
namespace {

FlatFieldGeometry Geometry(int32_t w, int32_t h, int32_t mode) {
  FlatFieldGeometry g;
  g.width = w;
  g.height = h;
  g.sensorWidth = w;
  g.sensorHeight = h;
  g.sampleMode = mode;
  return g;
}

TEST(FlatFieldCorrect, SampleArithmeticPerMode) {
  struct Case {
    const char* what;
    int32_t mode;
    std::vector<uint8_t> in;
    double gain;
    std::vector<uint8_t> out;
  };
  const Case cases[] = {
      {"8-bit limited", 0, {200}, 1.5, {255}},
      {"8-bit halved", 0, {200}, 0.5, {100}},
      {"dead pixel gain", 0, {1}, 999999.0, {255}},
      {"16-bit high byte first", 2, {0x01, 0x02}, 2.0, {0x02, 0x04}},
      {"16-bit low byte first", 1, {0x02, 0x01}, 2.0, {0x04, 0x02}},
      {"16-bit limited", 1, {0x00, 0x90}, 2.0, {0xFF, 0xFF}},
      {"unknown format passes", 3, {0x12, 0x34}, 2.0, {0x12, 0x34}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FlatFieldGeometry g = Geometry(1, 1, c.mode);
    std::vector<uint8_t> data = c.in;
    FlatFieldCorrect(g, &c.gain, 1, data.data(), static_cast<uint32_t>(data.size()));
    EXPECT_EQ(data, c.out);
  }
}

TEST(FlatFieldCorrect, SubSampledRowsAndColumnsMapToTheirSensorPositions) {
  // 8 x 8 sensor, 2 x 2 sub-sampling: a 4 x 4 frame. Only table position (row 4, column 5) has gain 2.
  FlatFieldGeometry g = Geometry(8, 8, 0);
  g.subX = g.subY = 2;
  std::vector<double> table(64, 1.0);
  table[4 * 8 + 5] = 2.0;
  std::vector<uint8_t> frame(16, 10);
  FlatFieldCorrect(g, table.data(), 64, frame.data(), 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(frame[i], i == 2 * 4 + 3 ? 20 : 10) << i;
  // Vertical binning passes unchanged.
  g.flagsY = 1;
  std::vector<uint8_t> binned(16, 10);
  FlatFieldCorrect(g, table.data(), 64, binned.data(), 16);
  EXPECT_EQ(binned, std::vector<uint8_t>(16, 10));
}

TEST(FlatFieldCorrect, InterleavedFrameTakesEvenThenOddTableRows) {
  FlatFieldGeometry g = Geometry(2, 4, 0);
  g.interleaved = true;
  // Table row r has gain r + 1.
  std::vector<double> table = {1, 1, 2, 2, 3, 3, 4, 4};
  std::vector<uint8_t> frame(8, 10);
  FlatFieldCorrect(g, table.data(), 8, frame.data(), 8);
  // Frame rows 0, 1 are sensor rows 0, 2; frame rows 2, 3 are sensor rows 1, 3.
  EXPECT_EQ(frame, (std::vector<uint8_t>{10, 10, 30, 30, 20, 20, 40, 40}));
}

TEST(FlatFieldCorrect, NeverReadsOutsideTheTable) {
  // A frame larger than the table (stale format): positions beyond the table are left alone.
  FlatFieldGeometry g = Geometry(4, 4, 0);
  std::vector<double> table(4, 2.0);  // one row only
  std::vector<uint8_t> frame(16, 10);
  FlatFieldCorrect(g, table.data(), 4, frame.data(), 16);
  EXPECT_EQ(frame[0], 20);
  EXPECT_EQ(frame[3], 20);
  for (int i = 4; i < 16; ++i) EXPECT_EQ(frame[i], 10);
}

// A simulated empty field: per mosaic class sensitivity, a radial fall-off to 60 % in the corners,
// and noise of +-2 levels.
struct VignettedField {
  int32_t w = 64, h = 48;
  uint32_t seed = 1;
  uint8_t Sample(int32_t x, int32_t y, std::mt19937& rng) const {
    static const double kClass[4] = {150, 200, 190, 120};
    const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
    const double fall = 1.0 - 0.2 * (dx * dx + dy * dy);
    std::uniform_int_distribution<int> noise(-2, 2);
    return static_cast<uint8_t>(std::lround(kClass[(y % 2) * 2 + x % 2] * fall) + noise(rng));
  }
  void Fill(uint8_t* frame, int32_t frameIndex) const {
    std::mt19937 rng(seed + frameIndex);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) frame[y * w + x] = Sample(x, y, rng);
  }
};

struct FlatFieldTest : ::testing::Test {
  StubSdk sdk;
  RecordingEnv rec;
  VignettedField field;
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("kp_ffc_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
       std::to_string(::getpid()));
  void SetUp() override {
    std::filesystem::create_directories(dir);
    sdk.properties[KORCAM_PROP_SENSOR_WIDTH] = 64;
    sdk.properties[KORCAM_PROP_SENSOR_HEIGHT] = 48;
    sdk.properties[KORCAM_PROP_COLOUR] = 1;
    // The preview runs sub-sampled at an offset; calibration must put it back.
    sdk.format = KORCAM_FRAME_FORMAT{8, 6, 32, 24, KORCAM_PIXEL_GREY8, 2, 0, 2, 0};
    sdk.scene = [this](int32_t i, uint8_t* frame, const KORCAM_FRAME_FORMAT& f) {
      ASSERT_EQ(f.width, 64);
      ASSERT_EQ(f.subsample_x, 1);
      field.Fill(frame, i);
    };
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

// Relative spread (standard deviation / mean) of one mosaic class.
double ClassSpread(const std::vector<uint8_t>& frame, int32_t w, int32_t h, int cls) {
  double sum = 0, sq = 0;
  int n = 0;
  for (int32_t y = cls / 2; y < h; y += 2)
    for (int32_t x = cls % 2; x < w; x += 2) {
      sum += frame[y * w + x];
      sq += double(frame[y * w + x]) * frame[y * w + x];
      ++n;
    }
  const double mean = sum / n;
  return std::sqrt(sq / n - mean * mean) / mean;
}

TEST_F(FlatFieldTest, CalibrationFlattensAVignettedField) {
  CFlatField ff(FakeCamera(), nullptr, &sdk, rec.Env());
  ASSERT_EQ(ff.Calibrate(), 1);
  EXPECT_TRUE(ff.HasTable());
  EXPECT_EQ(ff.TableWidth(), 64);
  // The stream's own format is back, and the stream restarted into the window.
  EXPECT_EQ(sdk.format.width, 32);
  EXPECT_EQ(sdk.format.subsample_x, 2);
  EXPECT_EQ(sdk.format.x_offset, 8);
  EXPECT_EQ(sdk.calls.back(), "stream 2");

  std::vector<uint8_t> frame(64 * 48);
  VignettedField later = field;
  later.seed = 99;
  later.Fill(frame.data(), 0);
  for (int cls = 0; cls < 4; ++cls) EXPECT_GT(ClassSpread(frame, 64, 48, cls), 0.08) << cls;
  // Correct a full-sensor frame.
  sdk.format = KORCAM_FRAME_FORMAT{0, 0, 64, 48, KORCAM_PIXEL_GREY8, 1, 0, 1, 0};
  ASSERT_TRUE(ff.ReadFormat());
  ff.OnFrame(frame.data(), static_cast<uint32_t>(frame.size()));
  for (int cls = 0; cls < 4; ++cls) EXPECT_LT(ClassSpread(frame, 64, 48, cls), 0.02) << cls;
}

TEST_F(FlatFieldTest, AFailedCalibrationLeavesNoTableToStartOrSave) {
  // A refused calibration format, and frames that never come: both end without a valid table,
  // even when a good one was there before.
  for (int failure = 0; failure < 2; ++failure) {
    SCOPED_TRACE(failure);
    CFlatField ff(FakeCamera(), nullptr, &sdk, rec.Env());
    ASSERT_EQ(ff.Calibrate(), 1);
    ASSERT_TRUE(ff.HasTable());
    const KORCAM_FRAME_FORMAT preview = sdk.format;
    (failure == 0 ? sdk.failSetFormat : sdk.failTake) = true;
    EXPECT_EQ(ff.Calibrate(), 0);
    sdk.failSetFormat = sdk.failTake = false;
    EXPECT_FALSE(ff.HasTable());
    EXPECT_EQ(ff.Start(1), -3);
    EXPECT_FALSE(ff.IsStarted());
    const std::string path = (dir / "after_failure.ffc").string();
    EXPECT_EQ(ff.SaveGains(path), -1);
    EXPECT_FALSE(std::filesystem::exists(path));
    if (failure == 1) {
      // The preview's format and stream come back.
      EXPECT_EQ(sdk.format.width, preview.width);
      EXPECT_EQ(sdk.format.subsample_y, preview.subsample_y);
      EXPECT_EQ(sdk.calls.back(), "stream 2");
    }
    // A later calibration that works gives a table again.
    EXPECT_EQ(ff.Calibrate(), 1);
    EXPECT_TRUE(ff.HasTable());
  }
}

TEST_F(FlatFieldTest, GainFileRoundTripAndRefusals) {
  CFlatField ff(FakeCamera(), nullptr, &sdk, rec.Env());
  EXPECT_EQ(ff.SaveGains((dir / "none.ffc").string()), -1);
  EXPECT_EQ(ff.Start(1), -3);
  ASSERT_EQ(ff.Calibrate(), 1);
  const std::string path = (dir / "g.ffc").string();
  ASSERT_EQ(ff.SaveGains(path), 1);
  EXPECT_EQ(std::filesystem::file_size(path), 8u + 8u * 64 * 48);
  std::ifstream in(path, std::ios::binary);
  int32_t header[2];
  in.read(reinterpret_cast<char*>(header), 8);
  EXPECT_EQ(header[0], 1);
  EXPECT_EQ(header[1], 8 * 64 * 48);

  CFlatField other(FakeCamera(), nullptr, &sdk, rec.Env());
  ASSERT_EQ(other.LoadGains(path), 1);
  EXPECT_EQ(other.Table(), ff.Table());

  // Another sensor size: the file does not fit and the current table stays.
  sdk.properties[KORCAM_PROP_SENSOR_WIDTH] = 32;
  EXPECT_EQ(other.LoadGains(path), 0);
  EXPECT_EQ(other.Table(), ff.Table());
  // The saved header describes the table written, not the camera's new size.
  ASSERT_EQ(other.SaveGains((dir / "h.ffc").string()), 1);
  EXPECT_EQ(std::filesystem::file_size(dir / "h.ffc"), 8u + 8u * 64 * 48);

  EXPECT_EQ(other.LoadGains((dir / "missing.ffc").string()), 0);
  EXPECT_EQ(rec.debug.back(), "Flat field correction file not found.");
  // A truncated file with a fitting header is refused too.
  sdk.properties[KORCAM_PROP_SENSOR_WIDTH] = 64;
  std::filesystem::resize_file(path, 8 + 100);
  EXPECT_EQ(other.LoadGains(path), 0);
  EXPECT_EQ(other.Table(), ff.Table());
  EXPECT_EQ(ff.SaveGains((dir / "no" / "such" / "x.ffc").string()), 0);
}

TEST_F(FlatFieldTest, StartPauseStopWithTheRawCallbacks) {
  CFlatField ff(FakeCamera(), nullptr, &sdk, rec.Env());
  ASSERT_EQ(ff.Calibrate(), 1);
  // Captured images only: the still callback alone; Stop then reports the missing stream removal.
  ASSERT_EQ(ff.Start(0), 1);
  EXPECT_EQ(sdk.stillCallbacks.size(), 1u);
  EXPECT_TRUE(sdk.streamCallbacks.empty());
  EXPECT_EQ(ff.Start(0), -2);
  EXPECT_EQ(ff.Stop(), -1);
  EXPECT_TRUE(sdk.stillCallbacks.empty());
  EXPECT_EQ(ff.Start(1), 1);
  EXPECT_EQ(ff.Pause(1), 1);
  EXPECT_EQ(sdk.streamCallbacks.size(), 1u);  // kept while paused
  std::vector<uint8_t> frame(32 * 24, 100);
  ff.OnFrame(frame.data(), static_cast<uint32_t>(frame.size()));
  EXPECT_EQ(frame, std::vector<uint8_t>(32 * 24, 100));
  EXPECT_EQ(ff.Start(1), ff.StreamId());
  EXPECT_FALSE(ff.IsPaused());
  EXPECT_EQ(ff.Stop(), 1);
  EXPECT_EQ(ff.Stop(), 0);
  // A refused registration leaves the engine stopped and says so.
  sdk.refuseAdd = true;
  EXPECT_EQ(ff.Start(1), -1);
  EXPECT_FALSE(ff.IsStarted());
  EXPECT_FALSE(rec.debug.empty());
}

TEST(FlatFieldGains, FourPixelFramesAreRefusedAndZerosGetTheDeadPixelGain) {
  std::vector<double> gains;
  EXPECT_FALSE(FlatFieldGains({1, 2, 3}, 1, 3, false, &gains));
  // 2 x 4: class means (row even/odd x column even/odd).
  std::vector<uint32_t> avg = {10, 20, 30, 0, 30, 20, 30, 40};
  ASSERT_TRUE(FlatFieldGains(avg, 2, 4, false, &gains));
  // Means: (10 + 30) / 2 = 20, (20 + 20) / 2 = 20, (30 + 30) / 2 = 30, (0 + 40) / 2 = 20.
  EXPECT_DOUBLE_EQ(gains[0], 2.0);
  EXPECT_DOUBLE_EQ(gains[1], 1.0);
  EXPECT_DOUBLE_EQ(gains[2], 1.0);
  EXPECT_DOUBLE_EQ(gains[3], 999999.0);
  EXPECT_DOUBLE_EQ(gains[7], 0.5);
}

}  // namespace
}  // namespace kp::capture::test
