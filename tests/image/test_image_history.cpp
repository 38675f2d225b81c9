#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/camera_lut_op.h"
#include "image/cell_tools.h"
#include "image/colour_ops.h"
#include "image/filters.h"
#include "image/geometry.h"
#include "image/hsv.h"
#include "image/image_history.h"
#include "image/planar_image.h"
#include "image/white_balance.h"
#include "pellcam/histogram.h"
#include "pellcam/live_lut.h"

namespace kp {
namespace {

// A colour image with varied pixels, a small selection and calibration.
std::unique_ptr<CPlanarImage> Picture(int w = 40, int h = 30, int channels = 3) {
  auto img = std::make_unique<CPlanarImage>();
  img->Create(w, h, channels, nullptr, 0.5, 0.25, 40.0);
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < w * h; ++i) img->GetPlane(c)[i] = static_cast<std::uint8_t>((i * (c + 3) + 17 * c) % 251);
  for (int r = 10; r < 16; ++r)
    for (int col = 5; col < 12; ++col) img->GetOverlayMask()[r * w + col] = 1;
  return img;
}

// A step that stamps `stamp` into pixel 0, so each state can be told apart.
void StampStep(CImageHistory& history, int stamp) {
  ASSERT_TRUE(history.BeginStep());
  history.GetTarget()->GetPlane(0)[0] = static_cast<std::uint8_t>(stamp);
  history.EndStep();
}

int Stamp(const CImageHistory& history) { return history.GetCurrent()->GetPlane(0)[0]; }

bool SameBuffer(const CPlanarImage& a, const CPlanarImage& b) {
  return a.GetDataSize() == b.GetDataSize() && std::memcmp(a.GetData(), b.GetData(), a.GetDataSize()) == 0;
}

// ------------------------------------------------------------- undo, redo

TEST(ImageHistory, UndoAndRedoStayOnTheUsersLine) {
  struct Case {
    int slots, steps;
    int undos;         // how many undos are possible
    int reachedStamp;  // the stamp of the state reached by them (0: the first image)
  };
  for (const Case& k : {Case{6, 5, 5, 0}, Case{6, 8, 5, 3}, Case{6, 1, 1, 0}, Case{3, 10, 2, 8}, Case{2, 7, 1, 6}}) {
    auto first = Picture();
    first->GetPlane(0)[0] = 0;
    CImageHistory history(k.slots, std::move(first));
    EXPECT_FALSE(history.CanUndo());
    for (int s = 1; s <= k.steps; ++s) StampStep(history, s);
    EXPECT_FALSE(history.CanRedo());
    for (int u = 0; u < k.undos; ++u) {
      ASSERT_TRUE(history.CanUndo()) << k.slots << "/" << k.steps << " undo " << u;
      history.Undo();
    }
    EXPECT_FALSE(history.CanUndo()) << k.slots << "/" << k.steps;
    EXPECT_EQ(Stamp(history), k.reachedStamp) << k.slots << "/" << k.steps;
    history.Undo();  // does nothing
    EXPECT_EQ(Stamp(history), k.reachedStamp);
    // Redo walks forward again to the newest state and no further.
    for (int r = 1; r <= k.undos; ++r) {
      ASSERT_TRUE(history.CanRedo());
      history.Redo();
      EXPECT_EQ(Stamp(history), k.reachedStamp + r);
    }
    EXPECT_FALSE(history.CanRedo());
    history.Redo();
    EXPECT_EQ(Stamp(history), k.steps);
  }
}

TEST(ImageHistory, ANewStepClearsWhatCouldBeRedone) {
  CImageHistory history(6, Picture());
  for (int s = 1; s <= 4; ++s) StampStep(history, s);
  history.Undo();
  history.Undo();
  EXPECT_TRUE(history.CanRedo());
  StampStep(history, 9);
  EXPECT_FALSE(history.CanRedo());
  EXPECT_EQ(Stamp(history), 9);
  history.Undo();
  EXPECT_EQ(Stamp(history), 2);
  history.Undo();
  ASSERT_TRUE(history.CanUndo());
  history.Undo();
  EXPECT_EQ(Stamp(history), 0);
  EXPECT_FALSE(history.CanUndo());
}

TEST(ImageHistory, SlotsAreMadeLazilyAndReusedOnceTheRingIsRound) {
  auto first = Picture();
  const std::uint8_t* firstBuffer = first->GetData();
  CImageHistory history(3, std::move(first));
  StampStep(history, 1);
  const std::uint8_t* second = history.GetCurrent()->GetData();
  EXPECT_NE(second, firstBuffer);
  StampStep(history, 2);
  StampStep(history, 3);  // back in slot 0: its buffer is reused
  EXPECT_EQ(history.GetCurrent()->GetData(), firstBuffer);
  StampStep(history, 4);
  EXPECT_EQ(history.GetCurrent()->GetData(), second);
}

TEST(ImageHistory, SlotCountBelowTwoCountsAsTwo) {
  for (int slots : {1, 0, -5}) {
    CImageHistory history(slots, Picture());
    EXPECT_EQ(history.GetSlotCount(), 2);
    StampStep(history, 7);
    history.Undo();
    EXPECT_NE(Stamp(history), 7);
    history.Redo();
    EXPECT_EQ(Stamp(history), 7);
  }
}

TEST(ImageHistory, ARefusedOperationStillMakesOneState) {
  CImageHistory history(6, Picture(40, 30, 1));
  const CPlanarImage before(*history.GetCurrent());
  history.Monochrome(2);  // colour images only
  EXPECT_TRUE(history.CanUndo());
  EXPECT_TRUE(SameBuffer(*history.GetCurrent(), before));
  history.Undo();
  EXPECT_FALSE(history.CanUndo());
  EXPECT_TRUE(SameBuffer(*history.GetCurrent(), before));
}

TEST(ImageHistory, AStepIsRefusedWhenTheImageNoLongerFitsTheRing) {
  CImageHistory history(4, Picture(40, 30));
  StampStep(history, 1);
  history.GetCurrent()->Create(64, 64, 3);  // a caller replaced the image with another format
  EXPECT_FALSE(history.BeginStep());
  history.Negative();
  EXPECT_EQ(history.GetSource(), nullptr);
  EXPECT_EQ(history.GetCurrent()->GetWidth(), 64);
  history.Undo();
  EXPECT_EQ(history.GetCurrent()->GetWidth(), 40);
  int w = 0, h = 0;
  EXPECT_NE(history.RenderDib(w, h, 10), nullptr);
  history.Redo();
  EXPECT_EQ(history.RenderDib(w, h, 10), nullptr);  // the display buffer is sized for 40 x 30
  history.GetCurrent()->Create(40, 30, 1);
  EXPECT_FALSE(history.BeginStep());
}

TEST(ImageHistory, OnlyOneStepIsOpenAtATime) {
  CImageHistory history(4, Picture());
  ASSERT_TRUE(history.BeginStep());
  EXPECT_FALSE(history.BeginStep());
  history.Undo();  // ignored while a step is open
  history.EndStep();
  EXPECT_TRUE(history.CanUndo());
  history.EndStep();  // no open step: nothing
  history.Undo();
  EXPECT_FALSE(history.CanUndo());
}

// ---------------------------------------------------------- overlay flags

TEST(ImageHistory, OverlayFlagsFollowTheCurrentImage) {
  CImageHistory history(6, Picture());
  EXPECT_EQ(history.GetOverlayFlags(), 12);
  history.SetOverlayFlags(2);
  StampStep(history, 1);
  EXPECT_EQ(history.GetOverlayFlags(), 2);
  history.SetOverlayFlags(14);
  StampStep(history, 2);
  EXPECT_EQ(history.GetOverlayFlags(), 14);
  history.Undo();
  history.Undo();
  EXPECT_EQ(history.GetOverlayFlags(), 2);
  history.Redo();
  EXPECT_EQ(history.GetOverlayFlags(), 14);
}

TEST(ImageHistory, RenderDibUsesTheCurrentSlotsFlags) {
  auto img = Picture(40, 30);
  CImageHistory history(6, std::move(img));
  int w = 0, h = 0;
  history.SetOverlayFlags(0x80);  // raw: mask value 1 in count colour 1 (red)
  const std::uint8_t* dib = history.RenderDib(w, h, 10);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  const int inside = (12 * 40 + 7) * 3;
  EXPECT_EQ(dib[inside + 0], 0);
  EXPECT_EQ(dib[inside + 1], 0);
  EXPECT_EQ(dib[inside + 2], 255);
  const CPlanarImage& cur = *history.GetCurrent();
  const int outside = 3;  // pixel (0, 3): blue, green, red from planes 2, 1, 0
  EXPECT_EQ(dib[outside * 3 + 0], cur.GetPlane(2)[outside]);
  EXPECT_EQ(dib[outside * 3 + 2], cur.GetPlane(0)[outside]);
}

TEST(ImageHistory, QueriesReadTheCurrentImage) {
  CImageHistory history(6, Picture(40, 30));
  history.SetCalibration(2.0, 3.0, 20.0);
  double xi, yi, mag, pw, ph;
  history.GetCalibration(xi, yi, mag);
  EXPECT_EQ(xi, 2.0);
  EXPECT_EQ(yi, 3.0);
  EXPECT_EQ(mag, 20.0);
  history.GetPhysicalSize(mag, pw, ph);
  EXPECT_EQ(pw, 80.0);
  EXPECT_EQ(ph, 60.0);
  history.Undo();
  history.GetCalibration(xi, yi, mag);
  EXPECT_EQ(xi, 0.5);

  pellcam::CHistogram histogram(1);
  history.ComputeHistogram(histogram);
  int total = 0;
  for (int i = 0; i < histogram.bins; ++i) total += histogram.counts[static_cast<std::size_t>(i)];
  EXPECT_EQ(total, 40 * 30);
}

// ------------------------------------------------------------- the steps

// Each step of the history gives what its operation gives on a copy of the
// current image, with the arguments passed through.
TEST(ImageHistory, StepsRunTheirOperationsWithTheirArguments) {
  pellcam::CLiveLut lut;
  for (int i = 0; i < 256; ++i) {
    lut.table_red[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
    lut.table_blue[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i / 2);
  }
  std::uint8_t gamma[256];
  MakeGammaLut(gamma, 50);
  using Direct = std::function<void(const CPlanarImage&, CPlanarImage&)>;
  using ViaHistory = std::function<void(CImageHistory&)>;
  struct Case {
    const char* name;
    ViaHistory step;
    Direct op;
  };
  const Case cases[] = {
      {"ApplyCameraLut", [&](CImageHistory& h) { h.ApplyCameraLut(lut); },
       [&](const CPlanarImage&, CPlanarImage& t) { ApplyCameraLut(t, lut); }},
      {"Negative", [](CImageHistory& h) { h.Negative(); },
       [](const CPlanarImage& s, CPlanarImage& t) { Negative(s, t); }},
      {"Monochrome", [](CImageHistory& h) { h.Monochrome(1); },
       [](const CPlanarImage& s, CPlanarImage& t) { Monochrome(s, t, 1); }},
      {"Sketch", [](CImageHistory& h) { h.Sketch(3, 0.5); },
       [](const CPlanarImage& s, CPlanarImage& t) { Sketch(s, t, 3, 0.5); }},
      {"Rotate180", [](CImageHistory& h) { h.Rotate180(); },
       [](const CPlanarImage& s, CPlanarImage& t) { Rotate180(s, t); }},
      {"FlipHorizontal", [](CImageHistory& h) { h.FlipHorizontal(); },
       [](const CPlanarImage& s, CPlanarImage& t) { FlipHorizontal(s, t); }},
      {"FlipVertical", [](CImageHistory& h) { h.FlipVertical(); },
       [](const CPlanarImage& s, CPlanarImage& t) { FlipVertical(s, t); }},
      {"FlipBoth", [](CImageHistory& h) { h.FlipBoth(); },
       [](const CPlanarImage& s, CPlanarImage& t) { FlipBoth(s, t); }},
      {"AdjustHsi", [](CImageHistory& h) { h.AdjustHsi(-16, 20, 200); },
       [](const CPlanarImage& s, CPlanarImage& t) { AdjustHsi(s, t, -16, 20, 200); }},
      {"ApplyGammaLut", [&](CImageHistory& h) { h.ApplyGammaLut(gamma); },
       [&](const CPlanarImage& s, CPlanarImage& t) { ApplyGammaLut(s, t, gamma); }},
      {"MaxContrast", [](CImageHistory& h) { h.MaxContrast(); },
       [](const CPlanarImage& s, CPlanarImage& t) { MaxContrast(s, t); }},
      {"Equalize", [](CImageHistory& h) { h.Equalize(); },
       [](const CPlanarImage& s, CPlanarImage& t) { Equalize(s, t); }},
      {"EdgeEnhance", [](CImageHistory& h) { h.EdgeEnhance(); },
       [](const CPlanarImage& s, CPlanarImage& t) { EdgeEnhance(s, t, 1.0f); }},
      {"FlatField", [](CImageHistory& h) { h.FlatField(5); },
       [](const CPlanarImage& s, CPlanarImage& t) { FlatField(s, t, 5); }},
      {"Unsharp", [](CImageHistory& h) { h.Unsharp(0.5f, 1.0f, 0.25f, 3); },
       [](const CPlanarImage& s, CPlanarImage& t) { Unsharp(s, t, 0.5f, 1.0f, 0.25f, 3); }},
      {"Darkfield", [](CImageHistory& h) { h.Darkfield(2); },
       [](const CPlanarImage& s, CPlanarImage& t) { Darkfield(s, t, 2); }},
      {"RevealTexture", [](CImageHistory& h) { h.RevealTexture(); },
       [](const CPlanarImage& s, CPlanarImage& t) { RevealTexture(s, t); }},
      {"Deblur", [](CImageHistory& h) { h.Deblur(3, 1.0f, 1.2f, 0.7f); },
       [](const CPlanarImage& s, CPlanarImage& t) { Deblur(s, t, 3, 1.0f, 1.2f, 0.7f); }},
      {"Denoise", [](CImageHistory& h) { h.Denoise(2, 1, 0); },
       [](const CPlanarImage& s, CPlanarImage& t) { Denoise(s, t, 2, 1, 0); }},
      {"RemoveBadPixels", [](CImageHistory& h) { h.RemoveBadPixels(1, 26); },
       [](const CPlanarImage& s, CPlanarImage& t) { RemoveBadPixels(s, t, 1, 26); }},
      {"WandSelectConnected", [](CImageHistory& h) { h.WandSelectConnected(1, 11, 12, 13, 30, 3); },
       [](const CPlanarImage&, CPlanarImage& t) { WandSelectConnected(t, 1, 11, 12, 13, 30, 3); }},
      {"WandSelectGlobal", [](CImageHistory& h) { h.WandSelectGlobal(1, 40, 40, 40, 30, 3); },
       [](const CPlanarImage&, CPlanarImage& t) { WandSelectGlobal(t, 1, 40, 40, 40, 30, 3); }},
      {"EraseRegion", [](CImageHistory& h) { h.EraseRegion(6, 11); },
       [](const CPlanarImage&, CPlanarImage& t) { EraseRegion(t, 6, 11); }},
      {"EraseRegionResplit", [](CImageHistory& h) { h.EraseRegionResplit(6, 11, 1); },
       [](const CPlanarImage&, CPlanarImage& t) { EraseRegionResplit(t, 6, 11, 1); }},
      {"WhiteBalanceAt", [](CImageHistory& h) { h.WhiteBalanceAt(20, 20, 90); },
       [](const CPlanarImage&, CPlanarImage& t) { WhiteBalanceAt(t, 20, 20, 90); }},
      {"SetCalibration", [](CImageHistory& h) { h.SetCalibration(3.0, 4.0, 5.0); },
       [](const CPlanarImage&, CPlanarImage& t) { t.SetCalibration(3.0, 4.0, 5.0); }},
  };
  for (const Case& k : cases) {
    CImageHistory history(6, Picture());
    const CPlanarImage source(*history.GetCurrent());
    CPlanarImage expected(source);
    k.op(source, expected);
    double sx, sy, sm, cx, cy, cm;
    source.GetCalibration(sx, sy, sm);
    expected.GetCalibration(cx, cy, cm);
    ASSERT_TRUE(!SameBuffer(expected, source) || cx != sx) << k.name << " changes nothing here";
    k.step(history);
    ASSERT_TRUE(history.CanUndo()) << k.name;
    const CPlanarImage& got = *history.GetCurrent();
    EXPECT_TRUE(SameBuffer(got, expected)) << k.name;
    double gx, gy, gm, ex, ey, em;
    got.GetCalibration(gx, gy, gm);
    expected.GetCalibration(ex, ey, em);
    EXPECT_EQ(gx, ex) << k.name;
    EXPECT_EQ(gm, em) << k.name;
    history.Undo();
    EXPECT_TRUE(SameBuffer(*history.GetCurrent(), source)) << k.name;
  }
}

TEST(ImageHistory, CountCellsReturnsTheCount) {
  CImageHistory history(6, Picture());
  history.GetCurrent()->GetOverlayMask()[25 * 40 + 30] = 1;  // a second region
  for (int r = 22; r < 28; ++r)
    for (int c = 28; c < 34; ++c) history.GetCurrent()->GetOverlayMask()[r * 40 + c] = 1;
  CPlanarImage expected(*history.GetCurrent());
  const int direct = CountCells(*history.GetCurrent(), expected, 1);
  EXPECT_EQ(history.CountCells(1), direct);
  EXPECT_EQ(direct, 2);
  EXPECT_TRUE(SameBuffer(*history.GetCurrent(), expected));
  history.GetCurrent()->Create(8, 8, 3);
  EXPECT_EQ(history.CountCells(1), 0);  // refused step
}

}  // namespace
}  // namespace kp
