/*
 * Sets exposure and frame rate together, since each rate admits only exposures up to its own
 * maximum. Init steps the camera through its rates to fill parallel tables of rate, longest and
 * shortest exposure and usability; currentRateIndex points into them. SetExposure writes the value
 * directly while the current rate admits it, and otherwise stops the stream, moves to another rate
 * and starts it again. The stop records the stream's state and window in members that ResumeStream
 * reads, so the two calls belong in that order.
 */
#include "capture/model/exposure_control.h"

#include <algorithm>
#include <cstdio>

namespace kp::capture {

CExposureControl::CExposureControl(KORCAM_HANDLE camera, std::function<void()> bringOwnerToTop)
    : m_bringOwnerToTop(std::move(bringOwnerToTop)) {
  Init(camera);
  fastMode = 0;
}

// Gives -1 when the camera doesn't answer; its low byte is 255, which IsSlowReadout treats as not
// slow.
int32_t CExposureControl::ModelId() const {
  int32_t id = 0;
  return korcam_camera_id(m_camera, &id) ? id : -1;
}

// All four tables must match the rate count before anything indexes into them.
bool CExposureControl::HasTable() const {
  const size_t n = static_cast<size_t>(std::max(m_rateCount, 0));
  return n > 0 && m_rates.size() == n && m_rateMaximum.size() == n && m_rateMinimum.size() == n && m_usable.size() == n;
}

// The order matters: the tables are emptied first so the rates are counted afresh, the readout
// speed is set before the rates are measured, and the still range comes last because it uses the
// video maximum. Returns 0 when no table could be built.
int32_t CExposureControl::Init(KORCAM_HANDLE camera) {
  minimumExposure = stillMinimum = maximumVideoExposure = stillMaximum = 0.0f;
  exposureStep = 0.08f;
  m_camera = camera;
  m_frozen = 0;
  m_streamState = 0;
  currentRateIndex = 0;
  m_rateCount = 0;
  FreeTables();

  float lo = 0, hi = 0, def = 0;
  uint32_t flags = 0;
  if (korcam_property_range(m_camera, KORCAM_PROP_READOUT_SPEED, &lo, &hi, &def, &flags)) {
    const int32_t id = ModelId();
    if (id != 431 && id != 1809) korcam_set_property(m_camera, KORCAM_PROP_READOUT_SPEED, hi, flags);
  }
  EnableAllRates();
  ListRates();
  const bool built = BuildRateTable();
  // Starts at the last rate. Without rates the index is -1, which SelectRate refuses.
  SelectRate(m_rateCount - 1);
  return built ? ReadStillRange() : 0;
}

void CExposureControl::EnableAllRates() {
  if (m_usable.empty()) {
    m_rateCount = std::max(korcam_frame_rates(m_camera, 0, nullptr), 0);
    m_usable.assign(static_cast<size_t>(m_rateCount), 1);
  }
  std::fill(m_usable.begin(), m_usable.end(), 1);
}

bool CExposureControl::ListRates() {
  const int32_t n = korcam_frame_rates(m_camera, 0, nullptr);
  if (n <= 0) {
    // No rates: no tables, so nothing indexes into them.
    m_rateCount = 0;
    FreeTables();
    return false;
  }
  if (n != m_rateCount || m_rates.size() != static_cast<size_t>(n)) {
    m_rateCount = n;
    m_rates.assign(static_cast<size_t>(n), 0.0f);
    m_rateMaximum.assign(static_cast<size_t>(n), 0.0f);
    m_rateMinimum.assign(static_cast<size_t>(n), 0.0f);
    // Resizing keeps the flags already set; only added rates start as usable.
    m_usable.resize(static_cast<size_t>(n), 1);
  }
  return korcam_frame_rates(m_camera, n, m_rates.data()) > 0;
}

// A rate's shortest exposure is the next usable rate's longest, so shorter values move on to that
// rate. With rates 10 and 20 and maxima 100 and 50 ms, the minima are 50 and 0.
void CExposureControl::ComputeRateMinimum() {
  for (int32_t i = 0; i < m_rateCount; ++i) {
    const size_t k = static_cast<size_t>(i);
    const float next = (i + 1 < m_rateCount && m_usable[k + 1] == 1) ? m_rateMaximum[k + 1] : 0.0f;
    m_rateMinimum[k] = m_rates[k] > 0 ? std::min(next, 1000.0f / m_rates[k]) : next;
  }
}

// Learns each rate's longest exposure by setting that rate and asking for the exposure range, then
// puts the remembered rate back. The maximum at rate 0 becomes the limit for video exposures.
bool CExposureControl::BuildRateTable() {
  const int32_t remembered = currentRateIndex;
  if (!ListRates() || !HasTable()) return false;
  KORCAM_FRAME_FORMAT format{};
  float rate = 0;
  if (!korcam_get_format(m_camera, &format, &rate)) return false;
  for (int32_t i = 0; i < m_rateCount; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (!korcam_set_format(m_camera, &format, m_rates[k])) return false;
    float lo = 0, hi = 0, def = 0;
    uint32_t flags = 0;
    if (korcam_property_range(m_camera, KORCAM_PROP_EXPOSURE, &lo, &hi, &def, &flags)) {
      m_rateMaximum[k] = hi;
      if (i == 0) maximumVideoExposure = hi;
    }
  }
  ComputeRateMinimum();
  const int32_t back = std::clamp(remembered, 0, m_rateCount - 1);
  return korcam_set_format(m_camera, &format, m_rates[static_cast<size_t>(back)]) != 0;
}

// Returns 0 when refused or failed, 1 when set at the current rate, and 2 when the rate was
// changed and the stream restarted.
int32_t CExposureControl::SetExposure(float x, uint32_t flags) {
  if (x > maximumVideoExposure) {
    // Allows for rounding: with a maximum of 100 ms, 100.05 becomes 100, while 100.2 is refused.
    if (x - maximumVideoExposure < 0.1f)
      x = maximumVideoExposure;
    else
      return 0;
  }
  if (x < minimumExposure) x = minimumExposure;

  const bool fits = HasTable() && currentRateIndex >= 0 && currentRateIndex < m_rateCount &&
                    m_rateMinimum[static_cast<size_t>(currentRateIndex)] <= x &&
                    x <= m_rateMaximum[static_cast<size_t>(currentRateIndex)];
  if (fits || !HasTable()) {
    // Without a rate table there is no other rate to move to: set it at the current one.
    if (!korcam_set_property(m_camera, KORCAM_PROP_EXPOSURE, x, flags)) return 0;
    float back = 0;
    uint32_t backFlags = 0;
    if (!korcam_get_property(m_camera, KORCAM_PROP_EXPOSURE, &back, &backFlags)) return 0;
    KORCAM_FRAME_FORMAT format{};
    float rate = 0;
    korcam_get_format(m_camera, &format, &rate);
    return 1;
  }

  SuspendStream();
  KORCAM_FRAME_FORMAT format{};
  float rate = 0;
  if (!korcam_get_format(m_camera, &format, &rate)) return 0;
  if (!korcam_set_property(m_camera, KORCAM_PROP_EXPOSURE, x, flags)) return 0;
  // The rates are read again once the new exposure is in place; the table's value serves only when
  // the new list is too short for the chosen index.
  std::vector<float> fresh(static_cast<size_t>(m_rateCount), 0.0f);
  const int32_t got = korcam_frame_rates(m_camera, m_rateCount, fresh.data());
  if (got <= 0) return 0;

  const int32_t chosen = ChooseRateIndex(x, m_rates, m_rateMaximum, m_usable);
  currentRateIndex = chosen;
  rate = chosen < got ? fresh[static_cast<size_t>(chosen)] : m_rates[static_cast<size_t>(chosen)];

  // While frozen the format isn't touched and only the exposure is written. Model 1271 runs at a
  // fixed rate instead of the table's.
  if (!m_frozen) {
    if (ModelId() == 1271) rate = fastMode ? 15.0f : 10.0f;
    if (!korcam_set_format(m_camera, &format, rate)) return 0;
  }
  // Written again after the format change, so x is the last value the camera receives.
  if (!korcam_set_property(m_camera, KORCAM_PROP_EXPOSURE, x, flags)) return 0;
  ResumeStream();
  if (m_bringOwnerToTop) m_bringOwnerToTop();
  return 2;
}

// Picks the last usable rate whose maximum admits x: with maxima 100 and 50 ms, 60 gives index 0
// and 30 gives index 1. Returns -1 only when a list is empty.
int32_t CExposureControl::ChooseRateIndex(float x, const std::vector<float>& rates, const std::vector<float>& maxima,
                                          const std::vector<int32_t>& usable) {
  const size_t n = std::min({rates.size(), maxima.size(), usable.size()});
  if (n == 0) return -1;
  int32_t chosen = -1;
  for (size_t i = 0; i < n; ++i)
    if (x <= maxima[i] && usable[i] == 1) chosen = static_cast<int32_t>(i);
  if (chosen >= 0) return chosen;
  // No usable rate admits the exposure: the slowest rate leaves the most time per frame.
  size_t slowest = 0;
  for (size_t i = 1; i < n; ++i)
    if (rates[i] < rates[slowest]) slowest = i;
  return static_cast<int32_t>(slowest);
}

// Returns -1 on failure, which callers can tell apart because exposures aren't negative.
float CExposureControl::GetExposure() {
  float value = 0;
  uint32_t flags = 0;
  if (!korcam_get_property(m_camera, KORCAM_PROP_EXPOSURE, &value, &flags)) {
    std::fprintf(stderr, "Could not get exposure: %d\n", korcam_last_error());
    return -1.0f;
  }
  return value;
}

float CExposureControl::GetFrameRate() {
  KORCAM_FRAME_FORMAT format{};
  float rate = 0;
  return korcam_get_format(m_camera, &format, &rate) ? rate : -1.0f;
}

int32_t CExposureControl::SetFrameRate(float rate) {
  if (m_frozen) return 0;
  m_streamState = korcam_stream_state(m_camera, 0);
  if (m_streamState == KORCAM_STATE_WINDOW || m_streamState == KORCAM_STATE_WINDOW_SECOND) {
    m_streamWindow = korcam_video_window(m_camera);
    korcam_stream_control(m_camera, KORCAM_STREAM_STOP, nullptr);
  } else if (m_streamState == KORCAM_STATE_NO_DISPLAY) {
    korcam_stream_control(m_camera, KORCAM_STREAM_STOP, nullptr);
  }
  KORCAM_FRAME_FORMAT format{};
  float old = 0;
  if (!korcam_get_format(m_camera, &format, &old)) return 0;
  if (!korcam_set_format(m_camera, &format, rate)) return 0;
  ResumeStream();
  return 1;
}

int32_t CExposureControl::SelectRate(int32_t index) {
  if (m_frozen) return 0;
  if (index == currentRateIndex) return 1;
  if (!HasTable() || index < 0 || index >= m_rateCount) return 0;
  const float x = GetExposure();
  // A rate too fast for the exposure in force is refused, so changing the rate doesn't shorten the
  // exposure.
  if (m_rateMaximum[static_cast<size_t>(index)] < x) return 0;
  SetFrameRate(m_rates[static_cast<size_t>(index)]);
  currentRateIndex = index;
  return 1;
}

// Only the low byte of the model id counts, so 155 and 411 get the same answer.
bool CExposureControl::IsSlowReadout() const {
  const int32_t low = ModelId() & 0xFF;
  return low == 68 || low == 155 || low == 164 || low == 180;
}

// In ms: an exposure of 1000 gives 7000, or 8000 with slow readout.
float CExposureControl::CaptureTimeout(float exposureMs) const {
  return exposureMs * (IsSlowReadout() ? 3.0f : 2.0f) + 5000.0f;
}

int32_t CExposureControl::ReadStillRange() {
  float def = 0;
  uint32_t flags = 0;
  const int32_t ok =
      korcam_property_range(m_camera, KORCAM_PROP_STILL_EXPOSURE, &stillMinimum, &stillMaximum, &def, &flags);
  if (!ok) {
    stillMinimum = stillMaximum = -1.0f;
    return 0;
  }
  // A reported maximum of zero is replaced by a working limit before the model rules below compare
  // against it.
  if (stillMaximum == 0.0f) stillMaximum = IsSlowReadout() ? 5000.0f : 10000.0f;
  int32_t id = 0;
  if (!korcam_camera_id(m_camera, &id)) return ok;
  switch (id) {
    case 139:
    case 163:
    case 395:
    case 419:
      // These models limit video exposures by the still maximum; model 425 does the reverse.
      maximumVideoExposure = std::min(maximumVideoExposure, stillMaximum);
      break;
    case 425:
      stillMaximum = std::min(stillMaximum, maximumVideoExposure);
      break;
    case 1271:
      stillMaximum = 2000.0f;
      break;
    case 161:
      // Takes the second rate's maximum, so the rate table must be built before this runs.
      if (m_rateMaximum.size() > 1) stillMaximum = m_rateMaximum[1];
      break;
    default:
      break;
  }
  return ok;
}

void CExposureControl::SuspendStream() {
  // The state is recorded even when nothing is stopped; ResumeStream then matches no case and
  // starts nothing.
  m_streamState = korcam_stream_state(m_camera, 0);
  if (m_streamState == KORCAM_STATE_WINDOW || m_streamState == KORCAM_STATE_WINDOW_SECOND) {
    m_streamWindow = korcam_video_window(m_camera);
    korcam_stream_control(m_camera, KORCAM_STREAM_STOP, nullptr);
  } else if (m_streamState == KORCAM_STATE_NO_DISPLAY) {
    korcam_stream_control(m_camera, KORCAM_STREAM_STOP, nullptr);
  }
}

void CExposureControl::ResumeStream() {
  // The window keeps its size across the stop here, so only the stream is restarted.
  switch (m_streamState) {
    case KORCAM_STATE_WINDOW:
      korcam_stream_control(m_camera, KORCAM_STREAM_WINDOW, m_streamWindow);
      break;
    case KORCAM_STATE_WINDOW_SECOND:
      korcam_stream_control(m_camera, KORCAM_STREAM_WINDOW_SECOND, m_streamWindow);
      break;
    case KORCAM_STATE_NO_DISPLAY:
      korcam_stream_control(m_camera, KORCAM_STREAM_START, nullptr);
      break;
    default:
      break;
  }
}

int32_t CExposureControl::SetRateEnabled(const int32_t* flags, int32_t count) {
  // The flags must cover exactly the listed rates, or the usable table would no longer match the
  // others.
  if (count != m_rateCount || count <= 0) return 0;
  m_usable.assign(flags, flags + count);
  return 1;
}

int32_t CExposureControl::GetRateEnabled(int32_t* flags, int32_t count) const {
  if (count <= m_rateCount && count > 0 && m_usable.size() >= static_cast<size_t>(count))
    std::copy(m_usable.begin(), m_usable.begin() + count, flags);
  return 1;
}

// Leaves m_rateCount alone; callers reset it themselves, and until then HasTable sees the mismatch
// and reports no table.
int32_t CExposureControl::FreeTables() {
  m_rates.clear();
  m_rateMaximum.clear();
  m_rateMinimum.clear();
  m_usable.clear();
  return 1;
}

}  // namespace kp::capture
