// SaveKorvaneBitmap: each file type and pixel depth written through the SDK
// and read back with FreeImage; refused combinations write nothing.
#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pellcam/test_stills_support.h"
#include "support/test_env.h"

using camtest::CameraTest;

namespace {

// Small enough that the gradient in Pixels stays within a byte: the largest values are 39 * 6 =
// 234, 29 * 8 = 232 and (39 + 29) * 3 = 204.
constexpr int kW = 40, kH = 30;

// A gradient with different values in every channel; row 0 is the bottom
// row, as in every buffer of the SDK.
std::vector<uint8_t> Pixels(int bits) {
  // 32-bit pixels carry a fourth byte, set to 255 below; 48-bit pixels have three channels of two
  // bytes.
  const int channels = bits == 32 ? 4 : 3;
  const int bytes = bits == 48 ? 2 : 1;
  std::vector<uint8_t> out(static_cast<size_t>(kW) * kH * channels * bytes);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < channels; ++c) {
        const size_t i = (static_cast<size_t>(y) * kW + x) * channels + c;
        const int v = c == 0 ? x * 6 : c == 1 ? y * 8 : c == 2 ? (x + y) * 3 : 255;
        if (bytes == 1) {
          out[i] = static_cast<uint8_t>(v);
        } else {
          // Multiplying by 257 repeats the byte in both halves: 10 becomes 0x0A0A. Adding the
          // channel number makes the low byte differ in channels 1 and 2, so a writer that kept 8
          // bits and widened them again would be noticed.
          reinterpret_cast<uint16_t*>(out.data())[i] = static_cast<uint16_t>(v * 257 + c);
        }
      }
  return out;
}

// Owns a bitmap read back from disk and unloads it at the end of the scope. dib stays null when
// the file is missing or not recognised, so tests assert on it first. Do not copy a Loaded: both
// copies would unload the same bitmap.
struct Loaded {
  FIBITMAP* dib = nullptr;
  explicit Loaded(const std::string& path) {
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(path.c_str(), 0);
    if (fif != FIF_UNKNOWN) dib = FreeImage_Load(fif, path.c_str(), 0);
  }
  ~Loaded() {
    if (dib) FreeImage_Unload(dib);
  }
};

// Mean absolute difference between the file's pixels and the 24- or 32-bit
// data over blue, green and red (exactly 0 for a lossless file).
double Difference(FIBITMAP* dib, const std::vector<uint8_t>& data, int bits) {
  const int channels = bits == 32 ? 4 : 3;
  const int fileChannels = static_cast<int>(FreeImage_GetBPP(dib)) / 8;
  double sum = 0;
  for (int y = 0; y < kH; ++y) {
    const BYTE* line = FreeImage_GetScanLine(dib, y);
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < 3; ++c)
        sum += std::abs(line[x * fileChannels + c] - data[(static_cast<size_t>(y) * kW + x) * channels + c]);
  }
  return sum / (kW * kH * 3);
}

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  // The directory iterator gives names in no fixed order, hence the sort. Subfolders are listed
  // too, so a folder created by mistake also shows.
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ImageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // One folder per test name, emptied first, so that files from an earlier run cannot satisfy a
    // check and tests run in parallel do not meet.
    folder = kp::test::TempRoot() / (std::string("files.") + info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  std::string Path(const std::string& file) const { return (folder / file).string(); }
  std::filesystem::path folder;
};

}  // namespace

TEST_F(ImageFileTest, EachTypeAndDepthReadsBack) {
  struct Case {
    int bits;
    const char* file;
    int fileBits;
    double tolerance;  // mean difference per sample
  };
  // The upper-case extension in d.TIF has to work like the lower-case one. JPEG has no fourth
  // channel, so 32-bit pixels come back as 24, and being lossy it gets a tolerance.
  const Case cases[] = {{24, "a.bmp", 24, 0}, {32, "b.bmp", 32, 0}, {24, "c.tif", 24, 0},
                        {32, "d.TIF", 32, 0}, {24, "e.jpg", 24, 3}, {32, "f.jpg", 24, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<uint8_t> data = Pixels(c.bits);
    pellcam::SaveKorvaneBitmap(c.bits, kW, kH, data.data(), Path(c.file).c_str());
    Loaded file(Path(c.file));
    // The save call's outcome is not looked at; a failed write shows up here as a file that cannot
    // be loaded.
    ASSERT_NE(file.dib, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(file.dib), static_cast<unsigned>(kW));
    EXPECT_EQ(FreeImage_GetHeight(file.dib), static_cast<unsigned>(kH));
    EXPECT_EQ(FreeImage_GetBPP(file.dib), static_cast<unsigned>(c.fileBits));
    const double diff = Difference(file.dib, data, c.bits);
    // Zero needs its own branch, because a difference of 0 is not less than a tolerance of 0.
    if (c.tolerance == 0)
      EXPECT_EQ(diff, 0.0);
    else
      EXPECT_LT(diff, c.tolerance);
  }
}

TEST_F(ImageFileTest, FortyEightBitsGoToTiffWithSixteenBitSamples) {
  std::vector<uint8_t> data = Pixels(48);
  pellcam::SaveKorvaneBitmap(48, kW, kH, data.data(), Path("deep.tif").c_str());
  Loaded file(Path("deep.tif"));
  ASSERT_NE(file.dib, nullptr);
  // Has to hold before the scan lines are read as FIRGB16, since another image type would have a
  // different pixel layout.
  ASSERT_EQ(FreeImage_GetImageType(file.dib), FIT_RGB16);
  const auto* samples = reinterpret_cast<const uint16_t*>(data.data());
  for (int y = 0; y < kH; ++y) {
    const auto* line = reinterpret_cast<const FIRGB16*>(FreeImage_GetScanLine(file.dib, y));
    for (int x = 0; x < kW; ++x) {
      const uint16_t* px = samples + (static_cast<size_t>(y) * kW + x) * 3;
      // Compared by field name, because FIRGB16 stores red first while the data has blue first. A
      // writer that copied the samples without reordering them would swap red and blue.
      ASSERT_EQ(line[x].blue, px[0]);
      ASSERT_EQ(line[x].green, px[1]);
      ASSERT_EQ(line[x].red, px[2]);
    }
  }
}

TEST_F(ImageFileTest, RawFilesHoldTheBytesAsGiven) {
  for (int bits : {24, 32, 48}) {
    std::vector<uint8_t> data = Pixels(bits);
    const std::string path = Path("frame" + std::to_string(bits) + ".raw");
    pellcam::SaveKorvaneBitmap(bits, kW, kH, data.data(), path.c_str());
    // No header and no row padding: 3600, 4800 and 7200 bytes for 24, 32 and 48 bits.
    EXPECT_EQ(camtest::ReadFile(path), data) << bits;
  }
}

// The SDK's writer also takes grey pictures: 8-bit for every type, 16-bit for
// TIFF.
TEST_F(ImageFileTest, GreyPicturesReadBack) {
  std::vector<uint8_t> grey(static_cast<size_t>(kW) * kH);
  std::vector<uint16_t> deep(grey.size());
  for (size_t i = 0; i < grey.size(); ++i) {
    // The 8-bit ramp wraps around at 256, while the 16-bit one reaches 1199 * 37 = 44363 and fits
    // without wrapping.
    grey[i] = static_cast<uint8_t>(i * 3);
    deep[i] = static_cast<uint16_t>(i * 37);
  }
  for (const char* file : {"g.bmp", "g.tif", "g.jpg"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(korcam_save_image_file(kW, kH, KORCAM_PIXEL_GREY8, grey.data(), Path(file).c_str()));
    Loaded loaded(Path(file));
    ASSERT_NE(loaded.dib, nullptr);
    EXPECT_EQ(FreeImage_GetBPP(loaded.dib), 8u);
    // JPEG is lossy, so for it the depth check is enough and the exact row comparison is left out.
    if (std::string(file) == "g.jpg") continue;
    for (int y = 0; y < kH; ++y)
      ASSERT_EQ(std::memcmp(FreeImage_GetScanLine(loaded.dib, y), &grey[static_cast<size_t>(y) * kW], kW), 0);
  }
  ASSERT_TRUE(korcam_save_image_file(kW, kH, KORCAM_PIXEL_GREY16, deep.data(), Path("d.tif").c_str()));
  Loaded loaded(Path("d.tif"));
  ASSERT_NE(loaded.dib, nullptr);
  ASSERT_EQ(FreeImage_GetImageType(loaded.dib), FIT_UINT16);
  for (int y = 0; y < kH; ++y)
    ASSERT_EQ(std::memcmp(FreeImage_GetScanLine(loaded.dib, y), &deep[static_cast<size_t>(y) * kW], kW * 2), 0);
  // BMP has no 16-bit grey here. The error code is read right after the refused call, before
  // another SDK call could replace it.
  EXPECT_FALSE(korcam_save_image_file(kW, kH, KORCAM_PIXEL_GREY16, deep.data(), Path("d.bmp").c_str()));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_NOT_SUPPORTED);
}

// JPEG files are coded straight from the caller's rows: the bytes are those
// FreeImage's encoder writes for a new bitmap of the same pixels, whichever
// way the rows come (a negative height: top row first), and the caller's
// pixels stay as they were.
TEST_F(ImageFileTest, JpegFilesAreTheBytesOfFreeImagesEncoder) {
  struct Case {
    int format;
    int width, height;
  };
  // The sizes cover rows that need padding in a bitmap (37 * 3 = 111 bytes, padded to 112),
  // heights that are not multiples of 8, and a single pixel.
  const Case cases[] = {{KORCAM_PIXEL_RGB24, 40, 30}, {KORCAM_PIXEL_RGB24, 37, 21}, {KORCAM_PIXEL_RGB32, 33, 17},
                        {KORCAM_PIXEL_GREY8, 41, 19}, {KORCAM_PIXEL_RGB24, 1, 1},   {KORCAM_PIXEL_RGB24, 300, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format * 1000000 + c.width * 1000 + c.height);
    const int channels = c.format == KORCAM_PIXEL_GREY8 ? 1 : c.format == KORCAM_PIXEL_RGB32 ? 4 : 3;
    const size_t row = static_cast<size_t>(c.width) * channels;
    std::vector<uint8_t> bottomUp(row * c.height);
    // A busy pattern whose row term i / row * 13 adds a shift from row to row, so that rows
    // written in the wrong order change the file.
    for (size_t i = 0; i < bottomUp.size(); ++i) bottomUp[i] = static_cast<uint8_t>((i * 7919 + i / row * 13) >> 3);
    std::vector<uint8_t> topDown(bottomUp.size());
    for (int y = 0; y < c.height; ++y) std::memcpy(&topDown[row * y], &bottomUp[row * (c.height - 1 - y)], row);

    // The reference: FreeImage's own bitmap (24 bits for 32-bit pixels, a
    // grey palette for grey ones) saved at the library's quality, 95.
    FIBITMAP* dib = FreeImage_Allocate(c.width, c.height, channels == 1 ? 8 : 24);
    ASSERT_NE(dib, nullptr);
    if (channels == 1) {
      RGBQUAD* palette = FreeImage_GetPalette(dib);
      // Maps each index to the same grey, so that the encoder sees the pixel values themselves.
      for (int i = 0; i < 256; ++i) palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    }
    for (int y = 0; y < c.height; ++y) {
      // Rows go through FreeImage's scan line pointer because its rows are padded to four bytes
      // while the caller's are packed. For 32-bit pixels the inner loop stops at 3 and so drops
      // the fourth byte.
      BYTE* line = FreeImage_GetScanLine(dib, y);
      for (int x = 0; x < c.width; ++x)
        for (int k = 0; k < std::min(channels, 3); ++k)
          line[x * std::min(channels, 3) + k] = bottomUp[row * y + x * channels + k];
    }
    const std::string reference = Path("reference.jpg");
    ASSERT_TRUE(FreeImage_Save(FIF_JPEG, dib, reference.c_str(), 95));
    FreeImage_Unload(dib);
    const std::vector<uint8_t> expected = camtest::ReadFile(reference);
    // Makes sure there is a real reference; an empty one would match empty outputs and the test
    // would prove nothing.
    ASSERT_GT(expected.size(), 100u);

    // Taken before the writes, so that an encoder swapping colours in place in the caller's buffer
    // is caught by the last check.
    const std::vector<uint8_t> original = bottomUp;
    ASSERT_TRUE(korcam_save_image_file(c.width, c.height, c.format, bottomUp.data(), Path("bottom.jpg").c_str()));
    ASSERT_TRUE(korcam_save_image_file(c.width, -c.height, c.format, topDown.data(), Path("top.jpg").c_str()));
    EXPECT_EQ(camtest::ReadFile(Path("bottom.jpg")), expected);
    EXPECT_EQ(camtest::ReadFile(Path("top.jpg")), expected);
    EXPECT_EQ(bottomUp, original);
  }
}

// Rows given top first (a negative height) make the same file of every type.
TEST_F(ImageFileTest, TopDownRowsMakeTheSameFiles) {
  for (int bits : {24, 32, 48}) {
    const std::vector<uint8_t> bottomUp = Pixels(bits);
    const size_t row = bottomUp.size() / kH;
    std::vector<uint8_t> topDown(bottomUp.size());
    for (int y = 0; y < kH; ++y) std::memcpy(&topDown[row * y], &bottomUp[row * (kH - 1 - y)], row);
    std::vector<uint8_t> given = bottomUp;
    for (const char* ext : {".bmp", ".tif", ".raw", ".jpg"}) {
      // BMP and JPEG refuse 48-bit pixels, so there would be no files to compare.
      if (bits == 48 && (std::string(ext) == ".bmp" || std::string(ext) == ".jpg")) continue;
      SCOPED_TRACE(std::to_string(bits) + ext);
      pellcam::SaveKorvaneBitmap(bits, kW, kH, given.data(), Path(std::string("b") + ext).c_str());
      pellcam::SaveKorvaneBitmap(bits, kW, -kH, topDown.data(), Path(std::string("t") + ext).c_str());
      const std::vector<uint8_t> b = camtest::ReadFile(Path(std::string("b") + ext));
      // Two empty results would compare equal, so the first file has to contain something.
      ASSERT_FALSE(b.empty());
      EXPECT_EQ(camtest::ReadFile(Path(std::string("t") + ext)), b);
    }
  }
}

// Sixteen-bit samples do not fit BMP or JPEG, and an unknown extension has no
// writer: nothing is written, an earlier file stays, no temporary is left.
TEST_F(ImageFileTest, RefusedWritesLeaveTheFolderAsItWas) {
  std::vector<uint8_t> plain = Pixels(24), deep = Pixels(48);
  pellcam::SaveKorvaneBitmap(24, kW, kH, plain.data(), Path("kept.bmp").c_str());
  const std::vector<uint8_t> before = camtest::ReadFile(Path("kept.bmp"));
  ASSERT_FALSE(before.empty());
  // The refusal must come before the existing file is opened for writing, or kept.bmp would be
  // lost or cut short.
  pellcam::SaveKorvaneBitmap(48, kW, kH, deep.data(), Path("kept.bmp").c_str());
  pellcam::SaveKorvaneBitmap(48, kW, kH, deep.data(), Path("deep.jpg").c_str());
  pellcam::SaveKorvaneBitmap(24, kW, kH, plain.data(), Path("other.png").c_str());
  // The missing folder must not be created: it would appear in the listing below, as would a
  // leftover temporary.
  pellcam::SaveKorvaneBitmap(24, kW, kH, plain.data(), Path("missing/dir.bmp").c_str());
  EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"kept.bmp"});
  EXPECT_EQ(camtest::ReadFile(Path("kept.bmp")), before);
}

// The camera's writer takes the camera's JPEG quality.
TEST_F(CameraTest, CameraBitmapsTakeTheCameraJpegQuality) {
  Attach("colour1m");
  cam = Open();
  ASSERT_FALSE(name.empty());
  std::vector<uint8_t> data(static_cast<size_t>(256) * 192 * 3);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 7919) >> 5);  // busy texture
  const std::string fine = (folder / "fine.jpg").string(), coarse = (folder / "coarse.jpg").string();
  // The quality setting holds for the saves that follow, so it has to be changed before each one.
  // 1 gives the larger, finer file and 4 the smaller.
  cam->JpegQuality(1);
  cam->SaveKorvaneBitmap(24, 256, 192, data.data(), fine.c_str());
  cam->JpegQuality(4);
  cam->SaveKorvaneBitmap(24, 256, 192, data.data(), coarse.c_str());
  const size_t fineBytes = camtest::ReadFile(fine).size(), coarseBytes = camtest::ReadFile(coarse).size();
  // Without this a coarse file of zero bytes would pass the size comparison.
  ASSERT_GT(coarseBytes, 0u);
  // The fine file must be more than one and a half times the coarse one: a coarse file of 40,000
  // bytes needs a fine one above 60,000.
  EXPECT_LT(coarseBytes * 3 / 2, fineBytes);
  Loaded file(coarse);
  ASSERT_NE(file.dib, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(file.dib), 256u);
}
