/*
 * Checks the arithmetic that places images on a printed page, without a printer. Page sizes and
 * rectangles are in hundredths of a millimetre, while image sizes go in as micrometres. Single
 * images are either fitted to the page or printed at real size; for contact sheets,
 * ContactSheetLayout first works out the grid and ContactSheetPage then gives the cells of one
 * page.
 */
#include <gtest/gtest.h>

#include <vector>

#include "workspace/model/print_layout.h"

namespace kp {
namespace {

TEST(PrintLayout, FitToPageCentresTheLargestFittingSize) {
  // 2000 x 1000 um on a 200 x 280 mm page: 200 x 100 mm, 90 mm from the top.
  const auto r = FitToPage(20000, 28000, 2000, 1000);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (PrintRect{0, 9000, 20000, 10000}));
  // Tall image on the same page: the height decides.
  EXPECT_EQ(*FitToPage(20000, 28000, 500, 1400), (PrintRect{5000, 0, 10000, 28000}));
}

TEST(PrintLayout, FitToPageRefusesZeroSizesInsteadOfDividing) {
  EXPECT_FALSE(FitToPage(20000, 28000, 0, 1000));
  EXPECT_FALSE(FitToPage(20000, 28000, 1000, 0));
  EXPECT_FALSE(FitToPage(0, 28000, 1000, 1000));
}

TEST(PrintLayout, RealSizeFollowsMagnificationZoomAndUnit) {
  // 10X, 500 um wide, zoom 1: 5 mm = 500 hundredths.
  EXPECT_EQ(PrintedSize(10, 500, 300, 1.0), (PrintSize{500, 300}));
  // 500 um x 10 x 1.5 = 7500 um, which is 750 hundredths of a millimetre.
  EXPECT_EQ(PrintedSize(10, 500, 300, 1.5), (PrintSize{750, 450}));
  EXPECT_EQ(PrintedSize(4, 333.3, 100, 1.0), (PrintSize{133, 40}));            // 133.32 truncated
  EXPECT_EQ(RealSizeAt(1, 0, 1, {500, 300}), (PrintRect{2540, 0, 500, 300}));  // 1 inch = 25.4 mm
  // Unit 0 takes the offsets as millimetres, so 20 becomes 2000; unit 1 above takes inches.
  EXPECT_EQ(RealSizeAt(20, 30, 0, {500, 300}), (PrintRect{2000, 3000, 500, 300}));
}

TEST(PrintLayout, ContactSheetCountsColumnsRowsAndPages) {
  // Page 200 x 280 mm; cells 90 x 120 mm (+12 mm caption): 2 columns, 2 rows.
  const std::vector<PrintSize> three(3, PrintSize{9000, 12000});
  const auto one = ContactSheetLayout(three, 20000, 28000);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->columns, 2);
  EXPECT_EQ(one->rows, 2);
  EXPECT_EQ(one->pages, 1);
  const std::vector<PrintSize> five(5, PrintSize{9000, 12000});
  const auto two = ContactSheetLayout(five, 20000, 28000);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->pages, 2);
  // Pages count from 1 but image indexes from 0: four cells fill page 1, so page 2 starts with
  // index 4. A page past the end is empty, not an error.
  const auto second = ContactSheetPage(*two, five, 2);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].index, 4);
  EXPECT_EQ(second[0].image, (PrintRect{0, 0, 9000, 12000})) << "the fifth image in the top-left cell";
  EXPECT_TRUE(ContactSheetPage(*two, five, 3).empty());
}

TEST(PrintLayout, ContactSheetCellsSpreadOverThePageWithCaptionsBelow) {
  // Cells 90 x 120 mm on 200 x 280: gaps 20 mm across, 280 - 2 x 132 = 16 mm down.
  const std::vector<PrintSize> sizes = {{9000, 12000}, {5000, 6000}, {9000, 12000}};
  const auto s = ContactSheetLayout(sizes, 20000, 28000);
  ASSERT_TRUE(s);
  const auto cells = ContactSheetPage(*s, sizes, 1);
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0].image, (PrintRect{0, 0, 9000, 12000}));
  EXPECT_EQ(cells[0].caption, (PrintRect{0, 12000, 9000, 1200}));
  // The second column starts at 9000 + 2000 = 11000. The smaller image is centred in its 9000 x
  // 12000 cell by (9000 - 5000) / 2 = 2000 and (12000 - 6000) / 2 = 3000.
  EXPECT_EQ(cells[1].image, (PrintRect{11000 + 2000, 3000, 5000, 6000})) << "centred in the second column";
  // One row takes 12000 + 1200 = 13200, and the gap of 1600 follows it.
  EXPECT_EQ(cells[2].image, (PrintRect{0, 13200 + 1600, 9000, 12000}));
}

TEST(PrintLayout, ContactSheetFailsWhenNothingFits) {
  // The caption counts towards the height: 26801 + 1200 is one more than the page's 28000, while
  // 26800 just fits.
  const struct {
    const char* what;
    std::vector<PrintSize> sizes;
  } cases[] = {
      {"no images", {}},
      {"wider than the page", {{20001, 100}}},
      {"taller than the page with its caption", {{100, 26801}}},
      {"zero cell width", {{0, 100}}},
      {"zero cell height", {{100, 0}}},
  };
  for (const auto& c : cases) EXPECT_FALSE(ContactSheetLayout(c.sizes, 20000, 28000)) << c.what;
  EXPECT_TRUE(ContactSheetLayout({{20000, 26800}}, 20000, 28000)) << "exactly the page";
}

}  // namespace
}  // namespace kp
