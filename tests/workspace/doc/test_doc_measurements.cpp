// The document file keeps its marks and results: written, read back and
// written again byte for byte; damaged measurement sections open the image
// with what could be read and say so.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "measure/model/marks.h"
#include "platform/system/archive.h"
#include "workspace/doc/view_fixture.h"

namespace kptest {
namespace {

std::vector<char> FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A 64 x 48 document with a caliper, a polygon, a counting mark and a grid,
// their results, and a cell-count record.
void FillMeasurements(kp::CKp9Doc& doc) {
  kp::MeasureContext ctx;
  int now = 1700000000;
  ctx.clock = [&now] { return now++; };
  kp::CMarkList& marks = doc.Marks();
  auto harvest = [&doc](const kp::CPlaniMark& m) {
    for (int i = 0; i < m.RecordCount(); ++i) doc.Records().Append(m.Record(i));
  };
  marks.SetTool(kp::kMarkCaliper);
  marks.OnLButtonDown(1, 2, 48, 0.5, 1, ctx);
  ASSERT_EQ(marks.OnLButtonDown(4, 6, 48, 0.5, 1, ctx), 1);
  harvest(*marks.GetCurrent());
  marks.SetTool(kp::kToolPolygonByClicks);
  for (auto [x, y] : {std::pair{10, 10}, {30, 10}, {30, 30}, {10, 30}}) marks.OnLButtonDown(x, y, 48, 0.5, 1, ctx);
  ASSERT_EQ(marks.FinishCurrent(ctx), 1);
  harvest(*marks.GetCurrent());
  marks.SetTool(kp::kMarkTouch);
  for (auto [x, y] : {std::pair{5, 40}, {15, 40}}) marks.OnLButtonDown(x, y, 48, 0.5, 1, ctx);
  ASSERT_EQ(marks.FinishCurrent(ctx), 1);
  harvest(*marks.GetCurrent());
  marks.SetTool(0);
  marks.AddGrid(false, 3, 3, 16, 0.5, ctx);
  doc.Records().Append({8, 1, 12.0, " ", 0});
}

class DocMeasurementsTest : public DocTest {};

TEST_F(DocMeasurementsTest, MarksAndResultsSurviveSaveAndOpenByteForByte) {
  kp::CKp9Doc doc;
  doc.SetImageHistory(std::make_unique<kp::CImageHistory>(6, MakePicture(64, 48)));
  FillMeasurements(doc);
  const fs::path first = files_ / "first.kpf";
  ASSERT_TRUE(doc.WriteFile(QString::fromStdString(first.string())));

  ASSERT_TRUE(Open(first));
  kp::CKp9Doc* opened = ActiveDoc();
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(boxes_.texts.isEmpty());
  ASSERT_EQ(opened->Marks().GetCount(), 4);
  EXPECT_EQ(opened->Records().Records(), doc.Records().Records());
  for (int i = 0; i < 4; ++i) {
    const kp::CPlaniMark& a = *doc.Marks().Marks()[i];
    const kp::CPlaniMark& b = *opened->Marks().Marks()[i];
    EXPECT_EQ(b.TypeCode(), a.TypeCode());
    EXPECT_EQ(b.Points(), a.Points());
    EXPECT_EQ(b.Key(), a.Key());
    EXPECT_EQ(b.Label(), a.Label());
  }
  // Area of the 20 x 20 pixel square at 0.5 um per pixel.
  EXPECT_DOUBLE_EQ(opened->Records().Records()[1].value, 100.0);

  const fs::path second = files_ / "second.kpf";
  ASSERT_TRUE(opened->WriteFile(QString::fromStdString(second.string())));
  // The image part (36 bytes and five planes) differs only in the segment
  // mask, which the view fills from the marks' regions; what follows it is
  // the mark and result sections, identical.
  const size_t imagePart = 36 + 5 * 64 * 48;
  const std::vector<char> a = FileBytes(first), b = FileBytes(second);
  ASSERT_GT(a.size(), imagePart);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 36 + 3 * 64 * 48, b.begin()));
  EXPECT_TRUE(std::equal(a.begin() + imagePart, a.end(), b.begin() + imagePart));
}

TEST_F(DocMeasurementsTest, DamagedSectionsOpenTheImageAndSaySo) {
  kp::CKp9Doc doc;
  doc.SetImageHistory(std::make_unique<kp::CImageHistory>(6, MakePicture(64, 48)));
  const fs::path bare = files_ / "bare.kpf";
  ASSERT_TRUE(doc.WriteFile(QString::fromStdString(bare.string())));
  // Image part, then the mark, annotation and record counts, all 0.
  const size_t marksAt = FileBytes(bare).size() - 12;
  FillMeasurements(doc);
  const fs::path good = files_ / "good.kpf";
  ASSERT_TRUE(doc.WriteFile(QString::fromStdString(good.string())));
  const std::vector<char> bytes = FileBytes(good);
  auto stored = [](const std::function<void(CArchive&)>& store) {
    CArchive ar = CArchive::ToBytes();
    store(ar);
    return ar.Bytes().size();
  };
  auto markAt = [&](int index) {
    size_t at = marksAt + 4;
    for (int i = 0; i < index; ++i) at += stored([&](CArchive& ar) { doc.Marks().Marks()[i]->Persist(ar); });
    return at;
  };
  const size_t secondMark = markAt(1);
  const size_t recordsAt = bytes.size() - stored([&](CArchive& ar) { doc.Records().Serialize(ar); });
  auto put32 = [](std::vector<char>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
  };

  const struct {
    const char* name;
    std::function<void(std::vector<char>&)> damage;
    int marksKept;
  } cases[] = {
      // Too short for four marks: the count is refused before any is read.
      {"cut inside the second mark", [&](std::vector<char>& b) { b.resize(secondMark + 30); }, 0},
      {"cut inside the last mark", [&](std::vector<char>& b) { b.resize(markAt(3) + 30); }, 3},
      {"unknown type of the second mark", [&](std::vector<char>& b) { put32(b, secondMark, 10); }, 1},
      {"unknown type of the first mark", [&](std::vector<char>& b) { put32(b, marksAt + 4, 77); }, 0},
      {"absurd mark count", [&](std::vector<char>& b) { put32(b, marksAt, 0x40000000); }, 0},
      {"negative mark count", [&](std::vector<char>& b) { put32(b, marksAt, -1); }, 0},
      // count, type code, scale, selected, key: the record count follows.
      {"caliper with three records", [&](std::vector<char>& b) { put32(b, marksAt + 4 + 4 + 8 + 4 + 4, 3); }, 0},
      {"absurd record count", [&](std::vector<char>& b) { put32(b, recordsAt, 0x7fffffff); }, 4},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> damaged = bytes;
    c.damage(damaged);
    const fs::path path = files_ / ("damaged" + std::to_string(n++) + ".kpf");
    std::ofstream(path, std::ios::binary).write(damaged.data(), std::streamsize(damaged.size()));
    boxes_.texts.clear();
    ASSERT_TRUE(Open(path));
    kp::CKp9Doc* opened = ActiveDoc();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetImageHistory()->GetCurrent()->GetWidth(), 64);
    EXPECT_EQ(opened->Marks().GetCount(), c.marksKept);
    ASSERT_EQ(boxes_.texts.size(), 1);
    EXPECT_TRUE(boxes_.texts[0].contains(QStringLiteral("could not be read")));
    opened->SetModifiedFlag(false);
  }
}

}  // namespace
}  // namespace kptest

namespace kptest {
namespace {

TEST(DocCopy, ARegionCopyMovesTheMarksAndKeepsTheResults) {
  ViewOnPicture v(200, 160, QSize(300, 300));
  kp::MeasureContext ctx;
  ctx.clock = [] { return 1234; };
  kp::CMarkList& marks = v.doc.Marks();
  marks.SetTool(kp::kMarkCaliper);
  marks.OnLButtonDown(60, 70, 160, 1.0, 1, ctx);
  ASSERT_EQ(marks.OnLButtonDown(90, 110, 160, 1.0, 1, ctx), 1);
  marks.SetTool(kp::kMarkCalibrator);  // an open calibrator is never copied
  marks.OnLButtonDown(5, 5, 160, 1.0, 1, ctx);
  v.doc.Records().Append(marks.Marks()[0]->Record(0));
  v.view->SetRegion(QRect(50, 60, 100, 40));
  std::unique_ptr<kp::CKp9Doc> copy = v.view->CopyStillDocument();
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->Marks().GetCount(), 1);
  EXPECT_EQ(copy->Marks().Marks()[0]->Points()[0], (kp::MarkPoint{10, 10}));
  EXPECT_EQ(copy->Marks().Marks()[0]->Points()[1], (kp::MarkPoint{40, 50}));
  EXPECT_EQ(copy->Records().Records(), v.doc.Records().Records());
}

}  // namespace
}  // namespace kptest
