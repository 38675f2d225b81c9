// The capture console's camera settings files (".ptw") of every version: a
// file that loads saves as version-12 bytes that load into equal settings
// and save the same again; paths kept are fit to write to; the loaded values
// go into the console's current settings and camera property values as they
// do at start-up.
#include "fuzz/fuzz_support.h"
#include "capture/model/camera_settings.h"
#include "capture/model/settings_application.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The id of the model the file names, so the other-camera substitutions do not hide its values.
  std::int32_t storedId = 0;
  if (size >= 8) std::memcpy(&storedId, data + 4, 4);
  for (float colour : {0.0f, 1.0f}) {
    kp::capture::CCameraSettings s;
    if (!s.LoadBytes(bytes, "input.ptw", 0, storedId, colour)) {
      FUZZ_CHECK(s == kp::capture::CCameraSettings());
      continue;
    }
    for (const std::string* p : {&s.moviePath, &s.autoSavePrefix, &s.converterDestination, &s.lastStillPath,
                                 &s.lastSettingsPath, &s.overlayPath, &s.alphaPath, &s.converterSource})
      FUZZ_CHECK(kp::capture::CCameraSettings::IsSafeWritePath(*p));
    kp::capture::CCameraSettings applied = s;
    kp::capture::CurrentSettingsRecord current;
    kp::capture::ApplyModelToCurrent(applied, current);
    const KORCAM_FRAME_FORMAT format = kp::capture::PreviewFrameFormat(current);
    FUZZ_CHECK(format.width >= 0 && format.height >= 0);
    const float flip = kp::capture::FlipPropertyValue(current.horizontalMirror, current.verticalFlip);
    FUZZ_CHECK(flip >= 0.0f && flip <= 3.0f);
    kp::capture::GainPropertyValue(current.cameraModelId, current.gain, false);
    kp::capture::CCameraSettings filled;
    kp::capture::FillModelFromCurrent(current, filled);
    const std::string first = s.ToBytes();
    kp::capture::CCameraSettings again;
    FUZZ_CHECK(again.LoadBytes(first, "again.ptw", 1, s.cameraId, colour) == 1);
    const std::string second = again.ToBytes();
    kp::capture::CCameraSettings third;
    FUZZ_CHECK(third.LoadBytes(second, "third.ptw", 1, s.cameraId, colour) == 1);
    FUZZ_CHECK(third.ToBytes() == second);
  }
  return 0;
}
