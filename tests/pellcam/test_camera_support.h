#pragma once
// Shared pieces of the camera object tests: a spy on the SDK calls the
// library makes (test_camera_spy.cpp puts itself between the library and the
// simulated SDK) and a fixture that attaches simulated cameras and opens one.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pellcam/pellcam.h"
#include "platform/korcamapi/korcamapi.h"
#include "platform/korcamapi/korcamapi_sim.h"

namespace camtest {

// One SDK call of the library, as far as the tests look at it.
struct SdkCall {
  std::string fn;      // "set_property", "set_format", "stream", "fast_begin", "fast_end", "open", "close"
  int32_t id = 0;      // property id, stream mode
  float value = 0.0f;  // property value, format rate
  uint32_t flags = 0;  // property flags
  KORCAM_FRAME_FORMAT format{};
  KORCAM_SNAPSHOT snapshot{};
};

class SdkSpy {
 public:
  static SdkSpy& Get();
  void Clear();
  std::vector<SdkCall> Calls();
  void Record(const SdkCall& call);

  // Faults the spy injects.
  std::atomic<int32_t> fake_model_id{0};  // non-zero: korcam_camera_id reports it
  std::atomic<bool> no_rates{false};      // korcam_frame_rates reports none
  // More cameras than the SDK attaches: counted, and listed with serials 1000, 1001, ... after the real ones.
  std::atomic<int32_t> extra_cameras{0};
  // Called with each recorded call on the calling thread.
  std::function<void(const SdkCall&)> observer;

 private:
  std::mutex mutex_;
  std::vector<SdkCall> calls_;
};

// Property writes in the order made, as (id, value, flags).
struct PropertyWrite {
  int32_t id;
  float value;
  uint32_t flags;
  bool operator==(const PropertyWrite&) const = default;
};
std::vector<PropertyWrite> PropertyWrites(const std::vector<SdkCall>& calls);
void PrintTo(const PropertyWrite& w, std::ostream* os);

float Property(KORCAM_HANDLE camera, int32_t id, uint32_t* flags = nullptr);

// Largest over smallest channel sum of the live frame the camera makes now,
// converted as white balance converts it (1.0: grey on average).
double ChannelSpread(pellcam::CPellixVision& cam);

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Attaches the cameras (simulator list syntax); false on a parse error.
  void Attach(const std::string& list);
  // Opens attached camera `index` (1-based) under its serial number; the
  // name it gives is left in `name`.
  std::unique_ptr<pellcam::CPellixVision> Open(int index = 1);
  std::string PresetsFile(unsigned long serial) const;
  std::string DefaultFile(unsigned long serial) const;
  unsigned long SerialOf(int index);

  pellcam::CLiveLut lut;
  pellcam::CHistogram histogram;
  pellcam::CBitmapOverlay overlay;
  std::filesystem::path folder;  // the data folder, ends with '/'
  std::string name;
  std::unique_ptr<pellcam::CPellixVision> cam;  // destroyed before the lent objects
};

// Bytes of a whole file; empty when it cannot be read.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace camtest
