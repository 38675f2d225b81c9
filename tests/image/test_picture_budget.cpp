#include <FreeImage.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "image/image_files.h"
#include "image/image_files_probe.h"
#include "image/planar_image.h"
#include "support/test_env.h"

namespace kp {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path Corpus(const std::string& name) { return kp::test::DataDir() / "fuzz" / "picture" / name; }

struct Writer {
  Bytes b;
  Writer& Raw(const char* s, std::size_t n) {
    b.insert(b.end(), s, s + n);
    return *this;
  }
  Writer& U8(unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Writer& Le16(unsigned v) { return U8(v & 0xFF).U8(v >> 8); }
  Writer& Le32(std::uint32_t v) { return Le16(v & 0xFFFF).Le16(v >> 16); }
  Writer& Be16(unsigned v) { return U8(v >> 8).U8(v & 0xFF); }
  Writer& Be32(std::uint32_t v) { return Be16(v >> 16).Be16(v & 0xFFFF); }
  Writer& Fill(std::size_t n, std::uint8_t v = 0) {
    b.insert(b.end(), n, v);
    return *this;
  }
};

// BITMAPFILEHEADER and BITMAPINFOHEADER, then `data` bytes of zeros.
Bytes Bmp(std::int32_t w, std::int32_t h, unsigned bpp, std::uint32_t compression, std::size_t data) {
  Writer x;
  x.Raw("BM", 2).Le32(static_cast<std::uint32_t>(54 + data)).Le32(0).Le32(54);
  x.Le32(40).Le32(static_cast<std::uint32_t>(w)).Le32(static_cast<std::uint32_t>(h)).Le16(1).Le16(bpp);
  x.Le32(compression).Le32(static_cast<std::uint32_t>(data)).Le32(0).Le32(0).Le32(0).Le32(0);
  return x.Fill(data).b;
}

Bytes Png(std::uint32_t w, std::uint32_t h, unsigned depth, unsigned colour, std::size_t data) {
  Writer x;
  x.Raw("\x89PNG\r\n\x1a\n", 8).Be32(13).Raw("IHDR", 4).Be32(w).Be32(h).U8(depth).U8(colour).U8(0).U8(0).U8(0);
  return x.Be32(0).Fill(data).b;  // checksums are not the probe's business
}

// A GIF with a comment extension before its image.
Bytes Gif(unsigned screenW, unsigned screenH, unsigned left, unsigned w, unsigned h, std::size_t data) {
  Writer x;
  x.Raw("GIF89a", 6).Le16(screenW).Le16(screenH).U8(0x80).U8(0).U8(0).Fill(6);  // two-colour table
  x.U8(0x21).U8(0xFE).U8(3).Raw("abc", 3).U8(0);
  x.U8(0x2C).Le16(left).Le16(0).Le16(w).Le16(h).U8(0).U8(2);
  return x.Fill(data).U8(0x3B).b;
}

// APP0 then a frame header of the given marker.
Bytes Jpeg(unsigned marker, unsigned w, unsigned h, unsigned components, std::size_t data) {
  Writer x;
  x.U8(0xFF).U8(0xD8).U8(0xFF).U8(0xE0).Be16(16).Raw("JFIF\0", 5).Fill(9);
  x.U8(0xFF).U8(0xFF).U8(marker).Be16(8 + 3 * components).U8(8).Be16(h).Be16(w).U8(components);
  return x.Fill(3 * components, 0x11).Fill(data).b;
}

// Entries: (tag, type, value).
Bytes Tiff(bool little, const std::vector<std::array<std::uint32_t, 3>>& entries, std::size_t data) {
  Writer x;
  auto u16 = [&](unsigned v) -> Writer& { return little ? x.Le16(v) : x.Be16(v); };
  auto u32 = [&](std::uint32_t v) -> Writer& { return little ? x.Le32(v) : x.Be32(v); };
  x.Raw(little ? "II*\0" : "MM\0*", 4);
  u32(8);
  u16(static_cast<unsigned>(entries.size()));
  for (const auto& e : entries) {
    u16(e[0]);
    u16(e[1]);
    u32(1);
    if (e[1] == 3) {
      u16(e[2]);
      u16(0);
    } else {
      u32(e[2]);
    }
  }
  u32(0);
  return x.Fill(data).b;
}

TEST(PictureBudget, HeadersGiveTheDeclaredSizeOfEachFormat) {
  struct Case {
    const char* name;
    Bytes bytes;
    PictureFormat format;
    std::uint32_t width, height, bits;
  };
  const std::vector<Case> cases = {
      {"BMP bottom-up", Bmp(640, 480, 24, 0, 100), PictureFormat::kBmp, 640, 480, 24},
      {"BMP top-down", Bmp(64, -48, 8, 1, 100), PictureFormat::kBmp, 64, 48, 8},
      {"PNG grey 16-bit", Png(300, 200, 16, 0, 50), PictureFormat::kPng, 300, 200, 16},
      {"PNG RGBA", Png(7, 9, 8, 6, 50), PictureFormat::kPng, 7, 9, 32},
      {"GIF image inside the screen", Gif(100, 80, 10, 50, 40, 20), PictureFormat::kGif, 100, 80, 8},
      {"GIF image past the screen", Gif(100, 80, 90, 50, 40, 20), PictureFormat::kGif, 140, 80, 8},
      {"JPEG baseline colour", Jpeg(0xC0, 1024, 768, 3, 100), PictureFormat::kJpeg, 1024, 768, 24},
      {"JPEG progressive grey", Jpeg(0xC2, 33, 65, 1, 100), PictureFormat::kJpeg, 33, 65, 8},
      {"TIFF little-endian", Tiff(true, {{256, 3, 500}, {257, 4, 400}, {258, 3, 8}, {277, 3, 3}}, 10),
       PictureFormat::kTiff, 500, 400, 24},
      {"TIFF big-endian", Tiff(false, {{256, 4, 70000}, {257, 3, 3}}, 10), PictureFormat::kTiff, 70000, 3, 1},
  };
  for (const Case& k : cases) {
    PictureHeader h;
    ASSERT_TRUE(ProbePicture(k.bytes.data(), k.bytes.size(), h)) << k.name;
    EXPECT_EQ(h.format, k.format) << k.name;
    EXPECT_EQ(h.width, k.width) << k.name;
    EXPECT_EQ(h.height, k.height) << k.name;
    EXPECT_EQ(h.bitsPerPixel, k.bits) << k.name;
  }
}

TEST(PictureBudget, ImpossibleOrCutHeadersAndOtherFormatsAreNotProbed) {
  const Bytes jpeg = Jpeg(0xC0, 64, 64, 3, 0);
  Bytes icon = {0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 1, 0, 32, 0};
  icon.resize(400);
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", {}},
      {"BMP width 0", Bmp(0, 10, 24, 0, 100)},
      {"BMP height INT_MIN", Bmp(10, INT32_MIN, 24, 0, 100)},
      {"BMP 7 bits", Bmp(10, 10, 7, 0, 100)},
      {"BMP embedded PNG", Bmp(10, 10, 24, 5, 100)},
      {"PNG colour type 5", Png(10, 10, 8, 5, 10)},
      {"PNG depth 3", Png(10, 10, 3, 0, 10)},
      {"PNG width 2^31", Png(0x80000000u, 10, 8, 0, 10)},
      {"GIF without an image", Writer{}.Raw("GIF87a", 6).Le16(10).Le16(10).U8(0).U8(0).U8(0).U8(0x3B).b},
      {"GIF image of width 0", Gif(10, 10, 0, 0, 10, 10)},
      {"JPEG height 0 (given later)", Jpeg(0xC0, 64, 0, 1, 10)},
      {"JPEG cut inside the frame header", Bytes(jpeg.begin(), jpeg.begin() + 25)},
      {"TIFF without a width", Tiff(true, {{257, 3, 10}}, 10)},
      {"TIFF entry past the end", Tiff(true, {{256, 3, 10}, {257, 3, 10}}, 0)},
      {"icon", icon},
  };
  for (const auto& [name, bytes] : cases) {
    PictureHeader h;
    if (std::string(name) == "TIFF entry past the end") {
      // Cut the last entry's value off.
      Bytes cut(bytes.begin(), bytes.end() - 8);
      EXPECT_FALSE(ProbePicture(cut.data(), cut.size(), h)) << name;
      continue;
    }
    EXPECT_FALSE(ProbePicture(bytes.data(), bytes.size(), h)) << name;
  }
}

TEST(PictureBudget, SizesBeyondLimitFileBytesOrMemoryAreRefused) {
  PictureHeader h;
  h.format = PictureFormat::kPng;
  h.width = 1000;
  h.height = 1000;
  h.bitsPerPixel = 24;
  h.pixelCapacity = 1000000;
  // The decode of 10^6 pixels: 3 (bitmap) + 3 (24-bit copy) + 5 (planes and masks) bytes each.
  EXPECT_EQ(PictureDecodeBytes(h), 11000000u);
  struct Case {
    std::uint64_t capacity, limit, memory;
    PictureBudget expected;
  };
  for (const Case& k :
       {Case{1000000, 1000000, 11000000, PictureBudget::kAccepted}, Case{1000000, 1000000, 0, PictureBudget::kAccepted},
        Case{1000000, 999999, 0, PictureBudget::kOverPixelLimit},
        Case{999999, 1000000, 0, PictureBudget::kBeyondFileBytes},
        Case{1000000, 1000000, 10999999, PictureBudget::kBeyondMemory}}) {
    h.pixelCapacity = k.capacity;
    EXPECT_EQ(CheckPictureBudget(h, k.limit, k.memory), k.expected) << k.capacity << " " << k.limit << " " << k.memory;
  }
}

TEST(PictureBudget, FileBytesBoundThePixelsByFormatAndCoding) {
  // 1,000 file bytes: uncompressed 8-bit BMP rows of 100 bytes hold 2 x 1,000 / 100 = 20 rows.
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint64_t capacity;
  };
  const std::vector<Case> cases = {
      {"BMP plain", Bmp(100, 100, 8, 0, 1000 - 54), 20 * 100},
      {"BMP RLE8", Bmp(100, 100, 8, 1, 1000 - 54), 256 * 1000},
      {"GIF", Gif(100, 100, 0, 100, 100, 1000 - 38), 4096 * 1000},
      {"JPEG Huffman", Jpeg(0xC0, 100, 100, 1, 1000 - 34), 1024 * 1000},
      {"JPEG arithmetic", Jpeg(0xC9, 100, 100, 1, 1000 - 34), 8192 * 1000},
      // Grey 8-bit PNG rows are 101 bytes with their filter byte: 1032 x 1,000 / 101 = 10217 rows.
      {"PNG", Png(100, 100, 8, 0, 1000 - 33), 10217 * 100},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(k.bytes.size(), 1000u) << k.name;
    PictureHeader h;
    ASSERT_TRUE(ProbePicture(k.bytes.data(), k.bytes.size(), h)) << k.name;
    EXPECT_EQ(h.pixelCapacity, k.capacity) << k.name;
  }
}

// The peak virtual memory `refuse` reaches beyond what the process had,
// measured in a child process so the test's own allocations stay apart. -1
// when `refuse` returned false (a bomb must be refused).
long long PeakBytesOfRefusal(const std::function<bool()>& refuse) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -2;
  const pid_t child = fork();
  if (child == 0) {
    auto field = [](const char* key) {
      std::ifstream status("/proc/self/status");
      std::string line;
      while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::strlen(key))) * 1024;
      return -1LL;
    };
    const long long before = field("VmSize:");
    const bool refused = refuse();
    const long long peak = field("VmPeak:");
    long long result = refused ? peak - before : -1;
    (void)!write(pipeFds[1], &result, sizeof result);
    _exit(0);
  }
  close(pipeFds[1]);
  long long result = -2;
  if (read(pipeFds[0], &result, sizeof result) != sizeof result) result = -2;
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return result;
}

long long PeakBytesOfRefusedRead(const std::string& path) {
  return PeakBytesOfRefusal([&] {
    CPlanarImage image;
    return image.ReadPictureFile(path) == 0;
  });
}

TEST(PictureBudget, PictureBombsAreRefusedBeforeDecoding) {
  struct Case {
    const char* name;
    PictureBudget refusal;
  };
  for (const Case& k : {Case{"gif-16384-square-35-bytes.gif", PictureBudget::kBeyondFileBytes},
                        Case{"gif-65535-square-797-bytes.gif", PictureBudget::kOverPixelLimit},
                        Case{"bmp-rle8-16384-square-1080-bytes.bmp", PictureBudget::kBeyondFileBytes},
                        Case{"jpeg-frame-header-patched-16384-square.jpg", PictureBudget::kBeyondFileBytes},
                        Case{"png-16384-square-truncated-data.png", PictureBudget::kBeyondFileBytes},
                        Case{"tiff-16384-square-1224-bytes.tif", PictureBudget::kBeyondFileBytes}}) {
    const Bytes bytes = ReadBytes(Corpus(k.name));
    ASSERT_FALSE(bytes.empty()) << k.name;
    PictureHeader h;
    ASSERT_TRUE(ProbePicture(bytes.data(), bytes.size(), h)) << k.name;
    EXPECT_GE(std::uint64_t{h.width} * h.height, std::uint64_t{16384} * 16384) << k.name;
    EXPECT_EQ(CheckPictureBudget(h, PicturePixelLimit(), 0), k.refusal) << k.name;
    const long long peak = PeakBytesOfRefusedRead(Corpus(k.name).string());
    EXPECT_GE(peak, 0) << k.name << " was not refused";
    EXPECT_LT(peak, 100LL << 20) << k.name;
  }
}

// Naming why a picture does not open looks at it under the budget of the
// opening: the GIF decoder ignores a header-only load, and the 797-byte GIF
// declaring 65535 x 65535 took 4.27 GB and a minute to be called damaged.
TEST(PictureBudget, TheFailureDiagnosisDecodesNothingTheOpeningRefuses) {
  const std::string bomb = Corpus("gif-65535-square-797-bytes.gif").string();
  const long long peak = PeakBytesOfRefusal([&] {
    return ProbePictureFile(bomb).problem == ImageFileProblem::kDamaged &&
           DiagnoseImageFile(bomb) == ImageFileProblem::kDamaged;
  });
  EXPECT_GE(peak, 0) << "not called damaged";
  EXPECT_LT(peak, 100LL << 20);

  // An honest GIF over a lowered limit: refused by the opening and by the probe alike.
  const std::string gif = (test::TempRoot() / "limit.gif").string();
  FIBITMAP* dib = FreeImage_Allocate(64, 64, 8);
  ASSERT_NE(dib, nullptr);
  ASSERT_TRUE(FreeImage_Save(FIF_GIF, dib, gif.c_str(), 0));
  FreeImage_Unload(dib);
  SetPicturePixelLimit(64 * 64 - 1);
  CPlanarImage refused;
  EXPECT_EQ(refused.ReadPictureFile(gif), 0);
  EXPECT_EQ(ProbePictureFile(gif).problem, ImageFileProblem::kDamaged);
  EXPECT_EQ(DiagnoseImageFile(gif), ImageFileProblem::kDamaged);
  SetPicturePixelLimit(0);
  const PictureFileInfo info = ProbePictureFile(gif);
  EXPECT_EQ(info.problem, ImageFileProblem::kNone);
  EXPECT_EQ(info.width, 64);
  EXPECT_EQ(DiagnoseImageFile(gif), ImageFileProblem::kNone);
}

// A 429-byte icon overruns a heap buffer of the icon decoder; pictures are
// chosen by content, so it was decoded under any name.
TEST(PictureBudget, IconsAreNotDecodedWhateverTheirName) {
  for (const char* name : {"ico-heap-overflow.png", "ico-heap-overflow.ico"}) {
    const fs::path source = Corpus("ico-heap-overflow.png");
    const fs::path path = test::TempRoot() / name;
    fs::copy_file(source, path, fs::copy_options::overwrite_existing);
    CPlanarImage image;
    EXPECT_EQ(image.ReadPictureFile(path.string()), 0) << name;
    EXPECT_EQ(image.GetData(), nullptr);
  }
}

TEST(PictureBudget, ThePixelLimitIsASetting) {
  CPlanarImage source;
  source.Create(64, 64, 3);
  const std::string path = (test::TempRoot() / "limit.png").string();
  ASSERT_EQ(source.WriteImageFile(path), 1);
  SetPicturePixelLimit(64 * 64 - 1);
  CPlanarImage refused;
  EXPECT_EQ(refused.ReadPictureFile(path), 0);
  SetPicturePixelLimit(64 * 64);
  CPlanarImage accepted;
  EXPECT_EQ(accepted.ReadPictureFile(path), 1);
  SetPicturePixelLimit(0);
  EXPECT_EQ(PicturePixelLimit(), kMaxFileImagePixels);
}

}  // namespace
}  // namespace kp
