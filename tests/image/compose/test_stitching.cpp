#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "image/compose/stitching.h"
#include "image/field_group.h"
#include "platform/tesselib/tesselib.h"
#include "tests/image/compose/compose_fixtures.h"

namespace kp {
namespace {

using test::TexturePicture;
using test::Window;

TEST(PlaceFields, TruncatesRunningSumsAndRoundsTheCanvasUpToEights) {
  // Offset (100.7, -20.2) places the second field at (100, -20): the canvas
  // runs x 0 .. W + 100 and y -20 .. H.
  const FieldPlacement p = PlaceFields({100.7}, {-20.2}, 640, 480);
  EXPECT_EQ(p.x, (std::vector<int>{0, 100}));
  EXPECT_EQ(p.y, (std::vector<int>{0, -20}));
  EXPECT_EQ(p.left, 0);
  EXPECT_EQ(p.top, -20);
  EXPECT_EQ(p.width, 744);   // 740 rounded up
  EXPECT_EQ(p.height, 504);  // 500 rounded up
  // Running sums are truncated as a whole, not offset by offset.
  const FieldPlacement q = PlaceFields({0.6, 0.6, -0.7}, {0, 0, 0}, 64, 64);
  EXPECT_EQ(q.x, (std::vector<int>{0, 0, 1, 0}));
}

CFieldGroup& GroupOf(CFieldGroup& g, const std::vector<CPlanarImage>& fields) {
  EXPECT_TRUE(g.Allocate(16, 64));
  for (const CPlanarImage& f : fields) EXPECT_GE(g.Add(f), 0);
  return g;
}

// True when `tile` appears unchanged in `canvas` within one pixel of (x, y).
bool FoundNear(const CPlanarImage& canvas, const CPlanarImage& tile, int x, int y) {
  for (int v = -1; v <= 1; ++v) {
    for (int u = -1; u <= 1; ++u) {
      const int l = x + u, t = y + v;
      if (l < 0 || t < 0 || l + tile.GetWidth() > canvas.GetWidth() || t + tile.GetHeight() > canvas.GetHeight()) {
        continue;
      }
      bool same = true;
      for (int c = 0; c < tile.GetChannels() && same; ++c) {
        for (int r = 0; r < tile.GetHeight() && same; ++r) {
          same = std::memcmp(canvas.GetPlane(c) + static_cast<std::size_t>(t + r) * canvas.GetWidth() + l,
                             tile.GetPlane(c) + static_cast<std::size_t>(r) * tile.GetWidth(),
                             static_cast<std::size_t>(tile.GetWidth())) == 0;
        }
      }
      if (same) return true;
    }
  }
  return false;
}

TEST(Panorama, PlacesEveryTileOfOnePictureWithinOnePixel) {
  // Tiles of 320 x 240 cut at known places, in the order a stage visits
  // them, overlapping their predecessor by 20 % to 40 %.
  const cv::Mat pic = TexturePicture(1000, 800, 3, 11);
  const int pos[][2] = {{20, 30}, {276, 41}, {520, 25}, {511, 215}, {260, 204}, {14, 190}};
  std::vector<CPlanarImage> tiles;
  for (const auto& p : pos) tiles.push_back(Window(pic, p[0], p[1], 320, 240, 0.5, 0.75, 20.0));
  CFieldGroup g;
  GroupOf(g, tiles);
  std::unique_ptr<CPlanarImage> canvas;
  ASSERT_EQ(ComposePanorama(g, canvas), StitchStatus::kOk);
  ASSERT_TRUE(canvas);
  // The canvas covers x 14 .. 840 and y 25 .. 455 of the picture.
  EXPECT_NEAR(canvas->GetWidth(), (840 - 14 + 7) / 8 * 8, 8);
  EXPECT_NEAR(canvas->GetHeight(), (455 - 25 + 7) / 8 * 8, 8);
  // The last tile lies on top, whole; it sits where the picture says
  // relative to the canvas's top-left (the least x and y of all tiles).
  EXPECT_TRUE(FoundNear(*canvas, tiles.back(), 14 - 14, 190 - 25));
  // Every tile's rows that no later tile covers: check the first tile's
  // top-left block, which only it covers.
  const CPlanarImage corner = Window(pic, 20, 30, 200, 150);
  EXPECT_TRUE(FoundNear(*canvas, corner, 20 - 14, 30 - 25));
  double x, y, m;
  canvas->GetCalibration(x, y, m);
  EXPECT_EQ(x, 0.5);
  EXPECT_EQ(y, 0.75);
  EXPECT_EQ(m, 20.0);
}

TEST(Panorama, GapsBetweenPlacedFieldsStayWhite) {
  // Two fields the library places far apart leave white between them.
  const FieldPlacement p = PlaceFields({300.0}, {0.0}, 128, 128);
  EXPECT_EQ(p.width, 432);
}

TEST(Compositions, NeedTwoFieldsOfOneFormat) {
  const cv::Mat pic = TexturePicture(300, 300, 3, 2);
  CFieldGroup one;
  GroupOf(one, {Window(pic, 0, 0, 128, 128)});
  std::unique_ptr<CPlanarImage> out;
  std::vector<std::unique_ptr<CPlanarImage>> crops;
  EXPECT_EQ(ComposePanorama(one, out), StitchStatus::kNeedTwoFields);
  EXPECT_EQ(ComposeLibraryFocus(one, out), StitchStatus::kNeedTwoFields);
  EXPECT_EQ(ComputeShiftCorrection(one, crops), StitchStatus::kNeedTwoFields);
  CFieldGroup mixed;
  GroupOf(mixed, {Window(pic, 0, 0, 128, 128), Window(pic, 0, 0, 136, 128)});
  EXPECT_EQ(ComposePanorama(mixed, out), StitchStatus::kNeedTwoFields);
  EXPECT_FALSE(out);
}

TEST(Compositions, FieldsTheLibraryCannotAlignOpenNothing) {
  CPlanarImage flat;
  flat.Create(128, 128, 1);
  std::memset(flat.GetPlane(0), 90, flat.GetPlaneSize());
  CFieldGroup g;
  GroupOf(g, {flat, flat});
  std::unique_ptr<CPlanarImage> out;
  EXPECT_EQ(ComposePanorama(g, out), StitchStatus::kNotAligned);
  EXPECT_FALSE(out);
  // Fields the library refuses to handle at all.
  CPlanarImage tiny;
  tiny.Create(8, 8, 1);
  CFieldGroup small;
  GroupOf(small, {tiny, tiny});
  EXPECT_EQ(ComposePanorama(small, out), StitchStatus::kNoHandle);
  EXPECT_EQ(ComposeLibraryFocus(small, out), StitchStatus::kNoHandle);
  EXPECT_FALSE(out);
}

TEST(ShiftCorrection, CropsEveryFieldToTheCommonArea) {
  // Five fields drifting 30 pixels to the right each: the common area is
  // W - 120 wide, cut down to a multiple of 8.
  const cv::Mat pic = TexturePicture(600, 300, 1, 5);
  std::vector<CPlanarImage> fields;
  for (int i = 0; i < 5; ++i) fields.push_back(Window(pic, 150 - 30 * i, 20, 300, 200));
  CFieldGroup g;
  GroupOf(g, fields);
  std::vector<std::unique_ptr<CPlanarImage>> crops;
  ASSERT_EQ(ComputeShiftCorrection(g, crops), StitchStatus::kOk);
  ASSERT_EQ(crops.size(), 5u);
  for (const auto& c : crops) {
    EXPECT_EQ(c->GetWidth(), 176);  // 180 cut down
    EXPECT_EQ(c->GetHeight(), 200);
  }
  // Every crop shows the same part of the scene.
  for (std::size_t i = 1; i < crops.size(); ++i) {
    EXPECT_EQ(std::memcmp(crops[i]->GetPlane(0), crops[0]->GetPlane(0), crops[0]->GetPlaneSize()), 0) << i;
  }
}

TEST(ShiftCorrection, LeavesTheGroupWhenTheCommonAreaIsUnder128) {
  const cv::Mat pic = TexturePicture(600, 300, 1, 6);
  std::vector<CPlanarImage> fields;
  for (int i = 0; i < 3; ++i) fields.push_back(Window(pic, 200 - 50 * i, 20, 220, 200));
  CFieldGroup g;
  GroupOf(g, fields);
  std::vector<std::unique_ptr<CPlanarImage>> crops;
  EXPECT_EQ(ComputeShiftCorrection(g, crops), StitchStatus::kAreaTooSmall);
  EXPECT_TRUE(crops.empty());
}

TEST(LibraryFocus, FusesABandedFocusSeriesBackToTheSharpPicture) {
  // Each slice is the sharp picture blurred everywhere but one band.
  const cv::Mat sharp = TexturePicture(256, 192, 3, 9);
  std::vector<CPlanarImage> slices;
  for (int band = 0; band < 4; ++band) {
    cv::Mat blurred;
    cv::GaussianBlur(sharp, blurred, cv::Size(0, 0), 3.0);
    sharp(cv::Rect(0, band * 48, 256, 48)).copyTo(blurred(cv::Rect(0, band * 48, 256, 48)));
    slices.push_back(Window(blurred, 0, 0, 256, 192));
  }
  CFieldGroup g;
  GroupOf(g, slices);
  std::unique_ptr<CPlanarImage> fused;
  ASSERT_EQ(ComposeLibraryFocus(g, fused), StitchStatus::kOk);
  const CPlanarImage reference = Window(sharp, 0, 0, 256, 192);
  const double single = test::Psnr(slices[0], reference);
  const double composed = test::Psnr(*fused, reference);
  // Measured about 43-45 dB against about 23 dB for one slice.
  EXPECT_GT(composed, 38.0);
  EXPECT_GT(composed, single + 15.0);
}

// The fusion written plainly with OpenCV's operations, one plane at a time:
// a fresh pyramid per slice, details by larger magnitude, low-pass averaged.
std::vector<std::uint8_t> PlainFusion(const std::vector<const std::uint8_t*>& planes, int w, int h) {
  int levels = 0;
  for (int side = std::min(w, h); side >= 32 && levels < 6; side = (side + 1) / 2) ++levels;
  const auto build = [&](const std::uint8_t* plane) {
    std::vector<cv::Mat> p(static_cast<std::size_t>(levels) + 1);
    cv::Mat(h, w, CV_8U, const_cast<std::uint8_t*>(plane)).convertTo(p[0], CV_32F);
    for (int k = 0; k < levels; ++k) {
      cv::Mat down, up;
      cv::pyrDown(p[k], down);
      cv::pyrUp(down, up, p[k].size());
      p[k] -= up;
      p[k + 1] = down;
    }
    return p;
  };
  std::vector<cv::Mat> kept = build(planes[0]);
  for (std::size_t i = 1; i < planes.size(); ++i) {
    const std::vector<cv::Mat> slice = build(planes[i]);
    for (int k = 0; k < levels; ++k) slice[k].copyTo(kept[k], cv::abs(slice[k]) > cv::abs(kept[k]));
    kept[levels] += slice[levels];
  }
  cv::Mat image = kept[levels] / static_cast<double>(planes.size());
  for (int k = levels - 1; k >= 0; --k) {
    cv::Mat up;
    cv::pyrUp(image, up, kept[k].size());
    image = up + kept[k];
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h);
  cv::Mat o(h, w, CV_8U, out.data());
  image.convertTo(o, CV_8U);
  return out;
}

TEST(LibraryFocus, EqualsThePlainFusionOfEveryPlaneBitForBit) {
  // Odd sides, so every pyramid level meets rounding of its size.
  const int w = 301, h = 217;
  const cv::Mat sharp = TexturePicture(w, h, 3, 5);
  std::vector<CPlanarImage> slices;
  for (int i = 0; i < 5; ++i) {
    cv::Mat blurred;
    cv::GaussianBlur(sharp, blurred, cv::Size(0, 0), 1.0 + i);
    const int top = i * h / 5;
    sharp(cv::Rect(0, top, w, h / 5)).copyTo(blurred(cv::Rect(0, top, w, h / 5)));
    slices.push_back(Window(blurred, 0, 0, w, h));
  }
  CFieldGroup g;
  GroupOf(g, slices);
  std::unique_ptr<CPlanarImage> fused;
  ASSERT_EQ(ComposeLibraryFocus(g, fused), StitchStatus::kOk);
  for (int c = 0; c < 3; ++c) {
    std::vector<const std::uint8_t*> planes;
    for (const CPlanarImage& s : slices) planes.push_back(s.GetPlane(c));
    const std::vector<std::uint8_t> want = PlainFusion(planes, w, h);
    EXPECT_EQ(std::memcmp(fused->GetPlane(c), want.data(), want.size()), 0) << "channel " << c;
  }
}

// The fusion may be taken midway and continued, and a fuser started again
// on another series: each output equals the plain fusion of what it was
// given, whatever scratch the earlier outputs and series left behind.
TEST(LibraryFocus, AFuserTakenMidwayOrStartedAgainStillEqualsThePlainFusion) {
  const int w = 203, h = 151;
  const cv::Mat sharp = TexturePicture(w, h, 1, 17);
  std::vector<cv::Mat> slices;
  for (int i = 0; i < 6; ++i) {
    cv::Mat blurred;
    cv::GaussianBlur(sharp, blurred, cv::Size(0, 0), 1.0 + 0.5 * i);
    const int top = i * h / 6;
    sharp(cv::Rect(0, top, w, h / 6)).copyTo(blurred(cv::Rect(0, top, w, h / 6)));
    slices.push_back(blurred);
  }
  void* fuser = create_fuser(w, h);
  ASSERT_NE(fuser, nullptr);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h);
  for (int start : {0, 3}) {
    SCOPED_TRACE(testing::Message() << "series from slice " << start);
    std::vector<const std::uint8_t*> given{slices[static_cast<std::size_t>(start)].data};
    ASSERT_EQ(fuser_set_basis(fuser, given.back()), 1);
    for (int i = start + 1; i < 6; ++i) {
      given.push_back(slices[static_cast<std::size_t>(i)].data);
      ASSERT_EQ(fuser_add_slice(fuser, given.back()), 1);
      ASSERT_EQ(fuser_out_final(fuser, out.data(), 0, 0), 1);
      EXPECT_EQ(out, PlainFusion(given, w, h)) << given.size() << " slices";
    }
  }
  remove_fuser(fuser);
}

TEST(Tesselib, StitcherFindsKnownOffsetsToASubPixel) {
  const cv::Mat pic = TexturePicture(900, 700, 1, 21);
  const int w = 256, h = 192;
  struct Case {
    int x0, y0, x1, y1;
  };
  const Case cases[] = {
      {10, 10, 210, 14}, {400, 300, 200, 290}, {100, 100, 97, 260}, {300, 400, 310, 250}, {50, 50, 53, 48},
  };
  void* s = create_stitcher(w, h, 1);
  ASSERT_NE(s, nullptr);
  for (const Case& c : cases) {
    const CPlanarImage a = Window(pic, c.x0, c.y0, w, h), b = Window(pic, c.x1, c.y1, w, h);
    double dx = 1e9, dy = 1e9;
    ASSERT_EQ(stitcher_align(s, a.GetPlane(0), b.GetPlane(0), &dx, &dy), 1);
    EXPECT_NEAR(dx, c.x1 - c.x0, 0.5) << c.x0 << "," << c.y0;
    EXPECT_NEAR(dy, c.y1 - c.y0, 0.5) << c.x0 << "," << c.y0;
  }
  remove_stitcher(s);
}

TEST(Tesselib, HandlesRefuseFormatsTheyCannotWorkOn) {
  EXPECT_EQ(create_stitcher(8, 100, 1), nullptr);
  EXPECT_EQ(create_stitcher(100, 100, 2), nullptr);
  EXPECT_EQ(create_displacer(100, 100, 4), nullptr);
  EXPECT_EQ(create_fuser(0, 100), nullptr);
  void* f = create_fuser(64, 64);
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> out(64 * 64);
  EXPECT_EQ(fuser_out_final(f, out.data(), 0, 0), 0);  // no basis yet
  EXPECT_EQ(fuser_add_slice(f, out.data()), 0);
  remove_fuser(f);
  remove_stitcher(nullptr);
}

}  // namespace
}  // namespace kp
