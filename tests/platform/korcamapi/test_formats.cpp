// Frame formats: how a requested window is fitted to the sensor, rate lists and rate choice, and
// the record layouts the formats travel in.

#include <gtest/gtest.h>

#include <cstddef>

#include "sim_camera.h"

using korcam_test::attach_and_open;
using korcam_test::format_of;
using korcam_test::make_format;

// Pins the byte layout of the SDK's records, then requests formats with korcam_set_format and
// reads back what the camera took. A window that can be fitted is adjusted without an error; a
// format that cannot is refused with a code and leaves the old one in force. The frame rate is
// likewise chosen from a list, which itself depends on the format and the tap mode. The layout
// matters because records cross a binary interface, where a shifted field would be read as its
// neighbour with no compile error.
TEST(KorcamFormats, RecordsHaveTheSdkLayout) {
  struct Field {
    const char* name;
    size_t offset, expected;
  };
  const Field fields[] = {
      {"format.y_offset", offsetof(KORCAM_FRAME_FORMAT, y_offset), 4},
      {"format.height", offsetof(KORCAM_FRAME_FORMAT, height), 12},
      {"format.flags_x", offsetof(KORCAM_FRAME_FORMAT, flags_x), 22},
      {"format.subsample_y", offsetof(KORCAM_FRAME_FORMAT, subsample_y), 24},
      {"snapshot.gain", offsetof(KORCAM_SNAPSHOT, gain), 4},
      {"snapshot.gain_blue", offsetof(KORCAM_SNAPSHOT, gain_blue), 12},
      {"snapshot.reserved1", offsetof(KORCAM_SNAPSHOT, reserved1), 24},
      {"snapshot.format.width", offsetof(KORCAM_SNAPSHOT, format) + offsetof(KORCAM_FRAME_FORMAT, width), 48},
      {"snapshot.reserved2", offsetof(KORCAM_SNAPSHOT, reserved2), 80},
      {"conversion.colour_correction", offsetof(KORCAM_CONVERSION, colour_correction), 4},
      {"setup.flip_y", offsetof(KORCAM_CONVERSION_SETUP, flip_y), 16},
      {"setup.saturation", offsetof(KORCAM_CONVERSION_SETUP, saturation), 24},
      {"setup.black_level", offsetof(KORCAM_CONVERSION_SETUP, black_level), 36},
      {"info.pixel_format", offsetof(KORCAM_FRAME_INFO, pixel_format), 12},
      {"info.exposure_ms", offsetof(KORCAM_FRAME_INFO, exposure_ms), 36},
      {"info.frame_number", offsetof(KORCAM_FRAME_INFO, frame_number), 44},
      {"version.fpga", offsetof(KORCAM_VERSION, fpga), 4},
      {"version.driver", offsetof(KORCAM_VERSION, driver), 12},
  };
  for (const auto& f : fields) EXPECT_EQ(f.offset, f.expected) << f.name;
  // Sizes catch what the offsets above cannot: a field added at the end or a change in trailing
  // padding.
  EXPECT_EQ(sizeof(KORCAM_SNAPSHOT), 92u);
  EXPECT_EQ(sizeof(KORCAM_CONVERSION_SETUP), 44u);
  EXPECT_EQ(sizeof(KORCAM_FRAME_INFO), 52u);
}

TEST(KorcamFormats, DefaultIsTheFullSensorAtTheFastestRate) {
  auto cam = attach_and_open("colour5m");
  float rate = 0;
  // Format and rate come from the same call, before any format was set, so these are the camera's
  // defaults.
  const auto f = format_of(cam, &rate);
  EXPECT_EQ(f.x_offset, 0);
  EXPECT_EQ(f.y_offset, 0);
  EXPECT_EQ(f.width, 2592);
  EXPECT_EQ(f.height, 1944);
  EXPECT_EQ(f.pixel_format, KORCAM_PIXEL_GREY8);
  EXPECT_EQ(f.subsample_x, 1);
  EXPECT_EQ(f.subsample_y, 1);
  EXPECT_FLOAT_EQ(rate, 15.0f);
}

TEST(KorcamFormats, RequestedWindowsAreFittedToTheSensor) {
  struct Case {
    const char* camera;
    KORCAM_FRAME_FORMAT in;
    int32_t x, y, w, h;
  };
  // Moved inside means sensor size less window size: 2592 - 640 = 1952 and 1944 - 480 = 1464. With
  // factors the delivered size is rounded first and multiplied back: 2000 / 3 gives 666, so 1998.
  // On slow3m the 2080-pixel sensor gives 693 columns at factor 3, made even as 692, and 692 * 3 =
  // 2076.
  const Case cases[] = {
      {"colour5m", make_format(101, 51, 640, 480), 100, 50, 640, 480},          // colour offsets even
      {"mono1m", make_format(101, 51, 640, 480), 101, 51, 640, 480},            // mono offsets as asked
      {"colour5m", make_format(-96, -32, 640, 480), 0, 0, 640, 480},            // negative offsets
      {"colour5m", make_format(2500, 1900, 640, 480), 1952, 1464, 640, 480},    // moved inside
      {"colour5m", make_format(0, 0, 3000, 2000), 0, 0, 2592, 1944},            // cut to the sensor
      {"colour5m", make_format(0, 0, 641, 481), 0, 0, 640, 480},                // even on colour
      {"colour5m", make_format(0, 0, 2000, 1501, 0, 3, 3), 0, 0, 1998, 1500},   // 666 x 500 delivered
      {"slow3m", make_format(-460, 0, 3000, 1536, 0, 3, 6), 0, 0, 2076, 1536},  // wider than the sensor
  };
  for (const auto& c : cases) {
    // A fresh camera per case, so no window is fitted on top of the one before.
    auto cam = attach_and_open(c.camera);
    ASSERT_TRUE(korcam_set_format(cam, &c.in, 15)) << c.camera;
    const auto f = format_of(cam);
    EXPECT_EQ(f.x_offset, c.x) << c.camera << " " << c.in.x_offset;
    EXPECT_EQ(f.y_offset, c.y) << c.camera << " " << c.in.y_offset;
    EXPECT_EQ(f.width, c.w) << c.camera << " " << c.in.width;
    EXPECT_EQ(f.height, c.h) << c.camera << " " << c.in.height;
    EXPECT_EQ(f.subsample_x, c.in.subsample_x);
  }
}

TEST(KorcamFormats, UnsupportedFormatsAreRefused) {
  struct Case {
    const char* camera;
    KORCAM_FRAME_FORMAT in;
    int32_t error;
  };
  // A valid format this model lacks gives "not supported"; a format no window may have, a factor
  // of 9 or a zero width is an invalid argument.
  const Case cases[] = {
      {"hd1m", make_format(0, 0, 640, 480, KORCAM_PIXEL_GREY16), KORCAM_ERR_NOT_SUPPORTED},
      {"colour5m", make_format(0, 0, 640, 480, KORCAM_PIXEL_RGB24), KORCAM_ERR_INVALID_ARGUMENT},
      {"colour5m", make_format(0, 0, 640, 480, 0, 9, 9), KORCAM_ERR_INVALID_ARGUMENT},
      {"colour5m", make_format(0, 0, 0, 480), KORCAM_ERR_INVALID_ARGUMENT},
  };
  for (const auto& c : cases) {
    auto cam = attach_and_open(c.camera);
    EXPECT_FALSE(korcam_set_format(cam, &c.in, 15));
    EXPECT_EQ(korcam_last_error(), c.error) << c.camera;
    // The camera was just opened, so its width must still be the full sensor width from the model
    // table.
    EXPECT_EQ(format_of(cam).width, korcam_sim::find_model(std::string(c.camera))->width) << "unchanged";
  }
}

TEST(KorcamFormats, RateListsDependOnRowsSampleWidthAndTaps) {
  auto rates_of = [](KORCAM_HANDLE h) {
    // Two calls: a count of 0 with no buffer asks how many rates there are, the second call fills
    // a buffer of that size.
    const int32_t n = korcam_frame_rates(h, 0, nullptr);
    std::vector<float> r(n);
    EXPECT_EQ(korcam_frame_rates(h, n, r.data()), n);
    return r;
  };
  auto cam = attach_and_open("tap3m");  // 3.75, 7.5, 15, 30
  EXPECT_EQ(rates_of(cam), (std::vector<float>{3.75f, 7.5f, 15, 30}));
  const auto quarter = make_format(0, 0, 1920, 1456, 0, 4, 4);
  // 1000 lies above every listed rate, so it simply selects the fastest; only the format matters
  // here. 1456 / 4 = 364 rows are read, turning 3.75 into 15.
  ASSERT_TRUE(korcam_set_format(cam, &quarter, 1000));
  EXPECT_EQ(rates_of(cam), (std::vector<float>{15, 30, 60, 120})) << "a quarter of the rows reads 4 times faster";
  const auto deep = make_format(0, 0, 1920, 1456, KORCAM_PIXEL_GREY16);
  ASSERT_TRUE(korcam_set_format(cam, &deep, 1000));
  EXPECT_EQ(rates_of(cam), (std::vector<float>{1.875f, 3.75f, 7.5f, 15})) << "16-bit halves the rates";
  // Multiplies the 16-bit rates by four, 1.875 becoming 7.5, so tap mode and sample width act
  // together.
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_TAP_MODE, 4, 0));
  EXPECT_EQ(rates_of(cam), (std::vector<float>{7.5f, 15, 30, 60})) << "quad tap";

  float two[2] = {};
  // A buffer shorter than the list gets its first entries, the slowest: 7.5 and 15.
  EXPECT_EQ(korcam_frame_rates(cam, 2, two), 2);
  EXPECT_EQ(two[1], 15.0f);
  // Null is accepted only with a count of 0; with room claimed for two, nothing is filled and 0
  // comes back.
  EXPECT_EQ(korcam_frame_rates(cam, 2, nullptr), 0);
}

TEST(KorcamFormats, RateChoiceTakesTheListedRateNotAboveTheRequest) {
  auto cam = attach_and_open("colour5m");  // 1.875, 3.75, 7.5, 15
  // Sends the current format back unchanged, so only the requested rate differs between cases.
  const auto f = format_of(cam);
  struct Case {
    float asked, got;
  };
  // 10 lies between 7.5 and 15 and takes the lower. Requests below the list, 1 and 0, get the
  // slowest rate, 1.875, although it is above what was asked.
  for (const auto& c : {Case{999999, 15}, Case{10, 7.5f}, Case{7.5f, 7.5f}, Case{1, 1.875f}, Case{0, 1.875f}}) {
    ASSERT_TRUE(korcam_set_format(cam, &f, c.asked));
    float rate = 0;
    format_of(cam, &rate);
    EXPECT_FLOAT_EQ(rate, c.got) << c.asked;
  }
}
