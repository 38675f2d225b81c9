// Still capture arithmetic: frame averaging, the unsharp mask, display rows, the per-model gain
// conversion and clamping, the capture path rules and the automatic names.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "capture/model/camera_rules.h"
#include "capture/model/image_saver.h"
#include "capture/model/still_processing.h"
#include "capture/model/still_rules.h"
#include "support/test_env.h"

namespace kp::capture::test {
namespace {

TEST(FrameAveraging, RoundsHalvesUpAsTheFiguresSay) {
  struct Case {
    std::vector<uint8_t> samples;  // one sample per frame
    uint8_t expected;
  };
  const Case cases[] = {{{10, 11, 11}, 11}, {{10, 11}, 11}, {{255, 255}, 255}, {{0, 1, 1, 1}, 1}, {{7}, 7}};
  for (const Case& c : cases) {
    std::vector<uint8_t> buf = c.samples;
    AverageSamples8(buf.data(), buf.data(), 1, static_cast<int32_t>(buf.size()));
    EXPECT_EQ(buf[0], c.expected) << c.samples.size() << " frames";
  }
}

TEST(FrameAveraging, InPlaceOverManySamplesKeepsEverySample) {
  // Two frames of four samples: each output is the rounded mean of its own column.
  std::vector<uint8_t> buf = {0, 10, 100, 255, 1, 11, 200, 255};
  AverageSamples8(buf.data(), buf.data(), 4, 2);
  EXPECT_EQ((std::vector<uint8_t>(buf.begin(), buf.begin() + 4)), (std::vector<uint8_t>{1, 11, 150, 255}));
}

TEST(FrameAveraging, SixteenBitSamplesKeepTheirByteOrder) {
  // 0x0100 and 0x0300 stored high byte first average to 0x0200, written back high byte first.
  std::vector<uint8_t> high = {0x01, 0x00, 0x03, 0x00};
  AverageSamples16(high.data(), high.data(), 1, 2, false);
  EXPECT_EQ(high[0], 0x02);
  EXPECT_EQ(high[1], 0x00);
  std::vector<uint8_t> low = {0x00, 0x01, 0x00, 0x03};
  AverageSamples16(low.data(), low.data(), 1, 2, true);
  EXPECT_EQ(low[0], 0x00);
  EXPECT_EQ(low[1], 0x02);
  // Sums of full-scale samples do not overflow.
  std::vector<uint8_t> full(2 * 15, 0xFF);
  AverageSamples16(full.data(), full.data(), 1, 15, true);
  EXPECT_EQ(full[0], 0xFF);
  EXPECT_EQ(full[1], 0xFF);
}

std::vector<uint8_t> GreyImage(int w, int h, const std::function<int(int, int)>& value) {
  std::vector<uint8_t> img(static_cast<size_t>(w * h * 3));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) img[(y * w + x) * 3 + c] = static_cast<uint8_t>(value(x, y));
  return img;
}

TEST(Sharpening, FlatAreasAndSmallStepsStayAsTheyAre) {
  for (int step : {0, 5}) {
    auto img = GreyImage(8, 6, [&](int x, int) { return x < 4 ? 100 : 100 + step; });
    const auto before = img;
    SharpenImage(img.data(), 8, 6);
    EXPECT_EQ(img, before) << "step " << step;
  }
}

TEST(Sharpening, AStepOf100To200IsLiftedOnBothSidesOfTheEdge) {
  auto img = GreyImage(8, 5, [](int x, int) { return x < 4 ? 100 : 200; });
  SharpenImage(img.data(), 8, 5);
  auto at = [&](int x, int y) { return img[(y * 8 + x) * 3]; };
  // Column 3 blurs to (1 x 100 + 2 x 100 + 1 x 200) / 4 = 125 across the kernel; the difference
  // counts by its size: 100 + 25 = 125.
  EXPECT_EQ(at(3, 2), 125);
  // Column 4 blurs to 175: 200 + 25 = 225.
  EXPECT_EQ(at(4, 2), 225);
  // Away from the edge and on the border nothing changes.
  EXPECT_EQ(at(1, 2), 100);
  EXPECT_EQ(at(6, 2), 200);
  EXPECT_EQ(at(3, 0), 100);
  EXPECT_EQ(at(0, 2), 100);
  EXPECT_EQ(at(7, 2), 200);
}

TEST(Sharpening, ThresholdGivesTheSizeOfLargeDifferences) {
  const struct {
    int a, b, expected;
  } cases[] = {{100, 90, 0}, {100, 89, 11}, {89, 100, 11}, {0, 255, 255}, {255, 0, 255}, {50, 60, 0}, {60, 50, 0}};
  for (const auto& c : cases) EXPECT_EQ(ThresholdedDifference(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(DisplayRows, RowsArePaddedToFourBytesAndTurnedTopFirst) {
  // Width 3: 9 bytes a row, padded to 12. Bottom row first in, top row first out.
  std::vector<uint8_t> img(3 * 2 * 3);
  for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i + 1);
  int32_t bpl = 0;
  const auto rows = DisplayRows(img.data(), 3, 2, &bpl);
  EXPECT_EQ(bpl, 12);
  ASSERT_EQ(rows.size(), 24u);
  EXPECT_EQ(rows[0], 10);  // first byte of the input's second (top) row
  EXPECT_EQ(rows[9], 0);   // padding
  EXPECT_EQ(rows[12], 1);  // the bottom row comes last
  EXPECT_EQ(rows[20], 9);
}

TEST(GainRules, DisplayAndCameraGainAreInversesPerModel) {
  const struct {
    int32_t model;
    float display, camera;
  } cases[] = {{160, 1.0f, 1.4f}, {941, 2.5f, 2.9f}, {453, 1.0f, 2.0f}, {420, 3.0f, 6.0f}, {1809, 0.5f, 1.0f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(CameraGainFromDisplay(c.model, c.display), c.camera) << c.model;
    EXPECT_FLOAT_EQ(DisplayGainFromCamera(c.model, c.camera), c.display) << c.model;
  }
  float lo = 0, hi = 0;
  DisplayGainLimits(160, 1.4f, 8.4f, &lo, &hi);
  EXPECT_FLOAT_EQ(lo, 1.0f);
  EXPECT_FLOAT_EQ(hi, 8.0f);
  DisplayGainLimits(453, 1.0f, 16.0f, &lo, &hi);
  EXPECT_FLOAT_EQ(lo, 0.5f);
  EXPECT_FLOAT_EQ(hi, 8.0f);
}

TEST(GainRules, StoredValuesOutOfRangeGoToTheNearerEnd) {
  EXPECT_FLOAT_EQ(ClampToRange(0.5f, 1.0f, 500.0f), 1.0f);
  EXPECT_FLOAT_EQ(ClampToRange(900.0f, 1.0f, 500.0f), 500.0f);
  EXPECT_FLOAT_EQ(ClampToRange(42.0f, 1.0f, 500.0f), 42.0f);
  EXPECT_FLOAT_EQ(ClampToRange(NAN, 1.0f, 500.0f), 1.0f);
}

TEST(GainRules, InitialisationPutsAnExposureOutOfRangeAtTheMaximumAndAGainAtTheMinimum) {
  const struct {
    float value, expected;
  } exposure[] = {{0.5f, 500.0f}, {900.0f, 500.0f}, {1.0f, 1.0f}, {500.0f, 500.0f}, {42.0f, 42.0f}, {NAN, 500.0f}},
    gain[] = {{0.4f, 1.0f}, {9.0f, 1.0f}, {8.0f, 8.0f}, {2.5f, 2.5f}};
  for (const auto& c : exposure) EXPECT_FLOAT_EQ(OutOfRangeBecomes(c.value, 1.0f, 500.0f, 500.0f), c.expected) << c.value;
  for (const auto& c : gain) EXPECT_FLOAT_EQ(OutOfRangeBecomes(c.value, 1.0f, 8.0f, 1.0f), c.expected) << c.value;
}

TEST(StillRules, FormatsDifferOnlyBySizeFactorsOrBinningY) {
  FormatSetting p{640, 480, 0, 0, 1, 1, 0, 0};
  FormatSetting c = p;
  c.xOffset = 100;
  c.flagX = 1;
  EXPECT_FALSE(FormatsDiffer(p, 640, 480, c));
  EXPECT_TRUE(FormatsDiffer(p, 1280, 960, c));
  c.flagY = 1;
  EXPECT_TRUE(FormatsDiffer(p, 640, 480, c));
}

TEST(StillRules, LongExposureStartsAboveFourSeconds) {
  EXPECT_TRUE(IsLongExposure(5, 900.0f));
  EXPECT_FALSE(IsLongExposure(4, 1000.0f));
  EXPECT_TRUE(IsLongExposure(1, 4000.1f));
  EXPECT_FALSE(IsLongExposure(1, 4000.0f));
}

TEST(StillRules, PathPerModel) {
  // 1015 never snapshots; 1271 only above the video maximum; 424 while the flat field is not
  // confirmed; listed models always; others when the alternate exposure or binning is involved.
  EXPECT_EQ(ChooseStillPath(1015, 1, true, true, 10, 100), StillPath::VideoFrames);
  EXPECT_EQ(ChooseStillPath(1271, 1, false, false, 150, 100), StillPath::Snapshots);
  EXPECT_EQ(ChooseStillPath(1271, 1, true, false, 50, 100), StillPath::VideoFrames);
  EXPECT_EQ(ChooseStillPath(424, 0, false, false, 10, 100), StillPath::Snapshots);
  EXPECT_EQ(ChooseStillPath(424, 1, false, false, 10, 100), StillPath::VideoFrames);
  EXPECT_EQ(ChooseStillPath(1809, 1, false, false, 10, 100), StillPath::Snapshots);
  EXPECT_EQ(ChooseStillPath(453, 1, false, false, 10, 100), StillPath::VideoFrames);
  EXPECT_EQ(ChooseStillPath(453, 1, true, false, 10, 100), StillPath::Snapshots);
  EXPECT_EQ(ChooseStillPath(453, 1, false, true, 10, 100), StillPath::Snapshots);
}

TEST(StillRules, BinningChangesScaleTheExposurePerModel) {
  FormatSetting plain{640, 480, 0, 0, 1, 1, 0, 0};
  FormatSetting binned2{640, 480, 0, 0, 2, 2, 1, 1};
  // B1 (453): capture binned from an unbinned preview multiplies by the capture factor; gains kept.
  BinningChange c = BinningChangeFor(453, 100.0f, plain, binned2);
  EXPECT_TRUE(c.involved);
  EXPECT_FALSE(c.unityGains);
  EXPECT_FLOAT_EQ(c.exposure, 200.0f);
  // B2 (456): divides; not in the keep-gains list, so the gains go to 1.0.
  c = BinningChangeFor(456, 100.0f, plain, binned2);
  EXPECT_TRUE(c.unityGains);
  EXPECT_FLOAT_EQ(c.exposure, 50.0f);
  // Back from a binned preview: gains restored; B2 multiplies by the preview factor.
  c = BinningChangeFor(456, 100.0f, binned2, plain);
  EXPECT_TRUE(c.restoreGains);
  EXPECT_FLOAT_EQ(c.exposure, 200.0f);
  // Neither binned: nothing involved.
  c = BinningChangeFor(453, 100.0f, plain, plain);
  EXPECT_FALSE(c.involved);
  EXPECT_FLOAT_EQ(c.exposure, 100.0f);
}

TEST(StillRules, LongExposureIntervalAndShiftFactors) {
  // 1 MB of frame takes 1000000 x 1000 / 24e6 = 41.67 ms to read out.
  EXPECT_EQ(LongExposureIntervalMs(453, 900.0f, 0.0f, 1000000), 941u);
  EXPECT_EQ(LongExposureIntervalMs(139, 900.0f, 10.0f, 1000000), 1851u);
  EXPECT_EQ(ShiftSubframes(1), 1);
  EXPECT_EQ(ShiftSubframes(3), 4);
  EXPECT_EQ(ShiftSubframes(4), 8);
  EXPECT_EQ(ShiftSubframes(0), 0);
}

TEST(FileTypes, ByTheLastThreeLettersInAnyCase) {
  const struct {
    const char* path;
    int32_t type;
  } cases[] = {{"a.bmp", kFileBmp},      {"a.TIF", kFileTif},     {"PIC.BMP", kFileBmp}, {"x.Jpg", kFileJpg},
               {"x.raw", kFileRaw},      {"x.png", kFileUnknown}, {"tif", kFileUnknown}, {"", kFileUnknown},
               {"a.tiff", kFileUnknown}, {"atif", kFileUnknown}};
  for (const auto& c : cases) EXPECT_EQ(GetFileType(c.path), c.type) << c.path;
}

TEST(FileTypes, PrefixesThatLeaveTheFolderAreRefused) {
  EXPECT_TRUE(IsSafePrefix("slide"));
  EXPECT_TRUE(IsSafePrefix(".."));  // a file named "...tif" in the folder
  EXPECT_FALSE(IsSafePrefix("../slide"));
  EXPECT_FALSE(IsSafePrefix("a/b"));
  EXPECT_FALSE(IsSafePrefix(""));
}

class AutoNames : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = kp::test::TempRoot() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void Touch(const std::string& name) { std::ofstream(folder / name) << "x"; }
  std::string In(const std::string& name) const { return (folder / name).string(); }
  std::filesystem::path folder;
};

TEST_F(AutoNames, ComposeZeroPadsToTheDigits) {
  CAutoSaveName n;
  const struct {
    int32_t counter, digits;
    const char* name;
  } cases[] = {{7, 5, "slide00007.tif"},
               {123456, 5, "slide123456.tif"},
               {42, 1, "slide42.tif"},
               {42, 0, "slide42.tif"},
               {-3, 3, "slide000.tif"}};
  for (const auto& c : cases) {
    n.Set(In("slide.tif"), c.counter, c.digits, 0);
    EXPECT_EQ(n.Compose(), In(c.name)) << c.counter << " " << c.digits;
  }
  // A template shorter than its type gets the number at its start.
  n.Set("ab", 3, 2, 1);
  EXPECT_EQ(n.Compose(), "03ab");
}

TEST_F(AutoNames, ExistingFilesAreSkippedUnlessOverwriting) {
  Touch("img00000.tif");
  Touch("img00001.tif");
  CAutoSaveName n;
  n.Set(In("img.tif"), 0, 5, 0);
  EXPECT_EQ(n.GetName(), In("img00002.tif"));
  n.Advance();
  EXPECT_EQ(n.Counter(), 1);
  Touch("img00002.tif");
  EXPECT_EQ(n.GetName(), In("img00003.tif"));
  n.Set(In("img.tif"), 0, 5, 1);
  EXPECT_EQ(n.GetName(), In("img00000.tif"));
  n.Advance();
  EXPECT_EQ(n.GetName(), In("img00001.tif"));
}

}  // namespace
}  // namespace kp::capture::test

namespace kp::capture::test {
namespace {
TEST(AveragingCount, TypedTextIsReadAndKeptWithinOneToFifteen) {
  const struct {
    const char* text;
    uint32_t n;
  } cases[] = {{"0", 1}, {"abc", 1}, {"", 1}, {"-4", 1}, {"20", 15}, {"15", 15}, {"7x", 7}, {" 3", 3}};
  for (const auto& c : cases) EXPECT_EQ(ParseAveragingCount(c.text), c.n) << c.text;
}
}  // namespace
}  // namespace kp::capture::test
