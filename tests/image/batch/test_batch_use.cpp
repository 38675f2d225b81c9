// A program that uses only the image model (open a picture, process it,
// save it, as a batch conversion does) runs without the camera library:
// neither it nor the FFmpeg libraries it records with are loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "image/image_files.h"
#include "image/image_history.h"
#include "image/planar_image.h"
#include "tests/support/test_env.h"

namespace kp {
namespace {

std::string LoadedObjects() {
  std::ifstream maps("/proc/self/maps");
  return std::string((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
}

TEST(BatchUse, OpensProcessesAndSavesPicturesWithoutLoadingTheCameraLibrary) {
  const std::filesystem::path folder = test::TempRoot() / "batch";
  std::filesystem::create_directories(folder);
  CPlanarImage picture;
  picture.Create(96, 64, 3);
  for (std::size_t i = 0; i < picture.GetPlaneSize() * 3; ++i) picture.GetData()[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_EQ(picture.WriteImageFile((folder / "in.tif").string()), 1);

  std::string title, documentPath;
  const std::unique_ptr<CImageHistory> history = OpenImageFile(title, 6, (folder / "in.tif").string(), documentPath);
  ASSERT_NE(history, nullptr);
  history->Unsharp(0.5f, 1.0f, 0.0f, 3);
  history->Negative();
  ASSERT_EQ(history->GetCurrent()->WriteImageFile((folder / "out.jpg").string()), 1);

  const std::string loaded = LoadedObjects();
  EXPECT_NE(loaded.find("libfreeimage"), std::string::npos);  // the check sees the libraries it uses
  EXPECT_EQ(loaded.find("libpellcam"), std::string::npos);
  EXPECT_EQ(loaded.find("libavcodec"), std::string::npos);
  EXPECT_EQ(loaded.find("libavformat"), std::string::npos);
}

}  // namespace
}  // namespace kp
