// The rules between the settings model, the current settings and the camera's properties.
#include <gtest/gtest.h>

#include "capture/model/settings_application.h"

namespace kp::capture::test {
namespace {

// Checks how settings travel between three places: the settings model, the record of current
// settings, and the values handed to the camera. ApplyModelToCurrent carries the model into the
// record and may correct the model on the way; FillModelFromCurrent carries the record back. Small
// functions then turn single settings into property values, with rules that depend on the camera
// model. The round-trip tests run both directions in turn, so a field forgotten in one of them
// shows up as a lost value.
TEST(SettingsApplication, GainRuleByModel) {
  struct Case {
    int32_t model;
    bool defaults;
    float gain, property;
  };
  const Case cases[] = {
      {64, false, 1.0f, 1.4f},  {941, false, 2.0f, 2.4f}, {161, true, 1.0f, 1.4f}, {420, true, 1.5f, 1.5f},
      {420, false, 1.5f, 3.0f}, {453, false, 1.0f, 2.0f}, {453, true, 1.0f, 2.0f},
  };
  for (const Case& c : cases) {
    // Three outcomes appear in the table: 64, 941 and 161 add 0.4, 453 doubles the gain, and 420
    // doubles it only when the defaults flag is off. So 420 with gain 1.5 gives 3.0, or 1.5 with
    // the flag set.
    EXPECT_FLOAT_EQ(GainPropertyValue(c.model, c.gain, c.defaults), c.property) << c.model << " " << c.defaults;
  }
}

TEST(SettingsApplication, FlipAndQualityValues) {
  EXPECT_EQ(FlipPropertyValue(1, 0), 1.0f);
  EXPECT_EQ(FlipPropertyValue(0, 1), 2.0f);
  // The two flips combine as bits, 1 for the first argument and 2 for the second, so both together
  // give 3.
  EXPECT_EQ(FlipPropertyValue(1, 1), 3.0f);
  EXPECT_EQ(FlipPropertyValue(0, 0), 0.0f);
  // 1015 and 1271 get 8 whatever quality is passed in, while 453 gets the passed value.
  EXPECT_EQ(PreviewQualityValue(1015, 1.0f), 8.0f);
  EXPECT_EQ(PreviewQualityValue(1271, 0.0f), 8.0f);
  EXPECT_EQ(PreviewQualityValue(453, 1.0f), 1.0f);
}

TEST(SettingsApplication, NegativeStoredOffsetIsAppliedAsZeroAndStaysZero) {
  CCameraSettings m;
  m.previewX = -8;
  m.previewY = 6;
  m.previewWidth = 320;
  m.previewHeight = 240;
  m.previewSubX = 2;
  m.previewSubY = 2;
  CurrentSettingsRecord s;
  ApplyModelToCurrent(m, s);
  EXPECT_EQ(s.previewFormat.xOffset, 0);
  // The correction is written back into the model as well, so model and record agree after the
  // call and the negative offset does not return with the next save.
  EXPECT_EQ(m.previewX, 0);
  const KORCAM_FRAME_FORMAT f = PreviewFrameFormat(s);
  EXPECT_EQ(f.x_offset, 0);
  EXPECT_EQ(f.y_offset, 6);
  // The stored size is the size after subsampling, so the frame format multiplies it: 320 x 2 =
  // 640 and 240 x 2 = 480. The offset is not scaled and stays 6.
  EXPECT_EQ(f.width, 640);
  EXPECT_EQ(f.height, 480);
  EXPECT_EQ(f.subsample_x, 2);
}

TEST(SettingsApplication, CurrentSettingsSurviveTheModel) {
  CurrentSettingsRecord s;
  s.cameraModelId = 384;
  s.exposure = 12.5f;
  s.gain = 3.25f;
  s.red = 1.1f;
  s.blue = 1.9f;
  s.previewFormat = FormatSetting{800, 600, 16, 8, 2, 2, 1, 0};
  s.captureFormat = FormatSetting{1616, 1216, 0, 0, 1, 1, 0, 0};
  s.colourFormat = 1.0f;
  s.verticalFlip = 1;
  s.coolingOn = 1;
  s.averagingOn = 1;
  s.averagingCount = 7;
  s.previewZoom = 0.5f;
  s.alternateExposure = 250.0f;
  s.mainX = 40;
  s.mainY = 50;
  s.histogramOn = 1;
  s.previewX = 300;
  s.previewWidth = 700;
  s.frameRateDisplay = 1;
  CCameraSettings m;
  FillModelFromCurrent(s, m);
  // The record holds the colour format as a float and the model as an integer.
  EXPECT_EQ(m.colourFormat, 1);
  EXPECT_EQ(m.mainPosition, (SettingsPoint{40, 50}));
  // A fresh record, so what is checked below has to come through the model and not from s.
  CurrentSettingsRecord back;
  ApplyModelToCurrent(m, back);
  EXPECT_EQ(back.cameraModelId, 384);
  EXPECT_FLOAT_EQ(back.exposure, 12.5f);
  EXPECT_FLOAT_EQ(back.gain, 3.25f);
  EXPECT_FLOAT_EQ(back.blue, 1.9f);
  EXPECT_EQ(back.previewFormat.width, 800);
  EXPECT_EQ(back.previewFormat.xOffset, 16);
  EXPECT_EQ(back.previewFormat.flagX, 1);
  EXPECT_EQ(back.captureFormat.width, 1616);
  EXPECT_EQ(back.verticalFlip, 1);
  EXPECT_EQ(back.coolingOn, 1);
  EXPECT_EQ(back.averagingCount, 7u);
  EXPECT_FLOAT_EQ(back.previewZoom, 0.5f);
  EXPECT_FLOAT_EQ(back.alternateExposure, 250.0f);
  EXPECT_EQ(back.histogramOn, 1);
  EXPECT_EQ(back.previewX, 300);
  EXPECT_EQ(back.previewWidth, 700);
  EXPECT_EQ(back.frameRateDisplay, 1);
}

// The fields whose owners are windows (movie, conversion, still saver path, snapshot viewer, layout)
// have a current value each, so that they live while their window does not exist.
TEST(SettingsApplication, WindowFieldsHaveCurrentValuesBothWays) {
  CCameraSettings m;
  m.previewSubX = m.previewSubY = m.captureSubX = m.captureSubY = 1;  // 0 is applied as 1
  m.movieFileType = 3;
  m.moviePath = "/v/run.avi";
  m.movieDuration = -1;
  m.recordWhilePreviewing = 0;
  m.movieIndexOn = 1;
  m.movieIndexStart = 4;
  m.movieIndexInterval = 3;
  m.converterSource = "/v/in.kvi";
  m.converterDestination = "/v/out.avi";
  m.converterType = 2;
  m.lastStillPath = "/s/plate.tif";
  m.snapshotZoom = 0.5f;
  m.snapshotPosition = {12, 34};
  m.compactLayout = 1;
  CurrentSettingsRecord s;
  ApplyModelToCurrent(m, s);
  // Some fields have different names on the two sides: movieFileType becomes movieKind,
  // lastStillPath becomes stillPath, and snapshotPosition is split into viewerX and viewerY.
  EXPECT_EQ(s.movieKind, 3);
  EXPECT_EQ(s.moviePath, "/v/run.avi");
  EXPECT_EQ(s.movieIndexStart, 4);
  EXPECT_EQ(s.movieIndexInterval, 3);
  EXPECT_EQ(s.converterDestination, "/v/out.avi");
  EXPECT_EQ(s.stillPath, "/s/plate.tif");
  EXPECT_EQ(s.viewerX, 12);
  EXPECT_EQ(s.viewerY, 34);
  EXPECT_EQ(s.compactLayout, 1);
  // Back into a model that lost them: every field is as it was.
  CCameraSettings back = m;
  // back starts as a copy of m and only the window fields are reset, so a difference at the end
  // points to one of these. A new window field needs a value above and a reset here, or the
  // comparison cannot notice that it is not carried.
  const CCameraSettings fresh;
  back.movieFileType = fresh.movieFileType;
  back.moviePath = fresh.moviePath;
  back.movieDuration = fresh.movieDuration;
  back.recordWhilePreviewing = fresh.recordWhilePreviewing;
  back.movieIndexOn = fresh.movieIndexOn;
  back.movieIndexStart = fresh.movieIndexStart;
  back.movieIndexInterval = fresh.movieIndexInterval;
  back.converterSource = fresh.converterSource;
  back.converterDestination = fresh.converterDestination;
  back.converterType = fresh.converterType;
  back.lastStillPath = fresh.lastStillPath;
  back.snapshotZoom = fresh.snapshotZoom;
  back.snapshotPosition = fresh.snapshotPosition;
  back.compactLayout = fresh.compactLayout;
  FillModelFromCurrent(s, back);
  EXPECT_TRUE(back == m);
  // The serialized form is compared too, in addition to the equality operator.
  EXPECT_EQ(back.ToBytes(), m.ToBytes());
}

}  // namespace
}  // namespace kp::capture::test
