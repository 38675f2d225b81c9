#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
}  // namespace kp
