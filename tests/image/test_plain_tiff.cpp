// The one-pass TIFF road against pictures written here with libtiff, whose
// pixels are known: plain pictures take it, every other kind is left to the
// general reader, and both give the same image.
#include "image/plain_tiff.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/image_files.h"
#include "image/planar_image.h"
#include "tests/support/test_env.h"

namespace kp {
namespace {

namespace fs = std::filesystem;

// Sample c of pixel (x, y): distinct in every plane and position.
std::uint8_t Sample(int x, int y, int c) { return static_cast<std::uint8_t>(x * 7 + y * 13 + c * 101); }

// Describes one picture to write. The defaults give the plain kind, so a case names just what
// differs; as the fields are filled by position, a case that sets plain to false must spell out
// compression, planar and orientation before it.
struct TiffKind {
  const char* name;
  int width, height, rowsPerStrip;
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  bool plain = true;  // the one-pass road takes it
};

// Writes k with libtiff and returns the path. The file is named after k.name in one shared folder,
// so two kinds with the same name overwrite each other. k.plain plays no part here; it is the
// caller's expectation.
std::string Write(const TiffKind& k) {
  const fs::path folder = test::TempRoot() / "plain_tiff";
  fs::create_directories(folder);
  const std::string path = (folder / (std::string(k.name) + ".tif")).string();
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, k.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, k.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, k.compression);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, k.planar);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, k.orientation);
  // The last strip may hold fewer rows than this: 35 rows at 3 per strip give 12 strips, the last
  // with 2 rows.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, k.rowsPerStrip);
  // Sized for an interleaved row; with separate planes just the first k.width bytes are filled.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(k.width) * 3);
  if (k.planar == PLANARCONFIG_CONTIG) {
    for (int y = 0; y < k.height; ++y) {
      for (int x = 0; x < k.width; ++x)
        for (int c = 0; c < 3; ++c) row[static_cast<std::size_t>(x) * 3 + c] = Sample(x, y, c);
      TIFFWriteScanline(tif, row.data(), y, 0);
    }
  } else {
    // One plane is written in full before the next, each with its own strips.
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < k.height; ++y) {
        for (int x = 0; x < k.width; ++x) row[x] = Sample(x, y, c);
        // The last argument picks the plane. libtiff ignores it for interleaved pictures, hence
        // the 0 in the other branch.
        TIFFWriteScanline(tif, row.data(), y, static_cast<std::uint16_t>(c));
      }
  }
  // Closing flushes the last strip and writes the directory, so the path can be read only after
  // this.
  TIFFClose(tif);
  return path;
}

// The road that reads the file where its rows lie, on the file at path.
int ReadFromFile(const std::string& path, CPlanarImage& image) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  // Neither 0 nor 1, so a file that can't be opened fails the test and is not taken for a refusal.
  if (fd < 0) return -1;
  const int read = ReadPlainTiffFile(fd, fs::file_size(path), image);
  ::close(fd);
  return read;
}

// Compares every sample with Sample and expects both masks empty. A failed ASSERT leaves just this
// function, and the calling test goes on; road tells the messages apart.
void ExpectKnownPixels(const CPlanarImage& image, const TiffKind& k, const char* road) {
  // Whole blocks of 32 counted from the top left: 70 x 40 gives 64 x 32, and 33 x 97 gives 32 x
  // 96.
  const int w = k.width / 32 * 32, h = k.height / 32 * 32;
  ASSERT_EQ(image.GetWidth(), w) << road;
  ASSERT_EQ(image.GetHeight(), h) << road;
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(image.GetPlane(c)[static_cast<std::size_t>(y) * w + x], Sample(x, y, c))
            << road << " " << k.name << " c" << c << " " << x << "," << y;
  for (std::size_t i = 0; i < image.GetPlaneSize(); ++i)
    ASSERT_TRUE(image.GetOverlayMask()[i] == 0 && image.GetSegmentMask()[i] == 0) << road;
}

class PlainTiff : public ::testing::TestWithParam<TiffKind> {};

// Reads one file three ways: by path, by descriptor and through ReadPictureFile. The first two
// must agree on whether they take it, and the third must succeed for each kind.
TEST_P(PlainTiff, GivesTheKnownPixelsCutToMultiplesOf32) {
  const TiffKind k = GetParam();
  const std::string path = Write(k);
  CPlanarImage fast;
  EXPECT_EQ(ReadPlainTiff(path, fast), k.plain ? 1 : 0);
  CPlanarImage fromFile;
  EXPECT_EQ(ReadFromFile(path, fromFile), k.plain ? 1 : 0);
  if (k.plain) {
    ExpectKnownPixels(fast, k, "in memory");
    ExpectKnownPixels(fromFile, k, "from the file");
  } else {
    // A refusal must come before the image is given a buffer.
    EXPECT_EQ(fromFile.GetData(), nullptr);
  }
  CPlanarImage image;
  ASSERT_EQ(image.ReadPictureFile(path), 1);
  ExpectKnownPixels(image, k, "opened");
}

// The names become test names as well as file names, so they must be distinct and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, PlainTiff,
                         ::testing::Values(TiffKind{"one_strip", 70, 40, 40}, TiffKind{"strips_of_3", 64, 35, 3},
                                           TiffKind{"strip_per_row", 33, 97, 1},
                                           // Rows wider than the file road's buffer; runs across strips.
                                           TiffKind{"wide", 3000, 70, 5},
                                           TiffKind{"lzw", 64, 40, 8, COMPRESSION_LZW, PLANARCONFIG_CONTIG,
                                                    ORIENTATION_TOPLEFT, false},
                                           TiffKind{"separate_planes", 64, 40, 8, COMPRESSION_NONE,
                                                    PLANARCONFIG_SEPARATE, ORIENTATION_TOPLEFT, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first picture differs from a plain one in its orientation alone, the second in a width that
// leaves no whole block of 32.
TEST(PlainTiffRoad, LeavesOtherOriginsAndSmallPicturesToTheGeneralReader) {
  CPlanarImage image;
  EXPECT_EQ(ReadPlainTiff(
                Write({"bottom_left", 64, 64, 64, COMPRESSION_NONE, PLANARCONFIG_CONTIG, ORIENTATION_BOTLEFT}), image),
            0);
  EXPECT_EQ(ReadPlainTiff(Write({"too_small", 31, 64, 64}), image), 0);
  EXPECT_EQ(image.GetData(), nullptr);
}

// Cut short anywhere (directory or rows lost), or with a strip holding fewer
// bytes than its rows need, a file is refused by the one-pass road and
// nothing is made of it.
TEST(PlainTiffRoad, RefusesFilesCutShortAndStripsShorterThanTheirRows) {
  // The pixels alone take 64 * 64 * 3 = 12288 bytes, so half the file, 200 bytes and 9 bytes all
  // lose rows. Nine bytes is one more than the header of a classic TIFF.
  const std::string path = Write({"cut", 64, 64, 16});
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const fs::path cut = fs::path(path).parent_path() / "cut_short.tif";
  for (std::size_t keep : {bytes.size() - 1, bytes.size() / 2, std::size_t{200}, std::size_t{9}}) {
    // The temporary stream closes at the end of this statement, so the shortened file is complete
    // before it is read; trunc drops the previous length.
    std::ofstream(cut, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(keep));
    CPlanarImage image;
    EXPECT_EQ(ReadPlainTiff(cut.string(), image), 0) << keep;
    EXPECT_EQ(ReadFromFile(cut.string(), image), 0) << keep;
    EXPECT_EQ(image.GetData(), nullptr);
  }

  const std::string shortStrip = (fs::path(path).parent_path() / "short_strip.tif").string();
  TIFF* tif = TIFFOpen(shortStrip.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 64);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 64);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 32);
  // One full strip: 32 rows of 64 * 3 bytes, 6144 in all.
  std::vector<std::uint8_t> strip(64 * 3 * 32, 7);
  // Raw writes record the given length as the strip's byte count, which lets the second strip
  // claim 3072 bytes where its 32 rows need 6144.
  TIFFWriteRawStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
  TIFFWriteRawStrip(tif, 1, strip.data(), static_cast<tmsize_t>(strip.size() / 2));  // half its rows
  TIFFClose(tif);
  CPlanarImage image;
  // The file itself is complete here, so the refusal has to come from comparing the strip's byte
  // count with its rows.
  EXPECT_EQ(ReadPlainTiff(shortStrip, image), 0);
  EXPECT_EQ(ReadFromFile(shortStrip, image), 0);
  EXPECT_EQ(image.GetData(), nullptr);
}

}  // namespace
}  // namespace kp
