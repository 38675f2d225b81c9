/*
 * Runs a series of stills from a one-shot timer that each tick arms again for the next moment.
 * Start sets the grid of moments and the frame total. OnTick then uses up one frame, captures
 * unless a capture is still running, writes off the moments it has missed and arms the timer. The
 * series ends through Abort, which also serves when the timer cannot be started.
 */
#include "acquire/model/time_lapse.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kp::acquire {

namespace {
constexpr char kSection[] = "TIME_LAPSE";

// Seconds below one (or not a number) become one; huge ones stay within
// what an int of milliseconds holds.
double AtLeastOneSecond(double seconds) {
  // The negated test also catches a value that is not a number, since comparisons with it are
  // false.
  if (!(seconds >= 1.0)) return 1.0;
  return std::min(seconds, std::numeric_limits<int>::max() / 1000.0);
}

int Millis(double seconds) { return std::max(static_cast<int>(std::trunc(1000.0 * AtLeastOneSecond(seconds))), 1000); }
}  // namespace

void RaiseToOneSecond(TimeLapseSettings& settings) {
  settings.duration = AtLeastOneSecond(settings.duration);
  settings.interval = AtLeastOneSecond(settings.interval);
}

TimeLapseSettings LoadTimeLapseSettings(kp::sys::Profile& profile) {
  TimeLapseSettings s;
  s.duration = profile.GetProfileInt(kSection, "DURATION", 10000) / 1000.0;
  s.interval = profile.GetProfileInt(kSection, "INTERVAL", 1000) / 1000.0;
  // Stored as written: at least one second each.
  RaiseToOneSecond(s);
  return s;
}

void SaveTimeLapseSettings(const TimeLapseSettings& settings, kp::sys::Profile& profile) {
  profile.WriteProfileInt(kSection, "DURATION", Millis(settings.duration));
  profile.WriteProfileInt(kSection, "INTERVAL", Millis(settings.interval));
}

CTimeLapse::CTimeLapse(ITickTimer& timer, std::function<void()> capture, std::function<bool()> captureRunning,
                       std::function<void()> changed)
    : m_timer(timer),
      m_capture(std::move(capture)),
      m_captureRunning(std::move(captureRunning)),
      m_changed(std::move(changed)) {}

CTimeLapse::~CTimeLapse() {
  // The pending callback holds this object's address, so it must not outlive it.
  if (m_running) m_timer.Stop();
}

bool CTimeLapse::Start(TimeLapseSettings& settings) {
  if (m_running) return false;
  RaiseToOneSecond(settings);
  const long long now = m_timer.NowMs();
  if (!m_timer.Start(Millis(settings.interval), [this] { OnTick(); })) return false;
  // The series fields are written only after the timer has started, so a failed Start leaves the
  // last record and counters readable.
  m_running = true;
  m_startMs = now;
  m_intervalMs = Millis(settings.interval);
  m_interval = settings.interval;
  const double frames = std::trunc(settings.duration / settings.interval) + 1.0;
  m_total = static_cast<int>(std::min(frames, static_cast<double>(std::numeric_limits<int>::max())));
  m_done = 0;
  m_skipped = 0;
  m_record.clear();
  if (m_changed) m_changed();
  return true;
}

long long CTimeLapse::NextDueMs() const {
  const long long onGrid = m_startMs + static_cast<long long>(m_done + 1) * m_intervalMs;
  // With a 1000 ms interval and a start at 0, a second tick at 2300 puts the third at 3300, not
  // 3000.
  return m_done > 0 ? std::max(onGrid, m_lastTickMs + m_intervalMs) : onGrid;
}

void CTimeLapse::Abort() {
  if (!m_running) return;
  m_timer.Stop();
  m_running = false;
  if (m_changed) m_changed();
}

int CTimeLapse::SecondsToGo() const {
  return static_cast<int>(std::trunc((static_cast<double>(m_total) - m_done + 1) * m_interval));
}

bool CTimeLapse::ArmForNextMoment(long long nowMs) {
  const long long delay = std::clamp(NextDueMs() - nowMs, 0LL, static_cast<long long>(std::numeric_limits<int>::max()));
  return m_timer.Start(static_cast<int>(delay), [this] { OnTick(); });
}

void CTimeLapse::OnTick() {
  if (!m_running) return;
  const long long now = m_timer.NowMs();
  // Early: the moment has not come yet.
  if (now < NextDueMs()) {
    if (!ArmForNextMoment(now)) Abort();
    return;
  }
  // This tick is the end moment, one after the last frame, so it closes the series without a
  // capture.
  if (m_done >= m_total) {
    Abort();
    return;
  }
  ++m_done;
  m_lastTickMs = now;
  const bool busy = m_captureRunning && m_captureRunning();
  m_record.push_back({now, !busy});
  if (busy) {
    ++m_skipped;
  } else if (m_capture) {
    m_capture();
  }
  // Moments whose place on the grid passed while this tick was late are not
  // made up.
  while (m_done < m_total && m_startMs + static_cast<long long>(m_done + 1) * m_intervalMs <= now) {
    // With a start at 0 and a 1000 ms interval, a first tick at 3200 takes frame 1 and writes off
    // frames 2 and 3, due at 2000 and 3000.
    ++m_done;
    ++m_skipped;
    m_record.push_back({now, false});
  }
  if (!ArmForNextMoment(now)) {
    Abort();
    return;
  }
  if (m_changed) m_changed();
}

}  // namespace kp::acquire
