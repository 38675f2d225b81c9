// The wizard's result files: names, saving with failures reported, and
// reading a file into a channel page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "acquire/multispectral/model/capture_set.h"
#include "acquire/multispectral/model/result_files.h"
#include "image/planar_image.h"
#include "pellcam/camera.h"
#include "platform/system/archive.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using kp::CChannel;
using kp::CChannelList;
using kp::CMultispectralCapture;

namespace {

// Removing the folder first matters because the save cases reuse one name, and a file left from
// the previous case would show up in the directory listing they compare.
fs::path Folder(const std::string& name) {
  const fs::path p = kp::test::TempRoot() / "results" / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// The second channel is hidden so that the tests cover the [X] mark. Hiding changes the file name
// but does not keep a captured channel from being saved.
CChannelList TwoChannels() {
  CChannel dapi;
  dapi.fluorophore = dapi.display_name = "DAPI";
  CChannel fitc;
  fitc.fluorophore = fitc.display_name = "FITC";
  fitc.hide_channel = 1;
  return {dapi, fitc};
}

// Directory iteration has no specified order, so the names are sorted before comparison. The
// expected lists must follow byte order, where '.' comes before '[' and the composite therefore
// comes first.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The lambda adapts the camera library's bitmap function to the writer type. It returns nothing,
// so a caller cannot learn of a failure from it and has to look at the file itself.
const kp::BitmapWriter kCameraWriter = [](int bpp, int w, int h, uint8_t* data, const char* path) {
  pellcam::SaveKorvaneBitmap(bpp, w, h, data, path);
};

}  // namespace

// A channel name must not lead out of the folder. Slashes become underscores, while a name with a
// colon or backslash, or one that is just "..", is left out together with its dash. The folder is
// given with its trailing slash because the name is appended to it directly.
TEST(ResultFiles, ChannelFileNames) {
  const struct {
    int slot;
    bool hidden;
    std::string name, ext, expected;
  } cases[] = {
      {0, false, "DAPI", "tif", "/d/Cells[0]-DAPI.tif"},
      {1, true, "FITC", "tif", "/d/Cells[1]-[X]-FITC.tif"},
      {2, true, "FITC", "kpf", "/d/Cells[2]-[X]-FITC.kpf"},
      {0, false, "C:x", "tif", "/d/Cells[0].tif"},
      {0, false, "a\\b", "bmp", "/d/Cells[0].bmp"},
      {0, false, "../../x", "tif", "/d/Cells[0]-.._.._x.tif"},
      {0, false, "..", "tif", "/d/Cells[0].tif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(kp::ChannelImageFileName("/d/", "Cells", c.ext, c.slot, c.hidden, c.name), c.expected);
  }
}

TEST(ResultFiles, SavingWritesCompositeAndCapturedChannels) {
  CChannelList list = TwoChannels();
  CMultispectralCapture set;
  ASSERT_TRUE(set.Setup(&list, 32, 24, 1, 1, 100));
  // The flags are set by hand in place of real captures. Saving goes by them when it decides which
  // channel files to write.
  set.captured = {1, 1};
  const struct {
    // The slot in the file name depends on the type: kpf counts channels from 1, the other types
    // here from 0. Choosing 16 bits changes no names.
    std::string ext;
    bool sixteen, compositeOnly;
    std::vector<std::string> files;
  } cases[] = {
      {"tif", false, false, {"Cells.tif", "Cells[0]-DAPI.tif", "Cells[1]-[X]-FITC.tif"}},
      {"kpf", false, false, {"Cells.kpf", "Cells[1]-DAPI.kpf", "Cells[2]-[X]-FITC.kpf"}},
      {"tif", true, false, {"Cells.tif", "Cells[0]-DAPI.tif", "Cells[1]-[X]-FITC.tif"}},
      {"bmp", false, true, {"Cells.bmp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext + (c.sixteen ? " 16" : " 8"));
    const fs::path folder = Folder("save");
    // Reset for each case, since the 1 left by the previous case would otherwise satisfy the check
    // below.
    set.saved = 0;
    const auto failed = kp::SaveResultImages(set, {folder.string() + "/", "Cells", c.ext, c.sixteen, c.compositeOnly},
                                             kCameraWriter);
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(set.saved, 1);
    EXPECT_EQ(Names(folder), c.files);
  }
}

// Two failures are expected for each type: the composite and the DAPI channel. FITC has not been
// captured, so it is not attempted and does not count. The saved flag has to stay 0 so that
// unsaved images are not taken for stored ones.
TEST(ResultFiles, FilesThatCannotBeWrittenAreReportedAndNothingCountsAsSaved) {
  CChannelList list = TwoChannels();
  CMultispectralCapture set;
  ASSERT_TRUE(set.Setup(&list, 32, 24, 1, 1, 100));
  set.captured = {1, 0};
  const std::string missing = (kp::test::TempRoot() / "results" / "missing").string() + "/";
  for (const std::string ext : {"tif", "kpf"}) {
    SCOPED_TRACE(ext);
    const auto failed = kp::SaveResultImages(set, {missing, "Cells", ext, false, false}, kCameraWriter);
    EXPECT_EQ(failed.size(), 2u);
    EXPECT_EQ(set.saved, 0);
  }
  // A writer that writes nothing is noticed too.
  const fs::path folder = Folder("silent");
  // Composite only, so a single file is attempted and a single failure is expected. The writer
  // runs without complaint but leaves no file, which the saver has to detect afterwards.
  const auto failed = kp::SaveResultImages(set, {folder.string() + "/", "Cells", "bmp", false, true},
                                           [](int, int, int, uint8_t*, const char*) {});
  EXPECT_EQ(failed.size(), 1u);
  EXPECT_EQ(set.saved, 0);
  EXPECT_TRUE(Names(folder).empty());
}

TEST(ResultFiles, SavedChannelsReadBackIntoAPage) {
  CChannelList list = TwoChannels();
  CMultispectralCapture set;
  const int w = 32, h = 24;
  ASSERT_TRUE(set.Setup(&list, w, h, 1, 1, 100));
  set.captured = {1, 0};
  uint8_t* p = set.GetPlane8(0);
  // The values wrap at 256 and differ between neighbouring samples, so swapped components, shifted
  // rows or a flipped picture would not compare equal.
  for (int i = 0; i < w * h * 3; ++i) p[i] = static_cast<uint8_t>(i * 7);
  const fs::path folder = Folder("readback");
  for (const std::string ext : {"kpf", "bmp", "tif"}) {
    SCOPED_TRACE(ext);
    ASSERT_TRUE(kp::SaveResultImages(set, {folder.string() + "/", "Cells", ext, false, false}, kCameraWriter).empty());
    const std::string name = ext == "kpf" ? "Cells[1]-DAPI.kpf" : "Cells[0]-DAPI." + ext;
    // Both pages start with 1 everywhere, so a reader that reports success without filling them
    // fails the comparison.
    std::vector<uint8_t> page8(static_cast<size_t>(w * h * 3), 1);
    std::vector<uint16_t> page16(static_cast<size_t>(w * h * 3), 1);
    ASSERT_EQ(kp::ReadPageFile((folder / name).string(), w, h, page8.data(), page16.data()),
              kp::PageFileResult::Loaded);
    EXPECT_EQ(page8, std::vector<uint8_t>(p, p + w * h * 3));
    // The 16-bit page receives the 8-bit value in its high byte: sample 5 is 5 x 7 = 35, stored as
    // 35 x 256 = 8960.
    EXPECT_EQ(page16[5], static_cast<uint16_t>(p[5] << 8));
  }
}

// The reader has to decide before it touches the page. A readable picture with other dimensions or
// another component count gives WrongSize, anything it cannot decode gives Unreadable, and in both
// cases the two buffers keep their contents.
TEST(ResultFiles, WrongSizedOrDamagedFilesLeaveThePageAlone) {
  const fs::path folder = Folder("open");
  kp::CPlanarImage small;
  small.Create(16, 12, 3);
  {
    CArchive ar(folder / "small.kpf", CArchive::store);
    ASSERT_EQ(small.Serialize(ar), 1);
    ASSERT_TRUE(ar.Close());
  }
  // Width and height match the page here. The single component alone must be enough for a refusal.
  kp::CPlanarImage grey;
  grey.Create(32, 24, 1);
  {
    CArchive ar(folder / "grey.kpf", CArchive::store);
    ASSERT_EQ(grey.Serialize(ar), 1);
    ASSERT_TRUE(ar.Close());
  }
  ASSERT_EQ(small.WriteImageFile((folder / "small.bmp").string()), 1);
  // A header claiming the page's size over far too few bytes.
  {
    std::ofstream out(folder / "cut.kpf", std::ios::binary);
    // A page of 32 x 24 x 3 needs 2304 bytes and only 5 follow, so the header passes the size
    // check and the failure comes while reading the data.
    const int32_t header[3] = {32, 24, 3};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out << "short";
  }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is read.
  std::ofstream(folder / "junk.bmp") << "not a bitmap";
  // GIF is no page format: its reader decodes the whole picture even when
  // only the header is asked for, so a 35-byte file declaring 16384 x 16384
  // costs 256 MB (65535 x 65535: 4 GB) before its size can be refused.
  auto gif = [&](const char* name, uint8_t wLow, uint8_t wHigh, uint8_t hLow, uint8_t hHigh) {
    const uint8_t bytes[35] = {'G', 'I', 'F', '8', '9', 'a', wLow, wHigh, hLow, hHigh, 0, 0, 0, 0x2c, 0, 0, 0, 0,
                               0, wLow, wHigh, hLow, hHigh, 0x08, 0x09, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  };
  // This one matches the page size exactly. Its Unreadable result shows that the type is refused,
  // not the dimensions.
  gif("page-sized.gif", 32, 0, 24, 0);
  gif("huge.gif", 0, 0x40, 0, 0x40);
  const struct {
    const char* file;
    kp::PageFileResult result;
  } cases[] = {
      {"small.kpf", kp::PageFileResult::WrongSize}, {"grey.kpf", kp::PageFileResult::WrongSize},
      {"small.bmp", kp::PageFileResult::WrongSize}, {"cut.kpf", kp::PageFileResult::Unreadable},
      {"junk.bmp", kp::PageFileResult::Unreadable}, {"none.kpf", kp::PageFileResult::Unreadable},
      {"page-sized.gif", kp::PageFileResult::Unreadable}, {"huge.gif", kp::PageFileResult::Unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The fill value 9 exposes a partial write: a single changed sample makes the comparisons
    // below fail.
    std::vector<uint8_t> page8(32 * 24 * 3, 9);
    std::vector<uint16_t> page16(32 * 24 * 3, 9);
    EXPECT_EQ(kp::ReadPageFile((folder / c.file).string(), 32, 24, page8.data(), page16.data()), c.result);
    EXPECT_EQ(page8, std::vector<uint8_t>(32 * 24 * 3, 9));
    EXPECT_EQ(page16, std::vector<uint16_t>(32 * 24 * 3, 9));
  }
}
