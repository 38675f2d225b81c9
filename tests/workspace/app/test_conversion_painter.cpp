// Batch conversion draws a document's annotations into the written picture
// only when asked, and writes the picture alone when its lists are damaged.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "image/document_convert.h"
#include "measure/model/draw_obj_list.h"
#include "workspace/app/conversion_painter.h"
#include "workspace/doc/test_doc_fixture.h"

namespace kptest {
namespace {

class ConversionPainterTest : public DocTest {
 protected:
  // A 64 x 64 document with one rectangle from (10, 8) to (50, 40) in image
  // pixels (objects keep y upwards, so its y values are negative); `second`
  // adds a smaller one after it.
  fs::path WriteDocument(const std::string& name, bool second = false) {
    kp::CKp9Doc doc;
    doc.SetImageHistory(std::make_unique<kp::CImageHistory>(6, MakePicture(64, 64)));
    doc.Annotations().Add(std::make_unique<kp::CDrawRect>(kp::DrawRect{10, -8, 50, -40}, kp::kStyleGraphics), false);
    if (second) {
      doc.Annotations().Add(std::make_unique<kp::CDrawRect>(kp::DrawRect{20, -20, 30, -30}, kp::kStyleGraphics),
                            false);
    }
    const fs::path path = files_ / name;
    EXPECT_TRUE(doc.WriteFile(QString::fromStdString(path.string())));
    return path;
  }

  std::unique_ptr<kp::CPlanarImage> Convert(const fs::path& path, bool annotate) {
    const kp::AnnotationPainter painter = kp::MakeConversionPainter(app_->Settings().annotation_styles[3]);
    EXPECT_EQ(kp::ConvertDocumentFile(path.string(), kp::kConvertBmp, annotate, painter),
              kp::ConvertResult::kConverted);
    auto picture = std::make_unique<kp::CPlanarImage>();
    EXPECT_EQ(picture->ReadPictureFile(kp::ConvertedPath(path.string(), kp::kConvertBmp)), 1);
    return picture;
  }
};

TEST_F(ConversionPainterTest, AnnotationsAreDrawnOnlyWhenAsked) {
  const fs::path path = WriteDocument("a.kpf");
  std::unique_ptr<kp::CPlanarImage> plain = Convert(path, false);
  EXPECT_EQ(MaxDifference(*plain, *MakePicture(64, 64)), 0);

  std::unique_ptr<kp::CPlanarImage> drawn = Convert(path, true);
  ASSERT_EQ(drawn->GetWidth(), 64);
  ASSERT_EQ(drawn->GetHeight(), 64);
  // The outline changes pixels on the rectangle's edges; nothing well
  // outside or well inside it changes.
  int onEdge = 0, elsewhere = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      bool differs = false;
      for (int c = 0; c < 3; ++c) {
        const size_t i = static_cast<size_t>(y) * 64 + x;
        differs |= drawn->GetPlane(c)[i] != plain->GetPlane(c)[i];
      }
      const bool nearEdge = x >= 7 && x <= 53 && y >= 5 && y <= 43 && !(x >= 13 && x <= 47 && y >= 11 && y <= 37);
      if (differs && nearEdge) ++onEdge;
      if (differs && !nearEdge) ++elsewhere;
    }
  }
  EXPECT_GE(onEdge, 2 * (40 + 32));
  EXPECT_EQ(elsewhere, 0);
}

TEST_F(ConversionPainterTest, DamagedAnnotationListWritesThePictureAlone) {
  // The first rectangle reads whole; the second is cut: nothing is drawn.
  const fs::path path = WriteDocument("b.kpf", true);
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  in.close();
  // Results (4 bytes, none) and most of the second rectangle's record cut off.
  bytes.resize(bytes.size() - 4 - 60);
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
  EXPECT_EQ(MaxDifference(*Convert(path, true), *MakePicture(64, 64)), 0);
}

}  // namespace
}  // namespace kptest
