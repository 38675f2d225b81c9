/*
 * Checks how a logo bitmap is turned into six ready-scaled copies and handed to the live overlay.
 * PrepareOverlay reads a file and either returns the copies or reports an error, and
 * InstallOverlay then moves the result into the overlay object or empties it. The fixture writes
 * bitmaps whose colours tell rows, columns and channels apart, so a flipped or swapped picture is
 * noticed.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <fstream>

#include "pellcam/bitmap_overlay.h"
#include "workspace/model/overlay_loader.h"

namespace kp {
namespace {

TEST(OverlayLoader, SlotSizesOfATwoHundredByHundredFiftyBitmap) {
  // The slots are 1/4, 1/2, 1, 2, 3 and 4 times the bitmap. The quarter width 200 / 4 = 50 is
  // expected as 52, a multiple of four, while the quarter height 37.5 is cut to 37.
  const OverlaySlotSizes s = OverlaySlots(200, 150);
  EXPECT_EQ(s.width, (std::array<int, 6>{52, 100, 200, 400, 600, 800}));
  EXPECT_EQ(s.height, (std::array<int, 6>{37, 75, 150, 300, 450, 600}));
}

class OverlayFile : public ::testing::Test {
 protected:
  // Left half red, right half blue, the top ten rows green.
  std::string Bitmap(int w, int h) {
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.setPixelColor(x, y, y < 10 ? Qt::green : x < w / 2 ? Qt::red : Qt::blue);
    // The size is part of the name, so several bitmaps in one test do not overwrite each other.
    const QString path = dir.filePath(QStringLiteral("o%1x%2.bmp").arg(w).arg(h));
    EXPECT_TRUE(img.save(path, "BMP"));
    return path.toStdString();
  }
  QTemporaryDir dir;
};

TEST_F(OverlayFile, PreparesEverySlotTopRowFirstInBlueGreenRed) {
  OverlayLoadError error;
  auto prepared = PrepareOverlay(Bitmap(200, 150), &error);
  ASSERT_TRUE(prepared);
  EXPECT_EQ(error, OverlayLoadError::kNone);
  // Slot 2 is the copy at original size, so source coordinates can be used unchanged.
  const std::uint8_t* unit = prepared->pixels[2].get();
  auto px = [&](int x, int y) {
    // Rows follow each other without padding: 200 pixels of 3 bytes each.
    const std::uint8_t* p = unit + (static_cast<size_t>(y) * 200 + x) * 3;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(px(5, 2), (std::array<int, 3>{0, 255, 0})) << "green band at the top";
  EXPECT_EQ(px(5, 100), (std::array<int, 3>{0, 0, 255})) << "red: blue, green, red order";
  EXPECT_EQ(px(190, 100), (std::array<int, 3>{255, 0, 0}));
  // The 16-bit copy holds the 8-bit value in its high byte: red 255 becomes 0xFF00.
  EXPECT_EQ(prepared->pixels16[(100 * 200 + 5) * 3 + 2], 0xFF00);
  // The 4x slot keeps the picture: its right half is blue.
  const std::uint8_t* big = prepared->pixels[5].get() + (static_cast<size_t>(400) * 800 + 700) * 3;
  // Pixel (700, 400) of the 800-wide copy comes from (175, 100) in the source.
  EXPECT_EQ(big[0], 255);

  pellcam::CBitmapOverlay overlay;
  InstallOverlay(overlay, std::move(prepared));
  EXPECT_EQ(overlay.loaded, 1);
  EXPECT_EQ(overlay.width[0], 52);
  // A negative height marks a top-down bitmap, which matches the row order checked above.
  EXPECT_EQ(overlay.header[3].biHeight, -300);
  EXPECT_EQ(overlay.pixels[2][(100 * 200 + 5) * 3 + 2], 255);
  // Installing nothing is the way to remove an overlay: the flag and the pixel pointers are
  // cleared.
  InstallOverlay(overlay, std::nullopt);
  EXPECT_EQ(overlay.loaded, 0);
  EXPECT_EQ(overlay.pixels[2], nullptr);
}

TEST_F(OverlayFile, RefusesWhatItCannotUse) {
  const std::string junk = dir.filePath(QStringLiteral("junk.bmp")).toStdString();
  std::ofstream(junk) << "not a bitmap";
  const struct {
    std::string path;
    OverlayLoadError error;
  } cases[] = {
      {junk, OverlayLoadError::kUnreadable},
      {dir.filePath(QStringLiteral("missing.bmp")).toStdString(), OverlayLoadError::kUnreadable},
      {"", OverlayLoadError::kUnreadable},
      {Bitmap(31, 40), OverlayLoadError::kTooSmall},
      {Bitmap(40, 31), OverlayLoadError::kTooSmall},
  };
  for (const auto& c : cases) {
    // Reset for each case, so a code left by the previous one cannot pass.
    OverlayLoadError error = OverlayLoadError::kNone;
    EXPECT_FALSE(PrepareOverlay(c.path, &error)) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
  // 32 is the smallest accepted side, and the error pointer may be left out.
  EXPECT_TRUE(PrepareOverlay(Bitmap(32, 32)));
  // Large bitmaps are taken: only a side under 32 is refused.
  const auto large = PrepareOverlay(Bitmap(1025, 40));
  ASSERT_TRUE(large);
  EXPECT_EQ(large->sizes.width[5], 4100);
  EXPECT_EQ(large->sizes.height[5], 160);
}

}  // namespace
}  // namespace kp
