#include <gtest/gtest.h>

#include <FreeImage.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "image/hsv.h"
#include "image/image_files.h"
#include "image/image_history.h"
#include "image/planar_image.h"
#include "platform/system/archive.h"
#include "support/test_env.h"

namespace kp {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

fs::path Folder() {
  const fs::path folder = test::TempRoot() / "image_files";
  fs::create_directories(folder);
  return folder;
}

std::string PathOf(const std::string& name) { return (Folder() / name).string(); }

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian fields of a file layout.
struct Layout {
  Bytes bytes;
  Layout& Int(std::int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return *this;
  }
  Layout& Word(std::uint16_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
  }
  Layout& Double(double d) {
    std::uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  Layout& Fill(std::size_t n, std::uint8_t value) {
    bytes.insert(bytes.end(), n, value);
    return *this;
  }
};

// Colour or grey image with distinct-looking bytes everywhere, masks included.
CPlanarImage Patterned(int w, int h, int channels, bool masks = true) {
  CPlanarImage img;
  img.Create(w, h, channels, nullptr, 0.5, 0.25, 40.0);
  const std::size_t colour = img.GetPlaneSize() * static_cast<std::size_t>(channels);
  for (std::size_t i = 0; i < colour; ++i) img.GetData()[i] = static_cast<std::uint8_t>((i * 7 + i / 97) & 0xFF);
  if (masks) {
    img.GetOverlayMask()[3] = 1;
    img.GetSegmentMask()[img.GetPlaneSize() - 1] = 255;
    img.GetSegmentMask()[10] = 9;
  }
  return img;
}

bool SameImage(const CPlanarImage& a, const CPlanarImage& b) {
  double ax, ay, am, bx, by, bm;
  a.GetCalibration(ax, ay, am);
  b.GetCalibration(bx, by, bm);
  return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() && a.GetChannels() == b.GetChannels() &&
         a.GetDataSize() == b.GetDataSize() && std::memcmp(a.GetData(), b.GetData(), a.GetDataSize()) == 0 &&
         ax == bx && ay == by && am == bm;
}

Bytes DocumentPart(CPlanarImage image) {
  CArchive ar = CArchive::ToBytes();
  EXPECT_EQ(image.Serialize(ar), 1);
  return ar.Bytes();
}

// ---------------------------------------------------------- document image

TEST(ImageFiles, DocumentImagePartRoundTripsByteForByte) {
  for (int channels : {3, 1}) {
    CPlanarImage image = Patterned(64, 48, channels);
    const Bytes bytes = DocumentPart(image);
    ASSERT_EQ(bytes.size(), 36u + (channels + 2) * 64u * 48u);
    // The header as laid out, then the buffer as it is.
    Layout header;
    header.Int(64).Int(48).Int(channels).Double(0.5).Double(0.25).Double(40.0);
    EXPECT_TRUE(std::equal(header.bytes.begin(), header.bytes.end(), bytes.begin()));
    EXPECT_EQ(std::memcmp(bytes.data() + 36, image.GetData(), image.GetDataSize()), 0);

    CArchive in = CArchive::FromBytes(bytes);
    CPlanarImage loaded;
    ASSERT_EQ(loaded.Serialize(in), 1);
    EXPECT_TRUE(SameImage(loaded, image));
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(DocumentPart(loaded), bytes);
  }
  EXPECT_EQ(Patterned(64, 48, 3).GetDataSize() + 36, 15396u);
}

TEST(ImageFiles, DocumentImagePartNeedsABufferToStoreAndNoneToLoad) {
  CArchive out = CArchive::ToBytes();
  CPlanarImage empty;
  EXPECT_EQ(empty.Serialize(out), 0);
  EXPECT_TRUE(out.Bytes().empty());

  CArchive in = CArchive::FromBytes(DocumentPart(Patterned(40, 40, 3)));
  const std::uint64_t before = in.Remaining();
  CPlanarImage full = Patterned(8, 8, 1);
  EXPECT_EQ(full.Serialize(in), 0);
  EXPECT_EQ(in.Remaining(), before);
  EXPECT_EQ(full.GetWidth(), 8);
}

// Malformed inputs every reader of an image meets: each gives the failure result.
struct Malformed {
  const char* name;
  Bytes bytes;
};

std::vector<Malformed> MalformedDocuments() {
  const Bytes good = DocumentPart(Patterned(40, 40, 3));
  auto header = [](std::int32_t w, std::int32_t h, std::int32_t c) {
    Layout l;
    l.Int(w).Int(h).Int(c).Double(1).Double(1).Double(100);
    return l;
  };
  return {
      {"zero-length file", {}},
      {"truncated header", Bytes(good.begin(), good.begin() + 20)},
      {"header only", Bytes(good.begin(), good.begin() + 36)},
      {"truncated planes", Bytes(good.begin(), good.end() - 1)},
      {"negative width", header(-40, 40, 3).Fill(5 * 1600, 1).bytes},
      {"negative height", header(40, -40, 1).Fill(3 * 1600, 1).bytes},
      {"zero width", header(0, 40, 3).Fill(64, 1).bytes},
      {"huge sides", header(0x7FFFFFFF, 0x7FFFFFFF, 3).Fill(64, 1).bytes},
      {"sides past the limits", header(100000, 2, 1).Fill(64, 1).bytes},
      {"pixel count past the limits", header(60000, 60000, 1).Fill(64, 1).bytes},
      {"size wrapping in 32 bits", header(65536, 65536, 1).Fill(64, 1).bytes},
      {"planes larger than the file", header(4000, 4000, 3).Fill(1000, 1).bytes},
      {"two channels", header(40, 40, 2).Fill(4 * 1600, 1).bytes},
      {"four channels", header(40, 40, 4).Fill(6 * 1600, 1).bytes},
      {"zero channels", header(40, 40, 0).Fill(2 * 1600, 1).bytes},
      {"text file", Layout{{'T', 'h', 'i', 's',  ' ', 'i', 's', ' ', 'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm',
                            'a', 'g', 'e', ',',  ' ', 'j', 'u', 's', 't', ' ', 's', 'o', 'm', 'e', ' ', 't', 'e',
                            'x', 't', '.', '\n', 'S', 'e', 'c', 'o', 'n', 'd', ' ', 'l', 'i', 'n', 'e', '\n'}}
                        .bytes},
  };
}

TEST(ImageFiles, MalformedDocumentImagePartsAreRefused) {
  for (const Malformed& k : MalformedDocuments()) {
    CArchive in = CArchive::FromBytes(k.bytes);
    CPlanarImage image;
    EXPECT_EQ(image.Serialize(in), 0) << k.name;
    EXPECT_EQ(image.GetData(), nullptr) << k.name;
    CArchive again = CArchive::FromBytes(k.bytes);
    EXPECT_EQ(LoadDocumentImage(6, again), nullptr) << k.name;

    const std::string path = PathOf("bad.kpf");
    WriteBytes(path, k.bytes);
    EXPECT_EQ(LoadKpfImage(6, path), nullptr) << k.name;
    std::string title, documentPath = "old";
    EXPECT_EQ(OpenImageFile(title, 6, path, documentPath), nullptr) << k.name;
    EXPECT_TRUE(documentPath.empty()) << k.name;
  }
}

TEST(ImageFiles, KpfOpensIntoAHistoryWhateverTheCaseOfItsExtension) {
  const CPlanarImage image = Patterned(64, 48, 3);
  const std::string path = PathOf("Slide 7.KPF");
  WriteBytes(path, DocumentPart(image));
  auto history = LoadKpfImage(4, path);
  ASSERT_TRUE(history);
  EXPECT_EQ(history->GetSlotCount(), 4);
  EXPECT_TRUE(SameImage(*history->GetCurrent(), image));

  std::string title, documentPath;
  history = OpenImageFile(title, 6, path, documentPath);
  ASSERT_TRUE(history);
  EXPECT_EQ(title, "Slide 7");
  EXPECT_EQ(documentPath, path);
  EXPECT_TRUE(SameImage(*history->GetCurrent(), image));

  EXPECT_EQ(LoadKpfImage(6, PathOf("missing.kpf")), nullptr);
  CArchive storing = CArchive::ToBytes();
  EXPECT_EQ(LoadDocumentImage(6, storing), nullptr);
}

// -------------------------------------------------------------------- .meg

// A ".meg" file: colour planes given as value, saturation, hue.
Layout MegFile(int w, int h, int channels, int maskFlag, double xInterval, double yInterval) {
  Layout l;
  l.Double(25.0).Int(w).Int(h).Int(channels).Int(maskFlag).Double(xInterval).Double(yInterval);
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < w * h; ++i) l.bytes.push_back(static_cast<std::uint8_t>(i * (c + 1) + 40 * c));
  return l;
}

TEST(ImageFiles, MegFileConvertsHsvAndReadsItsMask) {
  const int w = 40, h = 33;
  Layout file = MegFile(w, h, 3, 1, 0.5, 0.25);
  for (int i = 0; i < w * h; ++i) file.Int(i == 0 ? -7 : i == 5 ? 1 << 24 : 0);
  const std::string path = PathOf("older.meg");
  WriteBytes(path, file.bytes);

  CPlanarImage image;
  ASSERT_EQ(image.ReadMegFile(path), 1);
  EXPECT_EQ(image.GetWidth(), w);
  EXPECT_EQ(image.GetChannels(), 3);
  double xi, yi, mag;
  image.GetCalibration(xi, yi, mag);
  EXPECT_EQ(xi, 500.0);
  EXPECT_EQ(yi, 250.0);
  EXPECT_EQ(mag, 25.0);
  for (int i : {0, 7, 200, w * h - 1}) {
    std::uint8_t r, g, b;
    HsvToRgbBytes(static_cast<std::uint8_t>(3 * i + 80), static_cast<std::uint8_t>(2 * i + 40),
                  static_cast<std::uint8_t>(i), r, g, b);
    EXPECT_EQ(image.GetPlane(0)[i], r) << i;
    EXPECT_EQ(image.GetPlane(1)[i], g) << i;
    EXPECT_EQ(image.GetPlane(2)[i], b) << i;
  }
  EXPECT_EQ(image.GetOverlayMask()[0], 1);
  EXPECT_EQ(image.GetOverlayMask()[5], 1);
  EXPECT_EQ(image.GetOverlayMask()[1], 0);
  EXPECT_FALSE(image.HasSegmentMask());

  // The extension in capitals is recognised; a grey file keeps its plane.
  const std::string grey = PathOf("GREY.MEG");
  WriteBytes(grey, MegFile(64, 32, 1, 0, 1.0, 1.0).bytes);
  std::string title, documentPath = "kept";
  auto history = OpenImageFile(title, 6, grey, documentPath);
  ASSERT_TRUE(history);
  EXPECT_EQ(title, "GREY");
  EXPECT_EQ(documentPath, "kept");
  EXPECT_EQ(history->GetCurrent()->GetChannels(), 1);
  EXPECT_EQ(history->GetCurrent()->GetPlane(0)[70], 70);
}

TEST(ImageFiles, NarrowMegImagesAreRefusedWhenOpened) {
  const std::string path = PathOf("narrow.meg");
  WriteBytes(path, MegFile(16, 100, 1, 0, 1.0, 1.0).bytes);
  CPlanarImage image;
  EXPECT_EQ(image.ReadMegFile(path), 1);
  std::string title, documentPath;
  EXPECT_EQ(OpenImageFile(title, 6, path, documentPath), nullptr);
}

TEST(ImageFiles, MalformedMegFilesAreRefused) {
  auto header = [](std::int32_t w, std::int32_t h, std::int32_t c, std::int32_t mask) {
    Layout l;
    l.Double(10).Int(w).Int(h).Int(c).Int(mask).Double(1).Double(1);
    return l;
  };
  const Bytes good = MegFile(40, 40, 3, 0, 1, 1).bytes;
  Layout masked = MegFile(40, 40, 1, 1, 1, 1);
  masked.Fill(4 * 1600 - 2, 0);
  const std::vector<Malformed> cases = {
      {"zero-length file", {}},
      {"truncated header", Bytes(good.begin(), good.begin() + 30)},
      {"truncated planes", Bytes(good.begin(), good.end() - 1)},
      {"truncated mask block", masked.bytes},
      {"negative width", header(-40, 40, 1, 0).Fill(1600, 1).bytes},
      {"negative height", header(40, -40, 1, 0).Fill(1600, 1).bytes},
      {"huge sides", header(0x7FFFFFFF, 0x7FFFFFFF, 3, 1).Fill(64, 1).bytes},
      {"sides past the limits", header(70000, 40, 1, 0).Fill(64, 1).bytes},
      {"planes larger than the file", header(3000, 3000, 1, 0).Fill(5000, 1).bytes},
      {"two channels", header(40, 40, 2, 0).Fill(3200, 1).bytes},
      {"zero channels", header(40, 40, 0, 0).Fill(64, 1).bytes},
      {"text file", Layout{Bytes(120, 'x')}.bytes},
  };
  for (const Malformed& k : cases) {
    const std::string path = PathOf("bad.meg");
    WriteBytes(path, k.bytes);
    CPlanarImage image;
    EXPECT_EQ(image.ReadMegFile(path), 0) << k.name;
    EXPECT_EQ(image.GetData(), nullptr) << k.name;
    std::string title, documentPath;
    EXPECT_EQ(OpenImageFile(title, 6, path, documentPath), nullptr) << k.name;
  }
  CPlanarImage image;
  EXPECT_EQ(image.ReadMegFile(PathOf("missing.meg")), 0);
}

// ----------------------------------------------------------- picture files

// A 24-bit FreeImage bitmap holding the colour planes of image (grey: three equal bytes).
struct FreeImageBitmap {
  explicit FreeImageBitmap(const CPlanarImage& image) {
    const int w = image.GetWidth(), h = image.GetHeight();
    dib = FreeImage_Allocate(w, h, 24);
    const int g = image.GetChannels() == 3 ? 1 : 0, b = image.GetChannels() == 3 ? 2 : 0;
    for (int r = 0; r < h; ++r) {
      BYTE* line = FreeImage_GetScanLine(dib, h - 1 - r);
      for (int c = 0; c < w; ++c) {
        line[3 * c + FI_RGBA_RED] = image.GetPlane(0)[r * w + c];
        line[3 * c + FI_RGBA_GREEN] = image.GetPlane(g)[r * w + c];
        line[3 * c + FI_RGBA_BLUE] = image.GetPlane(b)[r * w + c];
      }
    }
  }
  ~FreeImageBitmap() { FreeImage_Unload(dib); }
  Bytes Encode(FREE_IMAGE_FORMAT fif, int flags) const {
    FIMEMORY* memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(fif, dib, memory, flags);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    Bytes out(data, data + size);
    FreeImage_CloseMemory(memory);
    return out;
  }
  FIBITMAP* dib = nullptr;
};

// Smooth colour picture (so JPEG keeps it closely).
CPlanarImage Smooth(int w, int h) {
  CPlanarImage img;
  img.Create(w, h, 3);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      img.GetPlane(0)[r * w + c] = static_cast<std::uint8_t>(c * 255 / w);
      img.GetPlane(1)[r * w + c] = static_cast<std::uint8_t>(r * 255 / h);
      img.GetPlane(2)[r * w + c] = static_cast<std::uint8_t>((c + r) * 127 / (w + h) + 60);
    }
  return img;
}

int MaxColourDifference(const CPlanarImage& a, const CPlanarImage& b) {
  int worst = 0;
  for (int c = 0; c < 3; ++c)
    for (std::size_t i = 0; i < a.GetPlaneSize(); ++i)
      worst = std::max(worst, std::abs(a.GetPlane(c)[i] - b.GetPlane(c)[i]));
  return worst;
}

TEST(ImageFiles, PictureFormatsRoundTrip) {
  struct Case {
    const char* name;
    int tolerance;
  };
  const CPlanarImage image = Patterned(96, 64, 3, false);
  const CPlanarImage smooth = Smooth(96, 64);
  for (const Case& k :
       {Case{"a.bmp", 0}, Case{"a.png", 0}, Case{"a.tif", 0}, Case{"a.TIFF", 0}, Case{"a.jpg", 6}, Case{"a.jpeg", 6}}) {
    const CPlanarImage& source = k.tolerance ? smooth : image;
    const std::string path = PathOf(k.name);
    ASSERT_EQ(source.WriteImageFile(path), 1) << k.name;
    CPlanarImage back;
    ASSERT_EQ(back.ReadPictureFile(path), 1) << k.name;
    ASSERT_EQ(back.GetWidth(), 96) << k.name;
    ASSERT_EQ(back.GetHeight(), 64) << k.name;
    ASSERT_EQ(back.GetChannels(), 3) << k.name;
    EXPECT_LE(MaxColourDifference(back, source), k.tolerance) << k.name;
    EXPECT_FALSE(back.HasOverlay());
    EXPECT_FALSE(back.HasSegmentMask());
    double xi, yi, mag;
    back.GetCalibration(xi, yi, mag);
    EXPECT_EQ(xi, 1.0);
    EXPECT_EQ(mag, 100.0);
  }
  // A grey image is written with its value three times.
  const CPlanarImage grey = Patterned(64, 32, 1, false);
  ASSERT_EQ(grey.WriteImageFile(PathOf("grey.png")), 1);
  CPlanarImage back;
  ASSERT_EQ(back.ReadPictureFile(PathOf("grey.png")), 1);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(std::memcmp(back.GetPlane(c), grey.GetPlane(0), 64 * 32), 0);
}

TEST(ImageFiles, WrittenFilesAreTheLibrarysBestJpegAndUncompressedTiff) {
  const CPlanarImage image = Smooth(64, 48);
  const FreeImageBitmap direct(image);
  ASSERT_EQ(image.WriteImageFile(PathOf("best.jpg")), 1);
  EXPECT_EQ(ReadBytes(PathOf("best.jpg")), direct.Encode(FIF_JPEG, JPEG_QUALITYSUPERB));
  EXPECT_NE(ReadBytes(PathOf("best.jpg")), direct.Encode(FIF_JPEG, 0));
  ASSERT_EQ(image.WriteImageFile(PathOf("plain.tif")), 1);
  EXPECT_EQ(ReadBytes(PathOf("plain.tif")), direct.Encode(FIF_TIFF, TIFF_NONE));
  EXPECT_GE(ReadBytes(PathOf("plain.tif")).size(), 64u * 48u * 3u);
}

TEST(ImageFiles, TiffIsWrittenAsTheLibrarysCoderWritesItWhateverTheShape) {
  // TIFF is written from the planes a row at a time: the bytes must stay
  // those of the library's coder for many rows to a strip and for one,
  // rows the bitmap pads, grey, and a single pixel.
  struct Case {
    int w, h, channels;
  };
  for (const Case& k : {Case{33, 35, 3}, Case{3001, 5, 3}, Case{130, 97, 1}, Case{1, 1, 3}, Case{2048, 64, 1}}) {
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " channels " << k.channels);
    const CPlanarImage image = Patterned(k.w, k.h, k.channels, false);
    const std::string path = PathOf("shape.tif"), coded = PathOf("coded.tif");
    ASSERT_EQ(image.WriteImageFile(path), 1);
    // Saved to a file by the library itself: the word-alignment gaps a
    // seek leaves read as zero there, as in ours (in memory they are not).
    ASSERT_TRUE(FreeImage_Save(FIF_TIFF, FreeImageBitmap(image).dib, coded.c_str(), TIFF_NONE));
    EXPECT_EQ(ReadBytes(path), ReadBytes(coded));
  }
}

TEST(ImageFiles, PicturesAreCutToMultiplesOf32AndSmallOnesRefused) {
  struct Case {
    int w, h;
    int openW, openH;  // 0: refused
  };
  for (const Case& k :
       {Case{100, 70, 96, 64}, Case{32, 32, 32, 32}, Case{31, 500, 0, 0}, Case{500, 31, 0, 0}, Case{63, 95, 32, 64}}) {
    const CPlanarImage image = Patterned(k.w, k.h, 3, false);
    const std::string path = PathOf("size.bmp");
    ASSERT_EQ(image.WriteImageFile(path), 1);
    CPlanarImage read;
    const int ok = read.ReadPictureFile(path);
    std::string title, documentPath;
    auto history = OpenImageFile(title, 6, path, documentPath);
    if (!k.openW) {
      EXPECT_EQ(ok, 0) << k.w << "x" << k.h;
      EXPECT_EQ(read.GetData(), nullptr);
      EXPECT_EQ(history, nullptr) << k.w << "x" << k.h;
      continue;
    }
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(read.GetWidth(), k.openW);
    ASSERT_EQ(read.GetHeight(), k.openH);
    // The top-left part of the picture, upright.
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < k.openH; ++r)
        ASSERT_EQ(std::memcmp(read.GetPlane(c) + r * k.openW, image.GetPlane(c) + r * k.w, k.openW), 0)
            << k.w << "x" << k.h << " row " << r;
    ASSERT_TRUE(history);
    EXPECT_EQ(title, "size");
    EXPECT_EQ(history->GetCurrent()->GetWidth(), k.openW);
  }
}

TEST(ImageFiles, GreyPngOpensAsThreeEqualPlanes) {
  const int w = 64, h = 40;
  FIBITMAP* dib = FreeImage_Allocate(w, h, 8);
  RGBQUAD* palette = FreeImage_GetPalette(dib);
  for (int i = 0; i < 256; ++i) palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
  for (int r = 0; r < h; ++r) {
    BYTE* line = FreeImage_GetScanLine(dib, h - 1 - r);
    for (int c = 0; c < w; ++c) line[c] = static_cast<BYTE>(r * 5 + c);
  }
  ASSERT_EQ(FreeImage_GetColorType(dib), FIC_MINISBLACK);
  const std::string path = PathOf("grey8.png");
  ASSERT_TRUE(FreeImage_Save(FIF_PNG, dib, path.c_str(), 0));
  FreeImage_Unload(dib);

  CPlanarImage image;
  ASSERT_EQ(image.ReadPictureFile(path), 1);
  EXPECT_EQ(image.GetChannels(), 3);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(image.GetPlane(c)[0], 0);
    EXPECT_EQ(image.GetPlane(c)[3 * w + 7], 22);
  }
}

TEST(ImageFiles, SixteenBitColourPicturesOpenWithTheirHighBytes) {
  struct Case {
    FREE_IMAGE_TYPE type;
    int samples;
    FREE_IMAGE_FORMAT fif;
    const char* name;
  };
  for (const Case& k : {Case{FIT_RGB16, 3, FIF_PNG, "rgb16.png"}, Case{FIT_RGB16, 3, FIF_TIFF, "rgb16.tif"},
                        Case{FIT_RGBA16, 4, FIF_PNG, "rgba16.png"}, Case{FIT_RGBA16, 4, FIF_TIFF, "rgba16.tif"}}) {
    const int w = 64, h = 32;
    FIBITMAP* dib = FreeImage_AllocateT(k.type, w, h, 16 * k.samples);
    for (int r = 0; r < h; ++r) {
      auto* line = reinterpret_cast<WORD*>(FreeImage_GetScanLine(dib, h - 1 - r));
      for (int c = 0; c < w; ++c) {
        WORD* px = line + k.samples * c;
        px[0] = static_cast<WORD>((r * 4) << 8 | 0xAB);    // red
        px[1] = static_cast<WORD>((c * 2) << 8 | 0x7F);    // green
        px[2] = static_cast<WORD>((200 - c) << 8 | 0x01);  // blue
        if (k.samples == 4) px[3] = 0xFFFF;
      }
    }
    const std::string path = PathOf(k.name);
    ASSERT_TRUE(FreeImage_Save(k.fif, dib, path.c_str(), 0)) << k.name;
    FreeImage_Unload(dib);

    CPlanarImage image;
    ASSERT_EQ(image.ReadPictureFile(path), 1) << k.name;
    ASSERT_EQ(image.GetWidth(), w);
    ASSERT_EQ(image.GetHeight(), h);
    ASSERT_EQ(image.GetChannels(), 3);
    for (int r : {0, 5, h - 1})
      for (int c : {0, 9, w - 1}) {
        EXPECT_EQ(image.GetPlane(0)[r * w + c], r * 4) << k.name;
        EXPECT_EQ(image.GetPlane(1)[r * w + c], c * 2) << k.name;
        EXPECT_EQ(image.GetPlane(2)[r * w + c], 200 - c) << k.name;
      }
  }
}

// A BMP file: 14-byte file header, 40-byte information header, pixel rows.
Layout Bmp(std::int32_t w, std::int32_t h, std::uint16_t bits, std::size_t pixelBytes) {
  Layout l;
  l.Word(0x4D42).Int(static_cast<std::int32_t>(54 + pixelBytes)).Int(0).Int(54);
  l.Int(40)
      .Int(w)
      .Int(h)
      .Word(1)
      .Word(bits)
      .Int(0)
      .Int(static_cast<std::int32_t>(pixelBytes))
      .Int(2835)
      .Int(2835)
      .Int(0)
      .Int(0);
  l.Fill(pixelBytes, 0x55);
  return l;
}

TEST(ImageFiles, MalformedPicturesAreRefused) {
  const CPlanarImage image = Patterned(64, 64, 3, false);
  ASSERT_EQ(image.WriteImageFile(PathOf("good.png")), 1);
  ASSERT_EQ(image.WriteImageFile(PathOf("good.tif")), 1);
  const Bytes png = ReadBytes(PathOf("good.png"));
  const Bytes tif = ReadBytes(PathOf("good.tif"));
  const Bytes bmpHeader = Bmp(64, 64, 24, 0).bytes;
  const std::vector<std::pair<std::string, Malformed>> cases = {
      {"a.png", {"zero-length file", {}}},
      {"a.jpg", {"zero-length file", {}}},
      {"a.png", {"text file renamed", Layout{Bytes(300, 'z')}.bytes}},
      {"a.bmp", {"truncated header", Bytes(bmpHeader.begin(), bmpHeader.begin() + 30)}},
      {"a.png", {"truncated PNG", Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2))}},
      {"a.tif",
       {"truncated TIFF planes", Bytes(tif.begin(), tif.begin() + static_cast<std::ptrdiff_t>(tif.size() / 3))}},
      {"a.bmp", {"huge sides", Bmp(100000, 100000, 24, 64).bytes}},
      {"a.bmp", {"pixel count past the limits", Bmp(60000, 60000, 24, 64).bytes}},
      {"a.bmp", {"negative width", Bmp(-64, 64, 24, 64 * 64 * 3).bytes}},
      {"a.bmp", {"wrong bit count", Bmp(64, 64, 7, 64 * 64 * 3).bytes}},
      {"a.bmp", {"too small", Bmp(31, 64, 24, 32 * 64 * 3).bytes}},
      {"a.kpf.png", {"a document named as a picture", DocumentPart(Patterned(64, 64, 3))}},
  };
  for (const auto& [name, k] : cases) {
    const std::string path = PathOf(name);
    WriteBytes(path, k.bytes);
    CPlanarImage read;
    EXPECT_EQ(read.ReadPictureFile(path), 0) << k.name;
    EXPECT_EQ(read.GetData(), nullptr) << k.name;
    std::string title, documentPath;
    EXPECT_EQ(OpenImageFile(title, 6, path, documentPath), nullptr) << k.name;
  }
  CPlanarImage read;
  EXPECT_EQ(read.ReadPictureFile(PathOf("missing.png")), 0);
  EXPECT_EQ(read.ReadPictureFile(Folder().string()), 0);
  CPlanarImage full = Patterned(8, 8, 1);
  EXPECT_EQ(full.ReadPictureFile(PathOf("good.png")), 0);
  EXPECT_EQ(full.GetWidth(), 8);
}

// ---------------------------------------------------------- failure reasons

// Writes a 16-bit-per-sample colour picture of w x h in the format given.
void WriteSixteenBitPicture(const std::string& path, FREE_IMAGE_FORMAT fif, int w, int h) {
  FIBITMAP* dib = FreeImage_AllocateT(FIT_RGB16, w, h, 48);
  ASSERT_NE(dib, nullptr);
  ASSERT_TRUE(FreeImage_Save(fif, dib, path.c_str(), 0)) << path;
  FreeImage_Unload(dib);
}

TEST(ImageFiles, ProbeAndDiagnosisNameWhatAFileHoldsAndWhyItDoesNotOpen) {
  const CPlanarImage good = Patterned(100, 70, 3, false);
  ASSERT_EQ(good.WriteImageFile(PathOf("good100x70.png")), 1);
  ASSERT_EQ(Patterned(20, 20, 3, false).WriteImageFile(PathOf("small20.png")), 1);
  WriteSixteenBitPicture(PathOf("deep.tif"), FIF_TIFF, 64, 40);
  WriteSixteenBitPicture(PathOf("deep.png"), FIF_PNG, 40, 64);
  const Bytes png = ReadBytes(PathOf("good100x70.png"));
  WriteBytes(PathOf("halfpng.png"), Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)));
  WriteBytes(PathOf(".tif"), Bytes(300, 'z'));  // a text file named ".tif"
  WriteBytes(PathOf("empty.jpg"), {});
  const Bytes bmpHeader = Bmp(64, 64, 24, 0).bytes;
  WriteBytes(PathOf("cut.bmp"), Bytes(bmpHeader.begin(), bmpHeader.begin() + 30));
  WriteBytes(PathOf("narrow.meg"), MegFile(16, 100, 1, 0, 1.0, 1.0).bytes);
  const Bytes meg = MegFile(64, 64, 3, 0, 1.0, 1.0).bytes;
  WriteBytes(PathOf("short.meg"), Bytes(meg.begin(), meg.begin() + 100));

  using P = ImageFileProblem;
  const struct {
    const char* name;
    P probe;  // ProbePictureFile (pictures only)
    int width, height, bits;
    P diagnosis;
  } cases[] = {
      {"good100x70.png", P::kNone, 100, 70, 8, P::kNone},
      {"deep.tif", P::kNone, 64, 40, 16, P::kNone},
      {"deep.png", P::kNone, 40, 64, 16, P::kNone},
      {"small20.png", P::kTooSmall, 20, 20, 8, P::kTooSmall},
      {"halfpng.png", P::kNone, 100, 70, 8, P::kDamaged},
      {".tif", P::kNotAPicture, 0, 0, 0, P::kNotAPicture},
      {"empty.jpg", P::kNotAPicture, 0, 0, 0, P::kNotAPicture},
      {"cut.bmp", P::kDamaged, 0, 0, 0, P::kDamaged},
      {"missing.png", P::kUnreadable, 0, 0, 0, P::kUnreadable},
      {"narrow.meg", P::kNotAPicture, 0, 0, 0, P::kTooSmall},
      {"short.meg", P::kNotAPicture, 0, 0, 0, P::kDamaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureFileInfo info = ProbePictureFile(PathOf(c.name));
    EXPECT_EQ(info.problem, c.probe);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.bitsPerSample, c.bits);
    EXPECT_EQ(DiagnoseImageFile(PathOf(c.name)), c.diagnosis);
  }
  EXPECT_EQ(ProbePictureFile(Folder().string()).problem, P::kUnreadable);
  EXPECT_EQ(DiagnoseImageFile(Folder().string()), P::kUnreadable);
}

// ---------------------------------------------------------------- writers

TEST(ImageFiles, WritersRefuseUnknownFormatsAndWriteNothing) {
  const CPlanarImage image = Patterned(40, 40, 3, false);
  for (const char* name : {"a.xyz", "noextension", "a.gif", "a.dds"}) {
    EXPECT_EQ(image.WriteImageFile(PathOf(name)), 0) << name;
    EXPECT_FALSE(fs::exists(PathOf(name))) << name;
  }
  EXPECT_EQ(CPlanarImage().WriteImageFile(PathOf("empty.bmp")), 0);
  EXPECT_EQ(image.WriteImageFile(PathOf("no/such/folder/a.bmp")), 0);
}

TEST(ImageFiles, AFailedSaveLeavesTheOldFile) {
  const std::string path = PathOf("kept.jpg");
  ASSERT_EQ(Smooth(64, 64).WriteImageFile(path), 1);
  const Bytes before = ReadBytes(path);
  // The JPEG coder refuses sides above 65500: the save fails once under way.
  CPlanarImage tooWide;
  tooWide.Create(65535, 1, 1);
  EXPECT_EQ(tooWide.WriteImageFile(path), 0);
  EXPECT_EQ(ReadBytes(path), before);

  ImageWriter writer;
  std::vector<std::uint8_t> row(65535 * 3, 9);
  ASSERT_EQ(writer.SetPicture(65535, 1, 3, row.data()), 1);
  EXPECT_EQ(writer.Save(path), 0);
  EXPECT_EQ(ReadBytes(path), before);
  for (const auto& entry : fs::directory_iterator(Folder()))
    EXPECT_EQ(entry.path().filename().string().find("kept.jpg."), std::string::npos) << entry.path();
}

TEST(ImageFiles, ImageWriterSavesABottomUpPicture) {
  const int w = 40, h = 36;
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(w) * h * 3);
  for (int i = 0; i < h; ++i)  // row i from the bottom: blue i, green 100, red 200 - i
    for (int c = 0; c < w; ++c) {
      picture[(static_cast<std::size_t>(i) * w + c) * 3 + 0] = static_cast<std::uint8_t>(i);
      picture[(static_cast<std::size_t>(i) * w + c) * 3 + 1] = 100;
      picture[(static_cast<std::size_t>(i) * w + c) * 3 + 2] = static_cast<std::uint8_t>(200 - i);
    }
  ImageWriter writer;
  EXPECT_EQ(writer.Save(PathOf("none.bmp")), 0);
  EXPECT_EQ(writer.SetPicture(w, h, 4, picture.data()), 0);
  ASSERT_EQ(writer.SetPicture(w, h, 3, picture.data()), 1);
  EXPECT_EQ(writer.SetPicture(w, h, 3, picture.data()), 0);
  EXPECT_EQ(writer.Save(PathOf("w.xyz")), 0);
  ASSERT_EQ(writer.Save(PathOf("w.png")), 1);

  CPlanarImage read;
  ASSERT_EQ(read.ReadPictureFile(PathOf("w.png")), 1);  // 32 x 32 of the top-left
  EXPECT_EQ(read.GetPlane(2)[0], h - 1);                // the top row is the last buffer row
  EXPECT_EQ(read.GetPlane(0)[0], 200 - (h - 1));
  EXPECT_EQ(read.GetPlane(1)[5], 100);
  EXPECT_EQ(read.GetPlane(2)[31 * 32], h - 32);
}

// ---------------------------------------------------------------- selection

TEST(ImageFiles, SelectionIsSortedWithoutRegardToCase) {
  EXPECT_EQ(GetSortedSelection({"/d/b.png", "/d/A.png", "/d/c.png"}),
            (std::vector<std::string>{"/d/A.png", "/d/b.png", "/d/c.png"}));
  EXPECT_EQ(GetSortedSelection({"/d/Field10.tif", "/d/field1.tif", "/d/FIELD2.tif"}),
            (std::vector<std::string>{"/d/field1.tif", "/d/Field10.tif", "/d/FIELD2.tif"}));
  EXPECT_TRUE(GetSortedSelection({}).empty());
}

}  // namespace
}  // namespace kp

namespace kp {
namespace {

// Picture files are the bytes FreeImage writes for a bitmap of its own,
// filled by hand and saved with the flags the Part names (JPEG 128, TIFF
// 2048, others 0): widths with and without row padding, colour and grey.
TEST(ImageFiles, WrittenPicturesAreTheBytesOfTheLibrarysOwnBitmap) {
  struct Case {
    int width, height, channels;
    const char* file;
    FREE_IMAGE_FORMAT fif;
    int flags;
  };
  const Case cases[] = {{64, 40, 3, "a.tif", FIF_TIFF, TIFF_NONE},
                        {37, 33, 3, "b.tif", FIF_TIFF, TIFF_NONE},
                        {37, 33, 3, "c.bmp", FIF_BMP, 0},
                        {64, 32, 1, "d.bmp", FIF_BMP, 0},
                        {50, 34, 3, "e.jpg", FIF_JPEG, JPEG_QUALITYSUPERB},
                        {41, 35, 3, "f.png", FIF_PNG, 0},
                        // Larger than the writer's buffer: flushed in runs, the header filled in afterwards.
                        {800, 640, 3, "g.tif", FIF_TIFF, TIFF_NONE},
                        {800, 640, 3, "h.bmp", FIF_BMP, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const CPlanarImage image = Patterned(c.width, c.height, c.channels, false);
    ASSERT_EQ(image.WriteImageFile(PathOf(c.file)), 1);
    FIBITMAP* dib = FreeImage_Allocate(c.width, c.height, 24);
    for (int r = 0; r < c.height; ++r) {
      BYTE* line = FreeImage_GetScanLine(dib, c.height - 1 - r);
      for (int x = 0; x < c.width; ++x) {
        const std::size_t i = static_cast<std::size_t>(r) * c.width + x;
        line[x * 3 + FI_RGBA_RED] = image.GetPlane(0)[i];
        line[x * 3 + FI_RGBA_GREEN] = image.GetPlane(c.channels == 3 ? 1 : 0)[i];
        line[x * 3 + FI_RGBA_BLUE] = image.GetPlane(c.channels == 3 ? 2 : 0)[i];
      }
    }
    // Saved by the library's own file writer: a byte that a coder skips
    // (TIFF pads its directory to an even offset) is a zero there.
    const std::string reference = PathOf(std::string("reference_") + c.file);
    ASSERT_TRUE(FreeImage_Save(c.fif, dib, reference.c_str(), c.flags));
    FreeImage_Unload(dib);
    const Bytes expected = ReadBytes(reference);
    EXPECT_EQ(ReadBytes(PathOf(c.file)), expected);
  }
}

}  // namespace
}  // namespace kp
