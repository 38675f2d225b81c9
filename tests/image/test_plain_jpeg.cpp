// The JPEG road against FreeImage's decoder in its accurate mode (the
// general reader before this road, and the same libjpeg OpenCV decodes
// with): every kind of JPEG gives the reference's pixels, the road takes the
// plain kinds, and a damaged file reads as the reference reads it.
#include "image/plain_jpeg.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "image/image_files.h"
#include "image/planar_image.h"

namespace kp {
namespace {

struct Kind {
  const char* name;
  int width, height, bpp, flags;
  bool plain;  // the road takes it
};

// A busy picture in FreeImage's own layout (rows bottom first), coded by it.
std::vector<std::uint8_t> Coded(const Kind& k) {
  FIBITMAP* dib = FreeImage_Allocate(k.width, k.height, k.bpp);
  if (k.bpp == 8) {
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    for (int i = 0; i < 256; ++i) palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
  }
  const int channels = k.bpp / 8;
  for (int y = 0; y < k.height; ++y) {
    BYTE* line = FreeImage_GetScanLine(dib, y);
    for (int x = 0; x < k.width * channels; ++x) line[x] = static_cast<BYTE>((x * 37 + y * 11 + (x * y) % 23) & 0xFF);
  }
  FIMEMORY* memory = FreeImage_OpenMemory();
  EXPECT_TRUE(FreeImage_SaveToMemory(FIF_JPEG, dib, memory, k.flags));
  BYTE* bytes = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(memory, &bytes, &size);
  std::vector<std::uint8_t> out(bytes, bytes + size);
  FreeImage_CloseMemory(memory);
  FreeImage_Unload(dib);
  return out;
}

// The reference image: FreeImage's accurate decoding, as 24 bits, its
// top-left part of whole granules in planes red, green, blue.
bool Reference(const std::vector<std::uint8_t>& file, CPlanarImage& image) {
  FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()));
  FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_JPEG, memory, JPEG_ACCURATE);
  FreeImage_CloseMemory(memory);
  if (!dib) return false;
  FIBITMAP* rgb = FreeImage_ConvertTo24Bits(dib);
  FreeImage_Unload(dib);
  const int width = static_cast<int>(FreeImage_GetWidth(rgb)), height = static_cast<int>(FreeImage_GetHeight(rgb));
  const int w = width & ~31, h = height & ~31;
  image.Create(w, h, 3);
  for (int r = 0; r < h; ++r) {
    const BYTE* line = FreeImage_GetScanLine(rgb, height - 1 - r);
    for (int c = 0; c < w; ++c) {
      image.GetPlane(0)[r * w + c] = line[c * 3 + FI_RGBA_RED];
      image.GetPlane(1)[r * w + c] = line[c * 3 + FI_RGBA_GREEN];
      image.GetPlane(2)[r * w + c] = line[c * 3 + FI_RGBA_BLUE];
    }
  }
  FreeImage_Unload(rgb);
  return true;
}

void ExpectSame(const CPlanarImage& got, const CPlanarImage& expected) {
  ASSERT_EQ(got.GetWidth(), expected.GetWidth());
  ASSERT_EQ(got.GetHeight(), expected.GetHeight());
  ASSERT_EQ(got.GetChannels(), 3);
  // Colour planes as the reference, masks zero.
  EXPECT_EQ(std::memcmp(got.GetData(), expected.GetData(), expected.GetDataSize()), 0);
}

TEST(PlainJpeg, EveryKindReadsAsTheReferenceDecodesIt) {
  const Kind kinds[] = {
      {"colour 4:2:0", 130, 75, 24, 95, true},
      {"colour 4:4:4", 96, 64, 24, 90 | JPEG_SUBSAMPLING_444, true},
      {"colour 4:2:2", 64, 33, 24, 80 | JPEG_SUBSAMPLING_422, true},
      {"progressive", 100, 70, 24, 95 | JPEG_PROGRESSIVE, true},
      {"optimised", 77, 45, 24, 100 | JPEG_OPTIMIZE, true},
      {"grey", 70, 100, 8, 95, true},
      {"too small", 31, 500, 24, 95, false},
  };
  FreeImage_Initialise(FALSE);
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::vector<std::uint8_t> file = Coded(k);
    CPlanarImage road;
    ASSERT_EQ(ReadPlainJpeg(file.data(), file.size(), road), k.plain ? 1 : 0);
    CPlanarImage general, expected;
    const int read = ReadPictureData(general, file.data(), file.size());
    if (!k.plain) {
      EXPECT_EQ(read, 0);
      continue;
    }
    ASSERT_EQ(read, 1);
    ASSERT_TRUE(Reference(file, expected));
    ExpectSame(road, expected);
    ExpectSame(general, expected);
  }
  FreeImage_DeInitialise();
}

// A file cut short decodes with the library's grey fill on both roads; a
// file whose markers are damaged fails on the road and is left to the
// general reader, which answers as the reference does.
TEST(PlainJpeg, DamagedFilesReadAsTheReferenceReadsThem) {
  FreeImage_Initialise(FALSE);
  const std::vector<std::uint8_t> whole = Coded({"colour", 128, 96, 24, 95, true});
  std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
  std::vector<std::uint8_t> damaged = whole;
  for (std::size_t i = 2; i + 1 < damaged.size(); ++i)
    if (damaged[i] == 0xFF && damaged[i + 1] == 0xDA) {  // the start of scan: its length broken
      damaged[i + 2] = 0;
      damaged[i + 3] = 1;
      break;
    }
  for (const auto* file : {&cut, &damaged}) {
    CPlanarImage got, expected;
    const bool referenceReads = Reference(*file, expected);
    ASSERT_EQ(ReadPictureData(got, file->data(), file->size()), referenceReads ? 1 : 0);
    if (referenceReads) ExpectSame(got, expected);
  }
  FreeImage_DeInitialise();
}

}  // namespace
}  // namespace kp
