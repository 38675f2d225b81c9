// The settings around stills: region of interest, decimation, white balance
// and JPEG quality.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "pellcam/test_stills_support.h"

using camtest::CameraTest;
using camtest::Property;
using pellcam::CPoint;
using pellcam::CRect;

namespace {

class StillSettingsTest : public CameraTest {
 protected:
  void OpenCamera(const std::string& list) {
    Attach(list);
    cam = Open();
    ASSERT_FALSE(name.empty());
  }
  KORCAM_FRAME_FORMAT Format() {
    KORCAM_FRAME_FORMAT f{};
    float rate = 0.0f;
    EXPECT_TRUE(korcam_get_format(cam->camera, &f, &rate));
    return f;
  }
};

bool Same(const CRect& a, const CRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

namespace pellcam {
void PrintTo(const CRect& r, std::ostream* os) {
  *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
}  // namespace pellcam

// ---- region of interest ----

TEST_F(StillSettingsTest, CropCorrectsTheRectangleAndReturnsIt) {
  struct Case {
    const char* model;
    CRect asked, returned;
  };
  const Case cases[] = {
      {"mono1m", {40, 40, 640, 440}, {40, 40, 640, 440}},
      {"mono1m", {640, 440, 40, 40}, {40, 40, 640, 440}},            // turned round
      {"mono1m", {0, 0, 100, 300}, {0, 0, 1392, 1040}},              // under 128 wide
      {"mono1m", {1000, 900, 2000, 2000}, {1000, 900, 1392, 1040}},  // cut to the sensor
      {"mono1m", {-50, 900, 2000, 1000}, {0, 0, 1392, 1040}},        // cut under 128 high
      {"tap3m", {100, 100, 650, 500}, {688, 528, 1232, 928}},        // quad tap: sixteens, centred
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " " << testing::PrintToString(c.asked));
    OpenCamera(c.model);
    CRect r = c.asked;
    cam->Crop(&r);
    EXPECT_TRUE(Same(r, c.returned)) << testing::PrintToString(r);
    EXPECT_EQ(cam->request_left, c.returned.left);
    EXPECT_EQ(cam->request_width, c.returned.Width());
    cam.reset();
  }
}

// The camera gets the aligned region around the request; the margins say
// where the request lies in it, and live frames come in the new size.
TEST_F(StillSettingsTest, CropSetsTheAlignedRegionOnTheCamera) {
  OpenCamera("mono1m");
  CRect r{40, 40, 640, 440};
  cam->Crop(&r);
  EXPECT_EQ(cam->frame_x, 32);
  EXPECT_EQ(cam->frame_width, 608);
  EXPECT_EQ(cam->frame_y, 32);
  EXPECT_EQ(cam->frame_height, 416);
  EXPECT_EQ(cam->margin_x, 8);
  EXPECT_EQ(cam->margin_y, 8);
  const KORCAM_FRAME_FORMAT f = Format();
  EXPECT_EQ(f.x_offset, 32);
  EXPECT_EQ(f.width, 608);
  EXPECT_EQ(f.height, 416);
  EXPECT_EQ(korcam_stream_state(cam->camera, 0), KORCAM_STATE_NO_DISPLAY);
  EXPECT_EQ(cam->Preview(0, 0, 0), 1);
}

// ---- decimation ----

TEST_F(StillSettingsTest, DecimateTogglesAndReturnsTheRequestedRegion) {
  struct Case {
    const char* model;
    int factor;
    CRect decimated, whole;
    uint16_t binning;
  };
  const Case cases[] = {
      {"colour2m", 2, {0, 0, 1600, 1216}, {0, 0, 1616, 1216}, KORCAM_FORMAT_BINNING},
      {"slow3m", 6, {0, 0, 1920, 1536}, {0, 0, 2080, 1536}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    OpenCamera(c.model);
    CRect r{};
    cam->Decimate(&r);
    EXPECT_EQ(cam->decimation, c.factor);
    EXPECT_TRUE(Same(r, c.decimated)) << testing::PrintToString(r);
    KORCAM_FRAME_FORMAT f = Format();
    EXPECT_EQ(f.width, c.decimated.Width());
    EXPECT_EQ(f.subsample_x, c.factor);
    EXPECT_EQ(f.flags_x, c.binning);
    EXPECT_EQ(cam->Preview(0, 0, 0), 1);

    cam->Decimate(&r);
    EXPECT_EQ(cam->decimation, 1);
    EXPECT_TRUE(Same(r, c.whole)) << testing::PrintToString(r);
    f = Format();
    EXPECT_EQ(f.width, c.whole.Width());
    EXPECT_EQ(f.subsample_x, 1);
    cam.reset();
  }
}

// A model that decimates its region keeps the request: the caller gets it back.
TEST_F(StillSettingsTest, DecimationKeepsTheRegionWhereTheModelAllows) {
  OpenCamera("tap3m");
  ASSERT_EQ(cam->decimation_kind, 2);
  cam->request_left = 64;
  cam->request_top = 32;
  cam->request_width = 640;
  cam->request_height = 480;
  CRect r{};
  cam->Decimate(&r);
  EXPECT_TRUE(Same(r, CRect{64, 32, 704, 512})) << testing::PrintToString(r);
  EXPECT_EQ(cam->decimation, 2);
  // A crop on such a model keeps the decimation.
  CRect crop{0, 0, 800, 600};
  cam->Crop(&crop);
  EXPECT_EQ(cam->decimation, 2);
}

TEST_F(StillSettingsTest, CropEndsDecimationWhereTheModelDecimatesTheFullFrameOnly) {
  OpenCamera("colour2m");
  cam->Decimate(nullptr);
  ASSERT_EQ(cam->decimation, 2);
  CRect crop{0, 0, 800, 600};
  cam->Crop(&crop);
  EXPECT_EQ(cam->decimation, 1);
  EXPECT_EQ(Format().subsample_x, 1);
}

// ---- white balance ----

// With no usable spot the ratios are 1: the analog gains take over the
// digital ones (two greens: scaled so the smallest is 1) and the digital
// gains become 1.
TEST_F(StillSettingsTest, WhiteBalanceOnAnEmptySpotMovesDigitalGainsIntoAnalog) {
  struct Case {
    const char* model;
    float red, green, blue;  // analog after
    float digitalGreen;      // after
  };
  // Distinct serials: each camera starts from its own (absent) last settings.
  const Case cases[] = {{"colour1m:serial=11", 1.875f, 1.5f, 1.0f, 1.0f}, {"hd1m:serial=12", 1.5f, 1.0f, 0.8f, 1.2f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    OpenCamera(c.model);
    cam->parameters.digital_red = 1.5f;
    cam->parameters.digital_green = 1.2f;
    cam->parameters.digital_blue = 0.8f;
    cam->Update_DigitalColorGains();
    CPoint outside{-100, -100};
    cam->WhiteBalance(&outside);
    EXPECT_FLOAT_EQ(cam->parameters.gain_red, c.red);
    EXPECT_FLOAT_EQ(cam->parameters.gain_green1, c.green);
    EXPECT_FLOAT_EQ(cam->parameters.gain_green2, c.green);
    EXPECT_FLOAT_EQ(cam->parameters.gain_blue, c.blue);
    EXPECT_FLOAT_EQ(cam->parameters.digital_red, 1.0f);
    EXPECT_FLOAT_EQ(cam->parameters.digital_green, c.digitalGreen);
    EXPECT_FLOAT_EQ(cam->parameters.digital_blue, 1.0f);
    EXPECT_FLOAT_EQ(Property(cam->camera, KORCAM_PROP_GAIN_RED), c.red);
    EXPECT_FLOAT_EQ(Property(cam->camera, KORCAM_PROP_GAIN_BLUE), c.blue);
    EXPECT_FLOAT_EQ(Property(cam->camera, KORCAM_PROP_DIGITAL_RED), 1.0f);
    EXPECT_FLOAT_EQ(Property(cam->camera, KORCAM_PROP_DIGITAL_BLUE), 1.0f);
    cam.reset();
  }
}

TEST_F(StillSettingsTest, WhiteBalanceOfTheWholeFrameEvensTheChannels) {
  OpenCamera("colour1m:noise=0");
  const double before = camtest::ChannelSpread(*cam);
  ASSERT_GT(before, 1.3);  // the sensor's raw green is the brightest
  cam->WhiteBalance(nullptr);
  EXPECT_LT(camtest::ChannelSpread(*cam), 1.02);
  EXPECT_GT(cam->parameters.gain_blue, cam->parameters.gain_green1);
}

// ---- JPEG quality ----

TEST_F(StillSettingsTest, JpegQualityIndexSetsTheCameraProperty) {
  OpenCamera("colour1m");
  const std::pair<int, float> cases[] = {{0, 99.0f}, {1, 95.0f}, {2, 85.0f}, {3, 70.0f},
                                         {4, 50.0f}, {5, 99.0f}, {-1, 99.0f}};
  for (const auto& [index, quality] : cases) {
    cam->JpegQuality(index);
    EXPECT_FLOAT_EQ(Property(cam->camera, KORCAM_PROP_JPEG_QUALITY), quality) << index;
  }
}
