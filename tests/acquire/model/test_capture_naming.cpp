/*
 * Checks how a capture gets its file name and how the counter in the options moves with it. The
 * counter starts at 1000000 and is raised before use, and its distance from 1000000 is the number
 * in the name. A name already taken raises it again until a free one is found. Most cases replace
 * the disk with a set of paths, while the last test uses real files. Without numbering, the chosen
 * name is used as it is and the counter stays put.
 */
#include "acquire/model/capture_naming.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace {

using kp::CaptureOptions;
using kp::acquire::MakeCaptureFileNames;

// The folder ends in a slash because the expected names are plain joins of folder, name and
// number.
CaptureOptions Options(int increment, int count, std::string extension = "bmp") {
  CaptureOptions o;
  o.folder = "/data/pics/";
  o.name = "Image";
  o.extension = std::move(extension);
  o.increment_file_name = increment;
  o.count = count;
  return o;
}

struct NamingCase {
  const char* what;
  int increment;
  int count;
  // Full paths, compared as text, so an entry blocks a name only if folder, number and extension
  // all match.
  std::set<std::string> existing;  // files already there
  bool video;
  std::string expected;  // the name returned
  int count_after;
};

class NamingTable : public ::testing::TestWithParam<NamingCase> {};

TEST_P(NamingTable, GivesTheNameAndMovesTheCounter) {
  const NamingCase& c = GetParam();
  CaptureOptions o = Options(c.increment, c.count);
  // Stands in for the disk check, so the table needs no files and can describe any set of existing
  // names.
  const auto exists = [&](const std::string& path) { return c.existing.count(path) > 0; };
  const kp::acquire::CaptureFileNames names = MakeCaptureFileNames(o, c.video, exists);
  // Stills take the chosen extension and videos take avi. The case says which of the two names is
  // compared.
  EXPECT_EQ(c.video ? names.video : names.still, c.expected) << c.what;
  EXPECT_EQ(o.count, c.count_after) << c.what;
}

// The third capture shows the arithmetic: 1000002 is raised to 1000003, whose distance from
// 1000000 is 3, written as -000003. Six digits are a minimum width, so 2000000 gives -1000000.
// Each existing file costs one step, which is why a run of three moves the counter from 1000000 to
// 1000004.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamingTable,
    ::testing::Values(
        NamingCase{"no numbering: the chosen file", 0, 1000000, {}, false, "/data/pics/Image.bmp", 1000000},
        NamingCase{"no numbering, video", 0, 1000007, {}, true, "/data/pics/Image.avi", 1000007},
        NamingCase{"no numbering overwrites the chosen file", 0, 1000000, {"/data/pics/Image.bmp"}, false,
                   "/data/pics/Image.bmp", 1000000},
        NamingCase{"first number after a fresh choice", 1, 1000000, {}, false, "/data/pics/Image-000001.bmp", 1000001},
        NamingCase{"third capture", 1, 1000002, {}, false, "/data/pics/Image-000003.bmp", 1000003},
        NamingCase{"video gets the same number form", 1, 1000041, {}, true, "/data/pics/Image-000042.avi", 1000042},
        NamingCase{"last six-digit number", 1, 1999998, {}, false, "/data/pics/Image-999999.bmp", 1999999},
        NamingCase{"past the counter's end: a seventh digit, not -000000 again", 1, 1999999, {}, false,
                   "/data/pics/Image-1000000.bmp", 2000000},
        NamingCase{"existing file passed over", 1, 1000000, {"/data/pics/Image-000001.bmp"}, false,
                   "/data/pics/Image-000002.bmp", 1000002},
        NamingCase{"a run of existing files passed over", 1, 1000000,
                   {"/data/pics/Image-000001.bmp", "/data/pics/Image-000002.bmp", "/data/pics/Image-000003.bmp"}, false,
                   "/data/pics/Image-000004.bmp", 1000004},
        NamingCase{"an existing still does not block a video name", 1, 1000000, {"/data/pics/Image-000001.bmp"},
                   true, "/data/pics/Image-000001.avi", 1000001},
        NamingCase{"an existing video is passed over", 1, 1000000, {"/data/pics/Image-000001.avi"}, true,
                   "/data/pics/Image-000002.avi", 1000002}));

// The largest counter is written as its distance from 1000000.
TEST(CaptureNaming, LargestCounterIsUsedAgainRatherThanOverflowing) {
  // Raising INT_MAX would overflow a signed int, which is undefined in C++. The check claims that
  // every name exists, so the search must also end here instead of looking for a free name
  // forever. The number is 2147483647 - 1000000 = 2146483647.
  CaptureOptions o = Options(1, INT_MAX);
  const auto names = MakeCaptureFileNames(o, false, [](const std::string&) { return true; });
  EXPECT_EQ(names.still, "/data/pics/Image-2146483647.bmp");
  EXPECT_EQ(o.count, INT_MAX);
}

TEST(CaptureNaming, ManyCapturesAcrossTheCounterEndNeverRepeatAName) {
  // Thirty captures run from 999991 to 1000020. The tenth one brings the counter to 2000000 and
  // the name to seven digits.
  CaptureOptions o = Options(1, 1999990);
  std::set<std::string> seen;
  for (int i = 0; i < 30; ++i) {
    const std::string name = MakeCaptureFileNames(o, false, [](const std::string&) { return false; }).still;
    // The second part of the insert result is false for a name already in the set, which is how a
    // repeat is found.
    EXPECT_TRUE(seen.insert(name).second) << name;
  }
}

TEST(CaptureNaming, RealFilesOnDiskAreNeverOverwritten) {
  const std::filesystem::path folder = kp::test::TempRoot() / "naming";
  std::filesystem::create_directories(folder);
  // Each temporary stream closes its file at the end of the statement, so both files exist before
  // a name is requested.
  std::ofstream(folder / "Shot-000001.tif") << "taken";
  std::ofstream(folder / "Shot-000002.tif") << "taken";
  CaptureOptions o = Options(1, 1000000, "tif");
  o.folder = folder.string() + "/";
  o.name = "Shot";
  // Without a third argument the function looks at the disk itself. It has to pass over 1 and 2
  // and return 3.
  EXPECT_EQ(MakeCaptureFileNames(o, false).still, (folder / "Shot-000003.tif").string());
}

}  // namespace
