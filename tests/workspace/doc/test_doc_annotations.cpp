// A document keeps its annotation objects in its file, opens with the ones
// before a damaged record, and burns visible objects into exported pictures.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QDir>
#include <QImage>

#include <fstream>
#include <iterator>

#include "measure/model/draw_obj_list.h"
#include "measure/render/draw_painter.h"
#include "platform/system/archive.h"
#include "workspace/doc/view_fixture.h"

namespace kptest {
namespace {

// Storing the list into memory gives the tests one value to compare: equal bytes mean that every
// field Serialize writes is equal, object by object and in order. A field that Serialize leaves
// out would not show up as a difference.
std::vector<std::uint8_t> Section(kp::CDrawObjList& list) {
  CArchive ar = CArchive::ToBytes();
  list.Serialize(ar);
  return ar.Bytes();
}

// Puts one object of each of six classes into the list, with text lines, polygon points and pixels
// filled in so that parts of varying length are stored too. The save and open test counts on
// exactly six, so a kind added here needs that number raised as well.
void AddEveryKind(kp::CDrawObjList& list) {
  auto arrow = std::make_unique<kp::CDrawRect>(kp::DrawRect{4, -4, 40, -30}, kp::kStyleGraphics);
  arrow->m_shape = kp::kShapeArrow;
  list.Add(std::move(arrow), false);
  auto poly = std::make_unique<kp::CDrawPoly>(kp::DrawRect{});
  // The polygon starts from an empty rectangle and gets its corners one at a time. Its y values
  // are negative because annotation y points up from the top edge of the picture.
  for (kp::DrawPoint p : {kp::DrawPoint{1, -1}, kp::DrawPoint{30, -2}, kp::DrawPoint{10, -40}}) poly->AddPoint(p);
  list.Add(std::move(poly), false);
  auto text = std::make_unique<kp::CDrawText>(kp::DrawRect{2, -2, 60, -20}, kp::kStyleText);
  text->AddLine("cell wall");
  list.Add(std::move(text), false);
  auto bar = std::make_unique<kp::CDrawMicrometer>(kp::DrawRect{5, -30, 60, -45});
  bar->AddLine("10 um");
  list.Add(std::move(bar), false);
  list.Add(std::make_unique<kp::CDrawTag>(kp::kDrawDate, kp::DrawRect{0, 0, 40, -12}), false);
  auto logo = std::make_unique<kp::CDrawOverlay>(kp::DrawRect{40, -10, 60, -30});
  logo->m_path = "logo.bmp";
  logo->m_width = 1;
  logo->m_height = 1;
  // Pixels take four bytes each, so a 1 x 1 logo needs exactly 1 * 1 * 4 = 4 values; keep the
  // array in step with m_width and m_height.
  logo->m_pixels = {1, 2, 3, 0};
  list.Add(std::move(logo), false);
}

class DocAnnotationsTest : public DocTest {};

TEST_F(DocAnnotationsTest, AnnotationsSurviveSaveAndOpen) {
  kp::CKp9Doc doc;
  doc.SetImageHistory(std::make_unique<kp::CImageHistory>(6, MakePicture(64, 48)));
  AddEveryKind(doc.Annotations());
  const fs::path path = files_ / "annotated.kpf";
  ASSERT_TRUE(doc.WriteFile(QString::fromStdString(path.string())));
  ASSERT_TRUE(Open(path));
  kp::CKp9Doc* opened = ActiveDoc();
  ASSERT_NE(opened, nullptr);
  // No message texts collected means the file was read without a complaint; the damaged file below
  // yields exactly one.
  EXPECT_TRUE(boxes_.texts.isEmpty());
  ASSERT_EQ(opened->Annotations().Objects().size(), 6u);
  EXPECT_EQ(Section(opened->Annotations()), Section(doc.Annotations()));
}

// Writes a sound file with two rectangles, spoils the type code of the second in a copy, and
// expects the first rectangle plus one message. The document must still open.
TEST_F(DocAnnotationsTest, UnknownObjectTypeOpensWithWhatWasReadAndSaysSo) {
  kp::CKp9Doc doc;
  doc.SetImageHistory(std::make_unique<kp::CImageHistory>(6, MakePicture(64, 48)));
  doc.Annotations().Add(std::make_unique<kp::CDrawRect>(kp::DrawRect{0, 0, 30, -30}, 0), false);
  doc.Annotations().Add(std::make_unique<kp::CDrawRect>(kp::DrawRect{5, -5, 40, -40}, 0), false);
  const fs::path good = files_ / "good.kpf";
  ASSERT_TRUE(doc.WriteFile(QString::fromStdString(good.string())));
  std::ifstream in(good, std::ios::binary);
  // The empty braces stand for the end-of-stream iterator, so the whole file is read, byte for
  // byte.
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  // From the end: record count 0 (4), the second rectangle (92); its type code first.
  const size_t secondType = bytes.size() - 4 - 92;
  // Guards the offset counted back from the end of the file. If the stored layout changes, the
  // test stops here instead of spoiling some other byte and passing or failing for the wrong
  // reason.
  ASSERT_EQ(bytes[secondType], 1);
  bytes[secondType] = 9;
  const fs::path damaged = files_ / "damaged.kpf";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Open reads it.
  std::ofstream(damaged, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  ASSERT_TRUE(Open(damaged));
  kp::CKp9Doc* opened = ActiveDoc();
  ASSERT_NE(opened, nullptr);
  ASSERT_EQ(opened->Annotations().Objects().size(), 1u);
  EXPECT_EQ(opened->Annotations().Objects()[0]->m_rect, (kp::DrawRect{0, 0, 30, -30}));
  ASSERT_EQ(boxes_.texts.size(), 1);
  EXPECT_TRUE(boxes_.texts[0].contains(QStringLiteral("could not be read")));
  opened->SetModifiedFlag(false);
}

TEST_F(DocAnnotationsTest, ExportBurnsVisibleObjectsIntoThePixels) {
  ViewOnPicture v(64, 48, QSize(200, 200));
  // The reference has to be saved before any object is added, since later exports are compared
  // with it pixel by pixel.
  const fs::path plain = files_ / "plain.bmp";
  ASSERT_TRUE(v.view->SaveImageFile(QString::fromStdString(plain.string())));
  // A solid red box over image pixels x 10..29, y 10..24 (y up: -10 .. -25).
  kp::DrawStyles()[0].shine = 0;
  // Red sits in the low byte, so 0x0000FF is pure red and 0x00FF00 green. The rectangle below is
  // made with style 0, the entry changed here.
  kp::DrawStyles()[0].fill_color = 0x0000FF;
  kp::DrawStyles()[0].line_color = 0x0000FF;
  v.doc.Annotations().Add(std::make_unique<kp::CDrawRect>(kp::DrawRect{10, -10, 30, -25}, 0), true);
  // An invisible tag is not exported.
  kp::DrawTagSettings().tags_enabled = 0;
  v.doc.Annotations().Add(std::make_unique<kp::CDrawTag>(kp::kDrawUser, kp::DrawRect{40, -30, 60, -45}), false);
  for (const char* name : {"flat.bmp", "flat.jpg"}) {
    SCOPED_TRACE(name);
    const fs::path flat = files_ / name;
    ASSERT_TRUE(v.view->SaveImageFile(QString::fromStdString(flat.string())));
    QImage a(QString::fromStdString(plain.string())), b(QString::fromStdString(flat.string()));
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    ASSERT_EQ(b.size(), QSize(64, 48));
    const bool lossy = std::string(name).ends_with(".jpg");
    // BMP is lossless, so with tolerance 0 red must be 255 and green and blue 0. JPEG gets 40,
    // which accepts red from 215 up and the others up to 40.
    const int tolerance = lossy ? 40 : 0;
    // Image rows count downwards, so row 17 is annotation y -17. The point lies at least seven
    // pixels inside each edge, away from JPEG blur along the border.
    QColor inside = b.pixelColor(20, 17);
    EXPECT_GT(inside.red(), 255 - tolerance - 1);
    EXPECT_LT(inside.green(), tolerance + 1);
    EXPECT_LT(inside.blue(), tolerance + 1);
    // Far from the box (and under the hidden tag) the picture is as it was.
    for (QPoint q : {QPoint(50, 40), QPoint(2, 45), QPoint(60, 3)}) {
      // Of the three points, (50, 40) lies under the hidden tag, which spans x 40..59 and rows
      // 30..44; a tag drawn by mistake could show there.
      QColor x = a.pixelColor(q), y = b.pixelColor(q);
      EXPECT_LE(std::abs(x.red() - y.red()), tolerance) << q.x() << "," << q.y();
      EXPECT_LE(std::abs(x.green() - y.green()), tolerance);
    }
  }
  // Tag settings and styles are shared by the whole process, so they go back to their defaults
  // before another test runs.
  kp::DrawTagSettings() = kp::TagSettings{};
  kp::DrawStyles() = {};
}

}  // namespace
}  // namespace kptest

namespace kptest {
namespace {

TEST_F(DocAnnotationsTest, CopyPutsTheFlattenedPictureOnTheClipboard) {
  // 641 x 479 without a region copies as 640 x 472.
  ViewOnPicture v(641, 479, QSize(300, 300));
  // Taken before the box is added, so it is the picture without annotations, and at full size: the
  // cut applies to the copy alone.
  const QImage plain = v.view->FlattenStillPicture();
  ASSERT_EQ(plain.size(), QSize(641, 479));
  kp::DrawStyles()[0].shine = 0;
  kp::DrawStyles()[0].fill_color = 0x00FF00;
  kp::DrawStyles()[0].line_color = 0x00FF00;
  v.doc.Annotations().Add(std::make_unique<kp::CDrawRect>(kp::DrawRect{100, -100, 200, -150}, 0), false);
  ASSERT_TRUE(v.view->CopyToClipboard());
  const QImage pasted = QGuiApplication::clipboard()->image();
  // Each side drops to a multiple of 8: 641 - 1 = 640 and 479 - 7 = 472.
  ASSERT_EQ(pasted.size(), QSize(640, 472));
  EXPECT_EQ(pasted.pixelColor(150, 120), QColor(0, 255, 0));
  // Elsewhere every row is where it was, also at the far right and bottom.
  for (QPoint q : {QPoint(10, 10), QPoint(639, 0), QPoint(0, 471), QPoint(639, 471), QPoint(320, 300)}) {
    // The same coordinates are used in both pictures, so the cut may only take pixels from the
    // right and bottom. Rows stored upside down or shifted would fail here too.
    EXPECT_EQ(pasted.pixelColor(q), plain.pixelColor(q)) << q.x() << "," << q.y();
  }
  kp::DrawStyles() = {};
}

TEST_F(DocAnnotationsTest, CopyOfARegionWhoseRowIsNotAMultipleOfFourBytes) {
  ViewOnPicture v(64, 48, QSize(200, 200));
  v.view->SetRegion(QRect(3, 5, 17, 11));  // 16 x 8 after the cut: 48-byte rows
  // This is the whole picture, not the region, hence the offsets of 3 and 5 in the comparison
  // below.
  const QImage plain = v.view->FlattenStillPicture();
  ASSERT_TRUE(v.view->CopyToClipboard());
  const QImage pasted = QGuiApplication::clipboard()->image();
  ASSERT_EQ(pasted.size(), QSize(16, 8));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; x += 5) EXPECT_EQ(pasted.pixelColor(x, y), plain.pixelColor(x + 3, y + 5)) << x << "," << y;
  // With 15 bytes of pixels per row, a reader or writer that forgot the padding byte would slip by
  // one byte in row 1 and two in row 2, so every pixel is compared.
  v.view->SetRegion(QRect(1, 1, 5, 3));  // sides below 8 stay whole: 15-byte rows, padded to 16
  ASSERT_TRUE(v.view->CopyToClipboard());
  const QImage small = QGuiApplication::clipboard()->image();
  ASSERT_EQ(small.size(), QSize(5, 3));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(small.pixelColor(x, y), plain.pixelColor(x + 1, y + 1)) << x << "," << y;
}

// With KP_SHOT_DIR set, writes a picture carrying every object kind for a screenshot.
TEST_F(DocAnnotationsTest, ShotDocument) {
  const char* dir = std::getenv("KP_SHOT_DIR");
  // The skip returns from the test, so dir is not null from here on.
  if (!dir) GTEST_SKIP() << "KP_SHOT_DIR not set";
  kp::TagSettings& tags = kp::DrawTagSettings();
  tags.project = "Liver series";
  tags.user = "Lab 3";
  tags.title = "Section 12";
  tags.capture_title = "Capture";
  tags.capture_extension = "jpg";
  tags.logo_width = 48;
  tags.logo_height = 32;
  tags.logo_pixels.assign(48 * 32 * 4, 0);
  for (int i = 0; i < 48 * 32; ++i) {
    // The remainder is the column and the quotient the row, giving a gradient both ways: i = 100
    // is column 4, row 2, so byte 0 is 20 and byte 2 is 16. The largest values, 47 * 5 = 235 and
    // 31 * 8 = 248, fit a byte.
    tags.logo_pixels[i * 4 + 0] = static_cast<uint8_t>(i % 48 * 5);
    tags.logo_pixels[i * 4 + 1] = 120;
    tags.logo_pixels[i * 4 + 2] = static_cast<uint8_t>(i / 48 * 8);
  }
  tags.logo_path = "logo.bmp";
  kp::CKp9Doc doc;
  doc.SetImageHistory(std::make_unique<kp::CImageHistory>(6, MakePicture(640, 480)));
  doc.GetImageHistory()->SetCalibration(0.5, 0.5, 20);
  kp::CDrawObjList& list = doc.Annotations();
  // Corners are kept in the order given: the arrow goes from x 200 back to x 40, so it runs right
  // to left.
  struct Shape {
    int shape;
    kp::DrawRect r;
  } shapes[] = {{kp::kShapeArrow, {200, -60, 40, -140}}, {kp::kShapeRect, {260, -40, 360, -120}},
                {kp::kShapeRoundRect, {380, -40, 480, -120}}, {kp::kShapeEllipse, {500, -40, 620, -120}},
                {kp::kShapeLine, {40, -180, 200, -220}}};
  for (const Shape& sh : shapes) {
    auto r = std::make_unique<kp::CDrawRect>(sh.r, kp::kStyleGraphics);
    r->m_shape = sh.shape;
    r->m_penWidthX = r->m_penWidthY = 3;
    r->m_penColor = 0x00FFFF;
    r->m_headStyle = 1;
    r->m_tailStyle = 5;
    if (sh.shape == kp::kShapeRect) r->m_lineStyle = 3;
    r->ResetRoundness();
    list.Add(std::move(r), false);
  }
  auto poly = std::make_unique<kp::CDrawPoly>(kp::DrawRect{});
  for (kp::DrawPoint p : {kp::DrawPoint{260, -170}, kp::DrawPoint{360, -160}, kp::DrawPoint{340, -240},
                          kp::DrawPoint{280, -230}})
    poly->AddPoint(p);
  poly->m_penColor = 0xFF00FF;
  poly->m_penWidthX = poly->m_penWidthY = 2;
  list.Add(std::move(poly), false);
  auto text = std::make_unique<kp::CDrawText>(kp::DrawRect{380, -160, 600, -240}, kp::kStyleText);
  text->AddLine("Nucleus");
  text->AddLine("cell wall");
  text->m_shape = kp::kShapeRoundRect;
  text->m_textColor = 0x00FFFF;
  // Sizing measures the text, so it comes after the lines have been added.
  text->RecalcSize(kp::MeasureDrawText);
  list.Add(std::move(text), false);
  auto bar = std::make_unique<kp::CDrawMicrometer>(kp::DrawRect{400, -380, 620, -460});
  bar->AddLine("50 um");
  bar->m_length = 50;
  // The scale repeats the 0.5 of the calibration above, and m_length repeats the 50 of the label;
  // change them together.
  bar->m_scale = 0.5;
  bar->m_penWidthX = bar->m_penWidthY = 2;
  bar->m_penColor = 0xFFFFFF;
  bar->m_textColor = 0xFFFFFF;
  bar->RecalcSize(kp::MeasureDrawText);
  list.Add(std::move(bar), false);
  int y = -270;
  for (int type : {kp::kDrawDate, kp::kDrawTime, kp::kDrawProject, kp::kDrawUser, kp::kDrawTitle, kp::kDrawFileName}) {
    // Tags are 26 high and 34 apart, leaving gaps of 8. Six of them run from -270 to -466, still
    // inside the 480 rows.
    auto tag = std::make_unique<kp::CDrawTag>(type, kp::DrawRect{20, y, 180, y - 26});
    tag->m_textColor = 0x80FFFF;
    tag->RecalcSize(kp::MeasureDrawText);
    list.Add(std::move(tag), false);
    y -= 34;
  }
  // Unlike the logo in AddEveryKind, this overlay gets no path or pixels of its own; the logo was
  // put into the tag settings above.
  list.Add(std::make_unique<kp::CDrawOverlay>(kp::DrawRect{220, -300, 320, -380}), false);
  const QString path = QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("annotated.kpf"));
  EXPECT_TRUE(doc.WriteFile(path));
}

}  // namespace
}  // namespace kptest
