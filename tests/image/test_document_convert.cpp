#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/document_convert.h"
#include "image/planar_image.h"
#include "platform/system/archive.h"

namespace kp {
namespace {

namespace fs = std::filesystem;

fs::path Folder() {
  const fs::path dir = fs::temp_directory_path() / ("kp_convert_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// A colour picture with a different value in every plane and row.
CPlanarImage Picture(int w, int h) {
  CPlanarImage img;
  img.Create(w, h, 3);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.GetPlane(c)[y * w + x] = static_cast<std::uint8_t>(40 * c + 3 * y + x);
  return img;
}

void WriteDocument(const fs::path& path, CPlanarImage& image) {
  CArchive ar(path, CArchive::store);
  ASSERT_EQ(image.Serialize(ar), 1);
  ASSERT_TRUE(ar.Close());
}

TEST(DocumentConvert, TargetsTakeTheChosenExtension) {
  EXPECT_EQ(ConvertedPath("/d/a.kpf", kConvertTif), "/d/a.tif");
  EXPECT_EQ(ConvertedPath("/d/a.b.kpf", kConvertJpg), "/d/a.b.jpg");
  EXPECT_EQ(ConvertedPath("/d/a.kpf", kConvertRaw), "/d/a.raw");
  EXPECT_EQ(ConvertedPath("/d/a.kpf", kConvertBmp), "/d/a.bmp");
}

TEST(DocumentConvert, WritesThePictureBesideTheDocument) {
  const fs::path doc = Folder() / "a.kpf";
  CPlanarImage image = Picture(64, 32);
  WriteDocument(doc, image);
  for (int format : {kConvertBmp, kConvertTif}) {
    ASSERT_EQ(ConvertDocumentFile(doc.string(), format, true, {}), ConvertResult::kConverted) << format;
    CPlanarImage back;
    ASSERT_EQ(back.ReadPictureFile(ConvertedPath(doc.string(), format)), 1) << format;
    ASSERT_EQ(back.GetWidth(), 64);
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(std::memcmp(back.GetPlane(c), image.GetPlane(c), image.GetPlaneSize()), 0) << format << " " << c;
    }
  }
  ASSERT_EQ(ConvertDocumentFile(doc.string(), kConvertRaw, false, {}), ConvertResult::kConverted);
  EXPECT_EQ(fs::file_size(ConvertedPath(doc.string(), kConvertRaw)), 64u * 32u * 3u);
}

TEST(DocumentConvert, ReportsFilesItCouldNotReadOrWrite) {
  const fs::path dir = Folder();
  std::ofstream(dir / "junk.kpf") << "not a document";
  EXPECT_EQ(ConvertDocumentFile((dir / "junk.kpf").string(), kConvertBmp, false, {}), ConvertResult::kUnreadable);
  EXPECT_EQ(ConvertDocumentFile((dir / "missing.kpf").string(), kConvertBmp, false, {}), ConvertResult::kUnreadable);
  // A folder where the picture should go cannot be replaced.
  const fs::path doc = dir / "b.kpf";
  CPlanarImage image = Picture(16, 16);
  WriteDocument(doc, image);
  fs::create_directories(dir / "b.tif" / "inside");
  EXPECT_EQ(ConvertDocumentFile(doc.string(), kConvertTif, false, {}), ConvertResult::kWriteFailed);
  EXPECT_TRUE(fs::is_directory(dir / "b.tif"));
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_EQ(e.path().string().find(".converting"), std::string::npos) << "no temporary file is left";
  }
}

TEST(DocumentConvert, AnnotationsAreDrawnWhenTheyCanBeReadAndLeftOutOtherwise) {
  const fs::path doc = Folder() / "c.kpf";
  CPlanarImage image = Picture(64, 32);
  WriteDocument(doc, image);
  AnnotationPainter drawsWhite = [](CArchive&, std::uint8_t* bgr, int w, int) {
    std::memset(bgr, 255, static_cast<std::size_t>(w) * 3);  // the top row
    return true;
  };
  ASSERT_EQ(ConvertDocumentFile(doc.string(), kConvertBmp, true, drawsWhite), ConvertResult::kConverted);
  CPlanarImage back;
  ASSERT_EQ(back.ReadPictureFile(ConvertedPath(doc.string(), kConvertBmp)), 1);
  EXPECT_EQ(back.GetPlane(0)[0], 255);
  EXPECT_EQ(back.GetPlane(0)[64], image.GetPlane(0)[64]);
  AnnotationPainter unreadable = [](CArchive&, std::uint8_t* bgr, int, int) {
    bgr[0] = 255;
    throw CArchiveException(CArchiveException::endOfFile);
    return true;
  };
  ASSERT_EQ(ConvertDocumentFile(doc.string(), kConvertBmp, true, unreadable), ConvertResult::kConverted);
  CPlanarImage plain;
  ASSERT_EQ(plain.ReadPictureFile(ConvertedPath(doc.string(), kConvertBmp)), 1);
  EXPECT_EQ(std::memcmp(plain.GetPlane(2), image.GetPlane(2), image.GetPlaneSize()), 0);
}

std::vector<char> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The JPEG FreeImage's encoder writes at quality 95 for a picture given as
// blue, green, red per pixel, rows top first.
std::vector<char> ReferenceJpeg(const std::vector<std::uint8_t>& topDown, int w, int h, const fs::path& path) {
  FIBITMAP* dib = FreeImage_Allocate(w, h, 24);
  for (int y = 0; y < h; ++y)
    std::memcpy(FreeImage_GetScanLine(dib, h - 1 - y), &topDown[static_cast<std::size_t>(y) * w * 3],
                static_cast<std::size_t>(w) * 3);
  FreeImage_Save(FIF_JPEG, dib, path.c_str(), 95);
  FreeImage_Unload(dib);
  return Bytes(path);
}

// The planes as blue, green, red, rows top first.
std::vector<std::uint8_t> Packed(const CPlanarImage& image) {
  const int w = image.GetWidth(), h = image.GetHeight();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < image.GetPlaneSize(); ++i)
    for (int c = 0; c < 3; ++c) out[i * 3 + c] = image.GetPlane(2 - c)[i];
  return out;
}

// A JPEG is coded from the one rendered picture whichever order its rows
// lie in: painted (rows top first) or not, the file is what FreeImage's
// encoder makes of the same pixels.
TEST(DocumentConvert, JpegFilesAreThePicturesAsTheEncoderCodesThem) {
  const fs::path dir = Folder();
  const fs::path doc = dir / "j.kpf";
  CPlanarImage image = Picture(72, 40);
  WriteDocument(doc, image);
  std::vector<std::uint8_t> pixels = Packed(image);
  ASSERT_EQ(ConvertDocumentFile(doc.string(), kConvertJpg, false, {}), ConvertResult::kConverted);
  EXPECT_EQ(Bytes(dir / "j.jpg"), ReferenceJpeg(pixels, 72, 40, dir / "plain.jpg"));

  AnnotationPainter bar = [](CArchive&, std::uint8_t* bgr, int w, int) {
    std::memset(bgr + static_cast<std::size_t>(w) * 3 * 5, 255, static_cast<std::size_t>(w) * 3 * 2);  // rows 5, 6
    return true;
  };
  std::memset(&pixels[72 * 3 * 5], 255, 72 * 3 * 2);
  ASSERT_EQ(ConvertDocumentFile(doc.string(), kConvertJpg, true, bar), ConvertResult::kConverted);
  EXPECT_EQ(Bytes(dir / "j.jpg"), ReferenceJpeg(pixels, 72, 40, dir / "painted.jpg"));
}

// Without annotations the picture is read straight from the document's
// planes, a band of rows at a time: a raw file (rows bottom first, blue,
// green, red) holds every pixel for colour and grey documents, for pictures
// of one band and of several, and a document cut short reads as unreadable.
TEST(DocumentConvert, UnannotatedPicturesAreTheDocumentsPlanesExactly) {
  struct Case {
    int w, h, channels;
  };
  const fs::path dir = Folder() / "planes";
  fs::create_directories(dir);
  for (const Case& k : {Case{64, 32, 3}, Case{4000, 150, 3}, Case{70, 33, 1}, Case{3001, 97, 1}}) {
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " channels " << k.channels);
    CPlanarImage image;
    image.Create(k.w, k.h, k.channels);
    for (int c = 0; c < k.channels; ++c)
      for (std::size_t i = 0; i < image.GetPlaneSize(); ++i)
        image.GetPlane(c)[i] = static_cast<std::uint8_t>(i * (c + 3) + i / k.w * 7 + 50 * c);
    const fs::path doc = dir / "p.kpf";
    WriteDocument(doc, image);
    ASSERT_EQ(ConvertDocumentFile(doc.string(), kConvertRaw, false, {}), ConvertResult::kConverted);
    std::vector<char> want;
    for (int y = k.h - 1; y >= 0; --y)
      for (int x = 0; x < k.w; ++x)
        for (int b = 0; b < 3; ++b)
          want.push_back(static_cast<char>(image.GetPlane(k.channels == 3 ? 2 - b : 0)[y * k.w + x]));
    EXPECT_EQ(Bytes(ConvertedPath(doc.string(), kConvertRaw)), want);
    // The last plane's last row missing.
    fs::resize_file(doc, fs::file_size(doc) - image.GetPlaneSize() * 2 - 1);
    EXPECT_EQ(ConvertDocumentFile(doc.string(), kConvertRaw, false, {}), ConvertResult::kUnreadable);
  }
}

// Writers on threads of their own give every file the bytes a conversion on
// the calling thread gives it, and the results in the order added.
TEST(DocumentConvert, WritersGiveTheFilesAndResultsOfOneByOne) {
  const fs::path dir = Folder() / "writers";
  fs::create_directories(dir);
  std::vector<std::string> docs;
  for (int i = 0; i < 7; ++i) {
    const fs::path doc = dir / ("d" + std::to_string(i) + ".kpf");
    CPlanarImage image = Picture(64 + 32 * (i % 3), 32 + i);
    for (std::size_t k = 0; k < image.GetPlaneSize(); ++k) image.GetPlane(1)[k] ^= static_cast<std::uint8_t>(i * 29);
    WriteDocument(doc, image);
    docs.push_back(doc.string());
  }
  std::ofstream(dir / "d2.kpf") << "not a document";
  fs::create_directories(dir / "d4.jpg" / "inside");
  std::vector<std::vector<char>> oneByOne;
  for (const std::string& d : docs) {
    if (ConvertDocumentFile(d, kConvertJpg, false, {}) != ConvertResult::kConverted) {
      oneByOne.emplace_back();
      continue;
    }
    oneByOne.push_back(Bytes(ConvertedPath(d, kConvertJpg)));
    fs::remove(ConvertedPath(d, kConvertJpg));
  }
  ConversionWriters writers(3);
  for (const std::string& d : docs) writers.Add(RenderConvertedPicture(d, kConvertJpg, false, {}));
  const std::vector<ConvertResult> results = writers.Finish();
  ASSERT_EQ(results.size(), docs.size());
  for (std::size_t i = 0; i < docs.size(); ++i) {
    const ConvertResult expected = i == 2   ? ConvertResult::kUnreadable
                                   : i == 4 ? ConvertResult::kWriteFailed
                                            : ConvertResult::kConverted;
    EXPECT_EQ(results[i], expected) << i;
    if (expected == ConvertResult::kConverted) EXPECT_EQ(Bytes(ConvertedPath(docs[i], kConvertJpg)), oneByOne[i]) << i;
  }
  // A second batch starts its results afresh.
  writers.Add(RenderConvertedPicture(docs[0], kConvertJpg, false, {}));
  EXPECT_EQ(writers.Finish(), std::vector<ConvertResult>{ConvertResult::kConverted});
}

}  // namespace
}  // namespace kp
