// Resolution lists per camera model and the frame formats they send.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "capture/model/mode_table.h"
#include "capture/model/camera_fixture.h"

namespace kp::capture::test {
namespace {

// Keeps the list order, so comparing the result checks the order of the rows as well as their
// names.
std::vector<std::string> Labels(const std::vector<ModeRow>& rows) {
  std::vector<std::string> out;
  for (const ModeRow& r : rows) out.push_back(r.label);
  return out;
}

TEST(ModeTable, MasterRowsCarryFactorsFlagsAndMonoOnlyFromTheirLabels) {
  ASSERT_EQ(MasterRows().size(), 79u);
  // Looks a row up by mode number and returns a copy. An absent mode gives a default row rather
  // than an error, so a failure shows only in the checks below.
  auto find = [](int32_t mode) {
    for (const ModeRow& r : MasterRows())
      if (r.mode == mode) return r;
    return ModeRow{};
  };
  // The factor and the flag together tell the two kinds of reduction apart: a factor of 2 with
  // flag 1 is binning, a factor of 2 with flag 0 is sub-sampling.
  const ModeRow bin = find(88), sub = find(31), mono = find(34), monoLabelled = find(12);
  EXPECT_EQ(bin.width, 688);
  EXPECT_EQ(bin.height, 520);
  EXPECT_EQ(bin.factorX, 2);
  EXPECT_EQ(bin.flagY, 1);
  EXPECT_FALSE(bin.monoOnly);
  EXPECT_EQ(sub.factorY, 2);
  EXPECT_EQ(sub.flagX, 0);
  EXPECT_EQ(mono.factorX, 3);
  EXPECT_EQ(mono.flagX, 1);
  EXPECT_TRUE(mono.monoOnly);
  // Only the "(binning 3x3) Mono" rows are mono-only.
  EXPECT_FALSE(monoLabelled.monoOnly);
  // Counting over the whole list catches a row that is marked mono-only by mistake, which the
  // single lookups above would miss.
  int monoOnly = 0;
  for (const ModeRow& r : MasterRows()) monoOnly += r.monoOnly;
  EXPECT_EQ(monoOnly, 3);
}

TEST(ModeTable, Model1809ListsItsRowsInReverseMasterOrderInBothLists) {
  CModeTable table(1809, 1.0f);
  const std::vector<std::string> expected = {"1392 x 1040",
                                             "1280 x 1024",
                                             "1024 x 768",
                                             "800 x 600",
                                             "640 x 480",
                                             "688 x 520 (binning 2x2)",
                                             "336 x 256 (binning 4x4)"};
  EXPECT_EQ(Labels(table.PreviewRows()), expected);
  EXPECT_EQ(Labels(table.CaptureRows()), expected);
  // A row's position must equal its index in the list, because other code can then go from a row
  // back to its place.
  for (size_t i = 0; i < table.PreviewRows().size(); ++i) EXPECT_EQ(table.PreviewRows()[i].position, int32_t(i));
}

TEST(ModeTable, EveryListedModelGetsItsSensorAndItsRowsNewestFirst) {
  // Per group of model ids: sensor, number of rows, and the mode numbers of the first and the last
  // preview row (the model's last and first row in master-list order). Monochrome, so every row.
  struct Case {
    // Models in one group share all the expected values. The first and last mode numbers pin the
    // direction of the list, which a row count alone would not.
    std::vector<int32_t> ids;
    int32_t width, height;
    size_t rows;
    int32_t first, last;
  } cases[] = {
      {{64, 148, 150, 152, 158, 160, 161, 224, 225, 414, 417}, 1280, 1024, 6, 71, 5},
      {{68, 155, 164, 324, 411, 420}, 2080, 1536, 9, 92, 9},
      {{134}, 2208, 3000, 11, 95, 13},
      {{138, 154, 162, 165, 345, 346, 394, 410, 418, 421, 431, 650, 666}, 1392, 1040, 7, 78, 12},
      {{139, 163, 227, 395, 419}, 2048, 1536, 8, 90, 30},
      {{141, 151, 156, 397, 1271}, 1600, 1200, 7, 81, 5},
      {{145, 149}, 480, 640, 4, 30, 0},
      {{146}, 1280, 1024, 6, 71, 5},
      {{147}, 480, 640, 4, 19, 1},
      {{384, 423, 425, 464}, 1616, 1216, 8, 82, 5},
      {{390, 422}, 3000, 2208, 11, 98, 21},
      {{424, 456}, 4008, 2672, 11, 100, 30},
      {{427, 455}, 2048, 2048, 7, 91, 23},
      {{428, 453}, 2592, 1944, 10, 97, 30},
      {{448}, 2576, 1952, 10, 96, 7},
      {{461}, 1616, 1216, 4, 86, 18},
      {{941}, 1440, 1080, 7, 79, 5},
      {{1015}, 1440, 1080, 7, 79, 5},
      {{1186}, 1600, 1200, 8, 81, 5},
      {{1198}, 2448, 2048, 9, 102, 30},
      {{1555, 1811}, 1920, 1456, 9, 85, 2},
      {{1558}, 2752, 2192, 10, 101, 2},
      {{1809}, 1392, 1040, 7, 78, 39},
      {{1814}, 2752, 2192, 10, 101, 8},
  };
  for (const Case& c : cases) {
    for (int32_t id : c.ids) {
      const CModeTable table(id, 0.0f);
      EXPECT_EQ(table.SensorWidth(), c.width) << id;
      EXPECT_EQ(table.SensorHeight(), c.height) << id;
      ASSERT_EQ(table.PreviewRows().size(), c.rows) << id;
      EXPECT_EQ(table.PreviewRows().front().mode, c.first) << id;
      EXPECT_EQ(table.PreviewRows().back().mode, c.last) << id;
      // Pixel-shift cameras build their capture rows from the selected preview row, so their two
      // lists are not expected to match.
      if (!IsPixelShiftCamera(id)) {
        EXPECT_EQ(Labels(table.CaptureRows()), Labels(table.PreviewRows())) << id;
      }
    }
  }
}

// The second constructor argument is the camera's colour property, 1 for colour and 0 for
// monochrome. The same model lists 8 rows in colour and 9 in monochrome, and the extra one is the
// mono-only row.
TEST(ModeTable, MonoOnlyRowsAreOfferedOnMonochromeCamerasOnly) {
  CModeTable colour(1555, 1.0f), mono(1555, 0.0f);
  EXPECT_EQ(colour.PreviewRows().size(), 8u);
  EXPECT_EQ(mono.PreviewRows().size(), 9u);
  const auto labels = Labels(mono.PreviewRows());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "640 x 480 (binning 3x3) Mono"), labels.end());
  const auto colourLabels = Labels(colour.CaptureRows());
  EXPECT_EQ(std::find(colourLabels.begin(), colourLabels.end(), "640 x 480 (binning 3x3) Mono"), colourLabels.end());
}

TEST(ModeTable, PixelShiftCaptureRowsFollowThePreviewRow) {
  CModeTable table(160, 1.0f);
  // Preview list of model 160: 1280 x 1024, 1024 x 768, 800 x 600, 640 x 512 (sub-sampled by 2), ...
  ASSERT_EQ(Labels(table.PreviewRows())[3], "640 x 512 (subsampled by 2)");
  ASSERT_EQ(table.CaptureRows().size(), 5u);  // built from row 0 at construction
  EXPECT_EQ(Labels(table.CaptureRows()),
            (std::vector<std::string>{"1280 x 1024 Demosaic", "1280 x 1024 Jitterex", "2560 x 2048 Jitterex",
                                      "3840 x 3072 Jitterex", "5120 x 4096 Jitterex"}));
  // The first two rows share the size 1280 x 1024, so only shiftIndex tells them apart. The last
  // three are 2, 3 and 4 times that size in each direction.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(table.CaptureRows()[i].shiftIndex, i);

  // The capture list is replaced, not extended: five rows become one. Preview row 3 covers 640 x 2
  // by 512 x 2 sensor pixels, and the single row offers that area as 1280 x 1024 with factor 1.
  // Its mode is -1, a number that belongs to no row of the master list.
  ASSERT_TRUE(table.BuildShiftCaptureRows(3));
  ASSERT_EQ(table.CaptureRows().size(), 1u);
  const ModeRow& r = table.CaptureRows()[0];
  EXPECT_EQ(r.label, "1280 x 1024");
  EXPECT_EQ(r.mode, -1);
  EXPECT_EQ(r.width, 1280);
  EXPECT_EQ(r.factorX, 1);
  EXPECT_EQ(r.shiftIndex, 0);

  CModeTable ordinary(453, 1.0f);
  // A model without pixel shift refuses the call, so the result has to be checked before the
  // capture rows are relied on.
  EXPECT_FALSE(ordinary.BuildShiftCaptureRows(0));
}

TEST(ModeTable, UnknownModelOffersOneFullSensorRowCentredAtTheOrigin) {
  CModeTable table(9999, 1.0f);
  ASSERT_EQ(table.PreviewRows().size(), 1u);
  // The only row fills the 640 x 480 sensor, so centring leaves (640 - 640) / 2 = 0 on both axes.
  table.CentrePreviewRows();
  const ModeRow& r = table.PreviewRows()[0];
  EXPECT_EQ(r.label, "640 x 480");
  EXPECT_EQ(table.SensorWidth(), 640);
  EXPECT_EQ(r.xOffset, 0);
  EXPECT_EQ(r.yOffset, 0);
}

// A row states its output size, while a format states the window in sensor pixels, so the size is
// multiplied by the factor and then centred. For 336 x 256 binned 4 x 4 the window is 1344 x 1024,
// and on the 1392 x 1040 sensor its offsets are (1392 - 1344) / 2 = 24 and (1040 - 1024) / 2 = 8.
// CentrePreviewRows must run first, because RowToFormat takes the offsets from the row.
TEST(ModeTable, RowsAreCentredAndTurnedIntoSensorWindows) {
  CModeTable table(1809, 1.0f);
  table.CentrePreviewRows();
  struct Case {
    int position;
    KORCAM_FRAME_FORMAT format;
  } cases[] = {
      {0, {0, 0, 1392, 1040, 0, 1, 0, 1, 0}},
      {4, {376, 280, 640, 480, 0, 1, 0, 1, 0}},
      {5, {8, 0, 1376, 1040, 0, 2, 1, 2, 1}},   // 688 x 520 binned 2 x 2
      {6, {24, 8, 1344, 1024, 1, 4, 1, 4, 1}},  // 336 x 256 binned 4 x 4, 16-bit
  };
  for (const Case& c : cases) {
    const ModeRow& row = table.PreviewRows()[static_cast<size_t>(c.position)];
    const KORCAM_FRAME_FORMAT f = CModeTable::RowToFormat(row, c.format.pixel_format);
    EXPECT_EQ(f.x_offset, c.format.x_offset) << row.label;
    EXPECT_EQ(f.y_offset, c.format.y_offset) << row.label;
    EXPECT_EQ(f.width, c.format.width) << row.label;
    EXPECT_EQ(f.height, c.format.height) << row.label;
    EXPECT_EQ(f.pixel_format, c.format.pixel_format);
    EXPECT_EQ(f.subsample_x, c.format.subsample_x);
    EXPECT_EQ(f.flags_x, c.format.flags_x);
    EXPECT_EQ(f.subsample_y, c.format.subsample_y);
    EXPECT_EQ(f.flags_y, c.format.flags_y);
  }
}

TEST(ModeTable, WindowsLargerThanTheSensorAreCutBeforeTheyReachTheCamera) {
  CModeTable table(461, 1.0f);  // 1616 x 1216 sensor with a 1936 x 1088 row
  table.CentrePreviewRows();
  const ModeRow& wide = table.PreviewRows()[0];
  ASSERT_EQ(wide.label, "1936 x 1088");
  // (1616 - 1936) / 2 = -160, since the row is 320 pixels wider than the sensor.
  EXPECT_EQ(wide.xOffset, -160);  // the list keeps the centred offset
  KORCAM_FRAME_FORMAT f = CModeTable::RowToFormat(wide, 0);
  // FitToSensor changes the format in place and returns true when it had to cut. Only the width is
  // too large here: the offset moves from -160 to 0 and the width drops to 1616, while the height
  // of 1088 keeps its offset of (1216 - 1088) / 2 = 64.
  EXPECT_TRUE(table.FitToSensor(f));
  EXPECT_EQ(f.x_offset, 0);
  EXPECT_EQ(f.width, 1616);
  EXPECT_EQ(f.y_offset, 64);
  EXPECT_EQ(f.height, 1088);

  // The opposite case: windows that already fit must come back unchanged, with false as the
  // result.
  CModeTable fitting(453, 1.0f);
  fitting.CentrePreviewRows();
  for (const ModeRow& row : fitting.PreviewRows()) {
    KORCAM_FRAME_FORMAT inside = CModeTable::RowToFormat(row, 0);
    const KORCAM_FRAME_FORMAT before = inside;
    EXPECT_FALSE(fitting.FitToSensor(inside)) << row.label;
    EXPECT_EQ(inside.x_offset, before.x_offset);
    EXPECT_EQ(inside.width, before.width);
  }
}

TEST(ModeTable, FindsRowsByOutputSizeFactorsAndFlags) {
  CModeTable table(1809, 1.0f);
  // The 123 and 45 are window offsets, which take no part in the search; the row is found by size,
  // factors and flags alone.
  FormatSetting binned{688, 520, 123, 45, 2, 2, 1, 1};
  EXPECT_EQ(table.FindPreviewRow(binned), 5);
  binned.flagX = 0;  // sub-sampled, not binned: no such row
  EXPECT_EQ(table.FindPreviewRow(binned), -1);
  EXPECT_EQ(table.FindCaptureRow(FormatSetting{640, 480, 0, 0, 1, 1, 0, 0}, 3), 4);  // index -1 rows match any

  CModeTable shift(160, 1.0f);
  const FormatSetting full{1280, 1024, 0, 0, 1, 1, 0, 0};
  // On a pixel-shift camera the five capture rows all match the 1280 x 1024 setting, and the shift
  // index picks one of them. The indexes run from 0 to 4, so 7 finds nothing.
  EXPECT_EQ(shift.FindCaptureRow(full, 2), 2);
  EXPECT_EQ(shift.FindCaptureRow(full, 7), -1);
}

// Every row of the simulated models gives a format the camera accepts and delivers at the row's
// output size.
class ModeTableOnCameras : public CameraTest {};

TEST_F(ModeTableOnCameras, EveryRowIsAFormatTheCameraDeliversAtTheRowSize) {
  const char* models[] = {"colour5m", "mono1m", "tap3m", "tap1m", "fast2m", "colour2m", "mono11m"};
  for (const char* model : models) {
    Attach(model);
    KORCAM_HANDLE camera = korcam_open(1);
    ASSERT_NE(camera, nullptr) << model;
    int32_t id = 0;
    float colour = 0;
    uint32_t flags = 0;
    korcam_camera_id(camera, &id);
    // The table is built from the id and the colour property that the camera reports, so the rows
    // tested are those this very model would be offered.
    korcam_get_property(camera, KORCAM_PROP_COLOUR, &colour, &flags);
    CModeTable table(id, colour);
    // Without centring, the offsets compared with the camera's below would not be those of a
    // centred window.
    table.CentrePreviewRows();
    ASSERT_FALSE(table.PreviewRows().empty()) << model;
    for (const ModeRow& row : table.PreviewRows()) {
      KORCAM_FRAME_FORMAT f = CModeTable::RowToFormat(row, 0);
      // Rows wider than the sensor (1936 x 1456 on the 1920 x 1456 sensor of model 1555) are cut.
      const bool cut = table.FitToSensor(f);
      // A cut is expected exactly when the window in sensor pixels exceeds the sensor in either
      // direction. A width of 1936 with factor 1 on a 1920 sensor is cut; a row that just fills
      // the sensor is not.
      EXPECT_EQ(cut, row.width * row.factorX > table.SensorWidth() || row.height * row.factorY > table.SensorHeight());
      ASSERT_TRUE(korcam_set_format(camera, &f, 1000.0f)) << model << " " << row.label;
      KORCAM_FRAME_FORMAT got{};
      float rate = 0;
      // The format is read back because the camera, not the request, decides what is delivered.
      ASSERT_TRUE(korcam_get_format(camera, &got, &rate));
      EXPECT_EQ(got.width / got.subsample_x, f.width / f.subsample_x) << model << " " << row.label;
      EXPECT_EQ(got.height / got.subsample_y, f.height / f.subsample_y) << model << " " << row.label;
      // A cut window has another size and offset than its row, so these two checks hold only for
      // rows that fitted.
      if (!cut) {
        EXPECT_EQ(got.width / got.subsample_x, row.width) << model << " " << row.label;
        EXPECT_EQ(got.x_offset, row.xOffset) << model << " " << row.label;
      }
      EXPECT_EQ(got.flags_y, row.flagY) << model << " " << row.label;
    }
    // The camera is closed before the next model is attached in its place.
    korcam_close(camera);
  }
}

}  // namespace
}  // namespace kp::capture::test
