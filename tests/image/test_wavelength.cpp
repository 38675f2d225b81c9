/*
 * Checks the wavelength-to-colour lookup, the XYZ-to-RGB conversion, the table of colour systems
 * and the aligned allocator through their public functions. A colour comes back packed in one
 * uint32_t with red in the low byte, so Split unpacks it before components are compared. The
 * lookup tests rely on rows 5 nm apart from 380 to 775, and the conversion test runs over the
 * whole system table. The allocator tests fill the blocks they get and release them with
 * AlignedFree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "image/aligned.h"
#include "image/wavelength.h"

using namespace kp;

namespace {

struct Rgb {
  int r, g, b;
};

// Red sits in bits 0 to 7, green in 8 to 15 and blue in 16 to 23: 0x00FF004B splits into 75, 0,
// 255, the colour expected at 380 nm.
Rgb Split(uint32_t ref) {
  return {static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF), static_cast<int>((ref >> 16) & 0xFF)};
}

}  // namespace

// Reference colours worked out independently (solving the SMPTE primaries'
// system for the tabulated chromaticities, adding white, scaling to 255).
TEST(WavelengthToColor, KnownWavelengths) {
  struct Case {
    int nm;
    Rgb rgb;
  };
  const Case cases[] = {{380, {75, 0, 255}}, {450, {45, 0, 255}}, {470, {0, 31, 255}},  {500, {0, 255, 174}},
                        {530, {0, 255, 85}}, {555, {34, 255, 0}}, {580, {255, 120, 0}}, {600, {255, 16, 0}},
                        {650, {255, 0, 24}}, {700, {255, 0, 26}}, {775, {255, 0, 27}}};
  for (const Case& c : cases) {
    const Rgb got = Split(WavelengthToColor(c.nm));
    EXPECT_EQ(got.r, c.rgb.r) << c.nm << " nm";
    EXPECT_EQ(got.g, c.rgb.g) << c.nm << " nm";
    EXPECT_EQ(got.b, c.rgb.b) << c.nm << " nm";
  }
}

TEST(WavelengthToColor, RowsAreTakenAtOrBelowAndClampedAtTheEnds) {
  EXPECT_EQ(WavelengthToColor(300), WavelengthToColor(380));
  EXPECT_EQ(WavelengthToColor(-5000), WavelengthToColor(380));
  EXPECT_EQ(WavelengthToColor(800), WavelengthToColor(775));
  EXPECT_EQ(WavelengthToColor(382), WavelengthToColor(380));
  EXPECT_EQ(WavelengthToColor(379), WavelengthToColor(380));
  // The first five rows look alike in 8 bits; 395 and 400 nm differ.
  ASSERT_NE(WavelengthToColor(400), WavelengthToColor(395));
  // The lookup rounds down, not to the nearest row: 399 is one away from 400 and must still give
  // the row of 395.
  EXPECT_EQ(WavelengthToColor(399), WavelengthToColor(395));
  EXPECT_EQ(WavelengthToColor(404), WavelengthToColor(400));
  EXPECT_EQ(WavelengthToColor(0xFFFFFF), WavelengthToColor(775));
}

TEST(WavelengthToColor, EveryRowHasAFullComponentAndNothingAbove) {
  for (int nm = 380; nm <= 775; nm += 5) {
    const uint32_t ref = WavelengthToColor(nm);
    EXPECT_EQ(ref >> 24, 0u) << nm;
    const Rgb c = Split(ref);
    EXPECT_EQ(std::max({c.r, c.g, c.b}), 255) << nm << " nm";
    EXPECT_EQ(std::min({c.r, c.g, c.b}), 0) << nm << " nm is out of gamut: white was added";
  }
}

TEST(XyzToRgb, WhitePointGivesEqualComponentsInEverySystem) {
  for (const ColourSystem& cs : kColourSystems) {
    double r, g, b;
    // The three chromaticities add up to one, so z follows from x and y and the table need not
    // hold it.
    XyzToRgb(cs, cs.xWhite, cs.yWhite, 1.0 - cs.xWhite - cs.yWhite, r, g, b);
    SCOPED_TRACE(cs.name);
    EXPECT_NEAR(r, g, 1e-9);
    EXPECT_NEAR(g, b, 1e-9);
    EXPECT_GT(r, 0.0);
    // A primary has no share of the other two.
    XyzToRgb(cs, cs.xRed, cs.yRed, 1.0 - cs.xRed - cs.yRed, r, g, b);
    EXPECT_NEAR(g, 0.0, 1e-9);
    EXPECT_NEAR(b, 0.0, 1e-9);
    EXPECT_GT(r, 0.0);
  }
}

TEST(ColourSystems, TableNamesTheSixSystemsAndUsesSmpte) {
  const char* names[] = {"NTSC", "EBU (PAL/SECAM)", "SMPTE", "HDTV", "CIE", "CIE REC 709"};
  for (int i = 0; i < kColourSystemCount; ++i) EXPECT_STREQ(kColourSystems[i].name, names[i]);
  const ColourSystem& s = SmpteSystem();
  EXPECT_STREQ(s.name, "SMPTE");
  EXPECT_EQ(s.xRed, 0.630);
  EXPECT_EQ(s.yGreen, 0.595);
  EXPECT_EQ(s.xBlue, 0.155);
  EXPECT_EQ(s.yWhite, 0.3291);
}

TEST(AlignedAlloc, BlocksAreZeroedAlignedAndReleased) {
  for (unsigned size : {0u, 1u, 3u, 4u, 17u, 4096u, 1u << 20}) {
    auto* p = static_cast<uint8_t*>(AlignedAlloc(size));
    // Size 0 must also give a real pointer, one that AlignedFree accepts.
    ASSERT_NE(p, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4, 0u) << size;
    for (unsigned i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << size;
    if (size) std::memset(p, 0xEE, size);  // the whole block is writable
    AlignedFree(p);
  }
  AlignedFree(nullptr);
}

TEST(AlignedAlloc, ManyLiveBlocksFreeInAnyOrder) {
  // The kept heap address must survive full 64-bit pointers.
  void* blocks[64];
  for (int i = 0; i < 64; ++i) {
    blocks[i] = AlignedAlloc(static_cast<unsigned>(i * 37 + 1));
    ASSERT_NE(blocks[i], nullptr);
    std::memset(blocks[i], i, static_cast<size_t>(i * 37 + 1));
  }
  for (int i = 0; i < 64; i += 2) AlignedFree(blocks[i]);
  // The even blocks are gone by now. The last byte of each odd block, at index i * 37, must still
  // hold i, which fits a byte because i stays below 64.
  for (int i = 1; i < 64; i += 2) {
    EXPECT_EQ(static_cast<uint8_t*>(blocks[i])[i * 37], i) << "neighbours untouched";
    AlignedFree(blocks[i]);
  }
}
