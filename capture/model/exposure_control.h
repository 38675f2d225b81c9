#pragma once
// Exposure and frame-rate control of the open camera. At construction it measures, for every frame
// rate the SDK lists, the longest exposure the camera accepts at that rate; rate i then admits
// exposures from rateMinimum[i] to rateMaximum[i]. SetExposure keeps the current rate when the
// exposure fits it and otherwise moves the stream to the fastest usable rate that admits the
// exposure, stopping and restarting the stream around the change.
//
// User-interface thread only. Stream stops made here do not pause the frame engines: callers that
// change formats pause them first.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/korcamapi/korcamapi.h"

namespace kp::capture {

class CExposureControl {
 public:
  // bringOwnerToTop runs after a frame-rate change made by SetExposure (may be empty). The camera
  // is borrowed.
  CExposureControl(KORCAM_HANDLE camera, std::function<void()> bringOwnerToTop = {});

  // Resets and measures; the still-range read's result when the rate table was built, else 0.
  int32_t Init(KORCAM_HANDLE camera);

  // 0 failure (also an exposure 0.1 ms or more above the maximum video exposure), 1 set at the
  // current rate, 2 set and the frame rate changed. flags go to korcam_set_property unchanged.
  int32_t SetExposure(float ms, uint32_t flags);
  // Property 20 in ms; -1.0 on failure (logged to standard error).
  float GetExposure();
  // The rate korcam_get_format reports; -1.0 on failure.
  float GetFrameRate();
  // 0 when frozen or on failure, else 1.
  int32_t SetFrameRate(float rate);
  bool ChangeFrameRate(float rate) { return SetFrameRate(rate) != 0; }
  // 0 when frozen, the index is not a rate of the list, or the current exposure exceeds that rate's
  // maximum; else 1.
  int32_t SelectRate(int32_t index);
  // Time-out of a still of this exposure in ms.
  float CaptureTimeout(float exposureMs) const;
  int32_t ReadStillRange();
  bool IsSlowReadout() const;

  bool BuildRateTable();
  bool ListRates();
  void EnableAllRates();
  void SuspendStream();
  void ResumeStream();

  int32_t SetFrozen(int32_t frozen) {
    m_frozen = frozen;
    return 1;
  }
  int32_t IsFrozen() const { return m_frozen; }
  void SetFastMode(int32_t fast) { fastMode = fast; }
  void SetRateIndex(int32_t index) { currentRateIndex = index; }
  int32_t GetRateIndex() const { return currentRateIndex; }
  int32_t GetRateCount() const { return m_rateCount; }
  // 0 unless count equals the rate count; then copies the usable flags and returns 1.
  int32_t SetRateEnabled(const int32_t* flags, int32_t count);
  // Copies the first count usable flags when count does not exceed the rate count; 1.
  int32_t GetRateEnabled(int32_t* flags, int32_t count) const;
  int32_t FreeTables();
  int32_t Release() { return FreeTables(); }

  // The rate SetExposure moves to for exposure x: the last usable rate in list order whose maximum
  // admits x; when none does, the slowest rate. -1 for an empty list.
  static int32_t ChooseRateIndex(float x, const std::vector<float>& rates, const std::vector<float>& maxima,
                                 const std::vector<int32_t>& usable);

  const std::vector<float>& Rates() const { return m_rates; }
  const std::vector<float>& RateMaximum() const { return m_rateMaximum; }
  const std::vector<float>& RateMinimum() const { return m_rateMinimum; }

  // Read by the exposure controls and still capture.
  int32_t fastMode = 0;
  float minimumExposure = 0.0f;
  float stillMinimum = 0.0f;
  float maximumVideoExposure = 0.0f;
  float stillMaximum = 0.0f;
  float exposureStep = 0.08f;
  int32_t currentRateIndex = 0;

 private:
  int32_t ModelId() const;
  // True when the rate tables hold one entry per listed rate.
  bool HasTable() const;
  void ComputeRateMinimum();

  KORCAM_HANDLE m_camera = nullptr;
  int32_t m_rateCount = 0;
  std::vector<float> m_rates;
  std::vector<float> m_rateMaximum;
  std::vector<float> m_rateMinimum;
  std::vector<int32_t> m_usable;
  int32_t m_frozen = 0;
  int32_t m_streamState = 0;
  KORCAM_WINDOW m_streamWindow = nullptr;
  std::function<void()> m_bringOwnerToTop;
};

}  // namespace kp::capture
