/*
 * Checks the saving and loading of field groups as .fov files, plus the naming of exported
 * pictures. The fixture builds three small images, adds them to a group, saves it and keeps the
 * raw bytes. The tests then compare those bytes with an independently assembled file, load them
 * into other groups, or damage a copy before loading. Load results are judged by status, by the
 * number of fields loaded and by what the target group holds afterwards. Files go to a temporary
 * folder for the process, and tests reuse the same names in it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "image/field_group.h"
#include "image/field_group_file.h"
#include "support/test_env.h"

namespace kp {
namespace {

namespace fs = std::filesystem;

fs::path Temp(const std::string& name) {
  // The process id in the folder name keeps test processes that run at the same time from
  // overwriting each other's files.
  const fs::path dir = fs::temp_directory_path() / ("kp_fov_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir / name;
}

std::vector<std::uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each plane is a ramp starting at seed * 31 + c * 7, so swapped fields or channels change the
// bytes. With seed 3 and channel 2 it starts at 107.
CPlanarImage Field(int w, int h, int channels, int seed, bool overlay, bool segment) {
  CPlanarImage img;
  img.Create(w, h, channels, nullptr, 0.5 + seed, 0.25 + seed, 40.0 + seed);
  for (int c = 0; c < channels; ++c)
    for (std::size_t i = 0; i < img.GetPlaneSize(); ++i)
      img.GetPlane(c)[i] = static_cast<std::uint8_t>(seed * 31 + c * 7 + i);
  // One marked pixel per mask, at different places and with different values, tells the overlay
  // and the segment mask apart.
  if (overlay) img.GetOverlayMask()[3] = 5;
  if (segment) img.GetSegmentMask()[1] = 9;
  return img;
}

template <class T>
void Put(std::vector<std::uint8_t>& out, const T& v) {
  // Appends the value's bytes as they lie in memory, so integers and doubles come out in the byte
  // order of the machine running the test.
  const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

// The file as its layout describes it, built from the images themselves.
std::vector<std::uint8_t> ExpectedFile(const std::vector<CPlanarImage*>& images) {
  std::vector<std::uint8_t> out;
  Put(out, static_cast<std::int32_t>(images.size()));
  // All headers come before any pixels, hence two passes over the images.
  for (const CPlanarImage* img : images) {
    double x, y, m;
    img->GetCalibration(x, y, m);
    Put(out, static_cast<std::int32_t>(img->GetWidth()));
    Put(out, static_cast<std::int32_t>(img->GetHeight()));
    Put(out, static_cast<std::int32_t>(img->GetChannels()));
    Put(out, static_cast<std::int32_t>(img->HasOverlay() ? 1 : 0));
    Put(out, static_cast<std::int32_t>(img->HasSegmentMask() ? 1 : 0));
    // With this sixth integer the header is 6 * 4 + 3 * 8 = 48 bytes, the size the damage offsets
    // further down rely on.
    Put(out, std::int32_t{0});
    Put(out, x);
    Put(out, y);
    Put(out, m);
  }
  for (const CPlanarImage* img : images) {
    const std::size_t plane = img->GetPlaneSize();
    // Within a field the order is colour planes, then overlay, then segment mask; an absent mask
    // takes no bytes.
    for (int c = 0; c < img->GetChannels(); ++c) out.insert(out.end(), img->GetPlane(c), img->GetPlane(c) + plane);
    if (img->HasOverlay()) out.insert(out.end(), img->GetOverlayMask(), img->GetOverlayMask() + plane);
    if (img->HasSegmentMask()) out.insert(out.end(), img->GetSegmentMask(), img->GetSegmentMask() + plane);
  }
  return out;
}

class FovFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The three fields cover grey without masks, colour with an overlay, and colour with both
    // masks. Their pixel data take 32, 60 and 180 bytes, so the file has 4 + 3 * 48 + 272 = 420
    // bytes.
    a = Field(8, 4, 1, 1, false, false);
    b = Field(5, 3, 3, 2, true, false);
    c = Field(6, 6, 3, 3, true, true);
    ASSERT_TRUE(group.Allocate(9, 1));
    // A fatal failure here ends SetUp, and googletest then skips the test body, so no test runs on
    // a half-filled group.
    for (CPlanarImage* img : {&a, &b, &c}) ASSERT_GE(group.Add(*img), 0);
    path = Temp("group.fov");
    ASSERT_TRUE(SaveFieldGroupFile(path.string(), group));
    bytes = ReadAll(path);
  }
  CPlanarImage a, b, c;
  CFieldGroup group;
  fs::path path;
  std::vector<std::uint8_t> bytes;
};

TEST_F(FovFile, IsTheCountTheHeadersAndThePixelsByteForByte) { EXPECT_EQ(bytes, ExpectedFile({&a, &b, &c})); }

TEST_F(FovFile, RoundTripsThroughAnotherGroup) {
  CFieldGroup other;
  ASSERT_TRUE(other.Allocate(9, 1));
  std::vector<int> added;
  // The callback collects the index of each added field, which shows both the order and that it
  // runs once per field.
  const FovLoadResult r = LoadFieldGroupFile(path.string(), other, [&](int i) { added.push_back(i); });
  EXPECT_EQ(r.status, FovLoadResult::kLoaded);
  EXPECT_EQ(r.loaded, 3);
  EXPECT_EQ(added, (std::vector<int>{0, 1, 2}));
  auto back = other.GetImage(2);
  ASSERT_TRUE(back);
  EXPECT_EQ(std::memcmp(back->GetData(), c.GetData(), c.GetDataSize()), 0);
  // Saving the loaded group again must give the same bytes, which also covers headers and the two
  // fields not compared directly.
  const fs::path again = Temp("again.fov");
  ASSERT_TRUE(SaveFieldGroupFile(again.string(), other));
  EXPECT_EQ(ReadAll(again), bytes);
}

TEST_F(FovFile, DamagedFilesAddNothingOrOnlyWholeFields) {
  // Pixels start at byte 148. The first field ends at 180 and the second at 240; its factor 4 is
  // three channels plus the overlay.
  const std::size_t headerEnd = 4 + 3 * 48;
  const std::size_t fieldA = 8 * 4, fieldB = 5 * 3 * 4;
  auto setInt = [](std::vector<std::uint8_t>& v, std::size_t at, std::int32_t x) { std::memcpy(&v[at], &x, 4); };
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    FovLoadResult::Status status;
    int loaded;
  };
  // Offsets read as 4 for the count, plus 48 per header skipped, plus the integer's place: width
  // 0, height 4, channels 8, overlay 12, segment mask 16. So 4 + 96 + 4 is the third field's
  // height.
  const Case cases[] = {
      {"empty file", [](auto& v) { v.clear(); }, FovLoadResult::kDamaged, 0},
      {"count only half there", [](auto& v) { v.resize(2); }, FovLoadResult::kDamaged, 0},
      {"negative count", [&](auto& v) { setInt(v, 0, -4); }, FovLoadResult::kLoaded, 0},
      {"count past the headers", [&](auto& v) { setInt(v, 0, 1000000); }, FovLoadResult::kDamaged, 0},
      {"headers cut", [](auto& v) { v.resize(4 + 2 * 48 + 10); }, FovLoadResult::kDamaged, 0},
      {"zero width", [&](auto& v) { setInt(v, 4 + 48, 0); }, FovLoadResult::kDamaged, 0},
      {"negative height", [&](auto& v) { setInt(v, 4 + 96 + 4, -6); }, FovLoadResult::kDamaged, 0},
      {"two channels", [&](auto& v) { setInt(v, 4 + 8, 2); }, FovLoadResult::kDamaged, 0},
      {"overlay flag 2", [&](auto& v) { setInt(v, 4 + 48 + 12, 2); }, FovLoadResult::kDamaged, 0},
      {"segment flag -1", [&](auto& v) { setInt(v, 4 + 96 + 16, -1); }, FovLoadResult::kDamaged, 0},
      {"sides of 65536 squared",
       [&](auto& v) {
         // 65536 * 65536 is 2^32, which becomes 0 in 32-bit arithmetic, so a size check done in
         // that width would miss it.
         setInt(v, 4 + 96, 65536);
         setInt(v, 4 + 96 + 4, 65536);
       },
       FovLoadResult::kDamaged, 0},
      {"a plausible field larger than the file, with room in the group",
       [&](auto& v) {
         // 400 * 400 * 5 planes is 800000 bytes, which fits the group but not the file.
         setInt(v, 4 + 96, 400);
         setInt(v, 4 + 96 + 4, 400);
       },
       FovLoadResult::kCutShort, 2},
      {"a plausible field larger than both the file and the group",
       [&](auto& v) {
         // 16384 * 16384 * 5 planes is 1342177280 bytes: still within a 32-bit signed integer, yet
         // far beyond the group, so the full group is reported rather than the short file.
         setInt(v, 4 + 96, 16384);
         setInt(v, 4 + 96 + 4, 16384);
       },
       FovLoadResult::kGroupFull, 2},
      {"cut inside the second field", [&](auto& v) { v.resize(headerEnd + fieldA + 10); }, FovLoadResult::kCutShort, 1},
      {"last byte missing", [](auto& v) { v.pop_back(); }, FovLoadResult::kCutShort, 2},
      {"ends after the first field", [&](auto& v) { v.resize(headerEnd + fieldA); }, FovLoadResult::kCutShort, 1},
      {"ends after two fields", [&](auto& v) { v.resize(headerEnd + fieldA + fieldB); }, FovLoadResult::kCutShort, 2},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so no damage carries over to the next.
    std::vector<std::uint8_t> damaged = bytes;
    c.damage(damaged);
    const fs::path p = Temp("damaged.fov");
    WriteAll(p, damaged);
    CFieldGroup target;
    ASSERT_TRUE(target.Allocate(9, 1));
    const FovLoadResult r = LoadFieldGroupFile(p.string(), target);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.loaded, c.loaded) << c.name;
    // The group's own count must agree with the reported one; a partly read field may not stay
    // behind.
    EXPECT_EQ(target.GetCount(), c.loaded) << c.name;
  }
}

TEST_F(FovFile, AFullGroupTakesWhatFitsAndSaysHowMany) {
  // Seven of nine slots used: a file of three fields adds two.
  CFieldGroup target;
  ASSERT_TRUE(target.Allocate(9, 1));
  for (int i = 0; i < 7; ++i) ASSERT_GE(target.Add(a), 0);
  const FovLoadResult r = LoadFieldGroupFile(path.string(), target);
  EXPECT_EQ(r.status, FovLoadResult::kGroupFull);
  EXPECT_EQ(r.loaded, 2);
  EXPECT_EQ(r.total, 3);
  EXPECT_EQ(target.GetCount(), 9);
}

// One 2048 x 2048 grey field header and no pixels: the group's room is
// asked before the file's bytes are counted.
TEST_F(FovFile, AFieldTheGroupCannotHoldEndsTheLoadAsFullEvenWhenTheFileLacksItsBytes) {
  const fs::path file = kp::test::DataDir() / "fuzz" / "fov" / "field-group-full-not-cut-short.fov";
  // Guards the stored file: one count and one header, with no pixel bytes.
  ASSERT_EQ(fs::file_size(file), 4u + 48u);
  struct Case {
    int megabytes;
    FovLoadResult::Status status;
  };
  // The field needs 4 MiB of pool.
  for (const Case& c : {Case{2, FovLoadResult::kGroupFull}, Case{5, FovLoadResult::kCutShort}}) {
    CFieldGroup target;
    ASSERT_TRUE(target.Allocate(9, c.megabytes));
    // A field already present shows that the failed load leaves earlier content in place: the
    // count must stay 1, not drop to 0.
    ASSERT_GE(target.Add(a), 0);
    const std::int64_t free = target.FreeBytes();
    const FovLoadResult r = LoadFieldGroupFile(file.string(), target);
    EXPECT_EQ(r.status, c.status) << c.megabytes;
    EXPECT_EQ(r.loaded, 0) << c.megabytes;
    EXPECT_EQ(r.total, 1) << c.megabytes;
    EXPECT_EQ(target.GetCount(), 1) << c.megabytes;
    EXPECT_EQ(target.FreeBytes(), free) << c.megabytes << ": nothing stays reserved";
  }
}

TEST_F(FovFile, AMissingFileIsReportedAndChangesNothing) {
  CFieldGroup target;
  ASSERT_TRUE(target.Allocate(9, 1));
  EXPECT_EQ(LoadFieldGroupFile(Temp("missing.fov").string(), target).status, FovLoadResult::kCannotOpen);
  EXPECT_EQ(target.GetCount(), 0);
}

TEST_F(FovFile, AFailedSaveKeepsTheOldFileAndAnEmptyGroupWritesNothing) {
  EXPECT_FALSE(SaveFieldGroupFile((Temp("no such folder") / "x.fov").string(), group));
  CFieldGroup empty;
  ASSERT_TRUE(empty.Allocate(9, 1));
  // Uses the path of the good file, so the comparison below proves that the refused save did not
  // truncate it.
  EXPECT_FALSE(SaveFieldGroupFile(path.string(), empty));
  EXPECT_EQ(ReadAll(path), bytes);
}

TEST(ExportNames, NumberFieldsFrom001AndNeverRepeat) {
  const auto three = ExportFieldPaths("/pics", "Image", "jpg", 3);
  EXPECT_EQ(three, (std::vector<std::string>{"/pics/Image-001.jpg", "/pics/Image-002.jpg", "/pics/Image-003.jpg"}));
  const auto many = ExportFieldPaths("/pics", "Image", "bmp", 1200);
  // Index 999 is number 1000: beyond three digits the number grows wider instead of being cut or
  // wrapping.
  EXPECT_EQ(many[999], "/pics/Image-1000.bmp");
  // A set drops duplicates, so equal sizes mean that all 1200 names differ.
  EXPECT_EQ(std::set<std::string>(many.begin(), many.end()).size(), many.size());
}

}  // namespace
}  // namespace kp
