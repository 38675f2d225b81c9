#pragma once
// A time-lapse series of stills: every interval one Image Capture, for as
// many frames as fit the duration, driven by a periodic timer the caller
// provides (a window timer in the panel, a hand-driven one in tests).
//
// Start(duration 10 s, interval 1 s) gives trunc(10 / 1) + 1 = 11 frames:
// the first capture one interval after Start, the last at 11 s, and the
// series ends on the tick after that (12 s). A tick that finds the previous
// capture still running uses up its frame but takes nothing: it is counted
// as skipped, never as taken.
//
// The profile section TIME_LAPSE keeps the last duration and interval in ms
// (DURATION default 10000, INTERVAL default 1000). User-interface thread
// only: the timer calls back on it.
#include <functional>

#include "platform/system/profile.h"

namespace kp::acquire {

// A periodic timer. Start returns false when no timer could be had; the
// callback then never runs. Stop ends it (no tick comes after Stop).
class ITickTimer {
 public:
  virtual ~ITickTimer() = default;
  virtual bool Start(int periodMs, std::function<void()> onTick) = 0;
  virtual void Stop() = 0;
};

struct TimeLapseSettings {
  double duration = 10.0;  // s
  double interval = 1.0;   // s
};
// Durations and intervals below one second (or not numbers) become one
// second.
void RaiseToOneSecond(TimeLapseSettings& settings);
// DURATION / 1000 and INTERVAL / 1000, each at least one second.
TimeLapseSettings LoadTimeLapseSettings(kp::sys::Profile& profile = kp::sys::AppProfile());
// max(trunc(1000 x value), 1000) for both.
void SaveTimeLapseSettings(const TimeLapseSettings& settings, kp::sys::Profile& profile = kp::sys::AppProfile());

class CTimeLapse {
 public:
  // capture: runs the Image Capture command. captureRunning: whether a
  // still capture runs now. changed: after every tick and state change.
  CTimeLapse(ITickTimer& timer, std::function<void()> capture, std::function<bool()> captureRunning,
             std::function<void()> changed = {});
  ~CTimeLapse();
  CTimeLapse(const CTimeLapse&) = delete;
  CTimeLapse& operator=(const CTimeLapse&) = delete;

  // RaiseToOneSecond(settings), then starts the timer with period trunc(1000 x interval) ms and
  // resets the counters. False when the timer could not be started (nothing
  // else changes) or a series already runs.
  bool Start(TimeLapseSettings& settings);
  // Stops a running series; nothing while idle.
  void Abort();
  bool Running() const { return m_running; }

  int Total() const { return m_total; }      // frames of the series
  int Done() const { return m_done; }        // frames whose tick came
  int Taken() const { return m_done - m_skipped; }
  int Skipped() const { return m_skipped; }  // ticks that found a capture running
  // trunc((total - done + 1) x interval): seconds until the series ends.
  int SecondsToGo() const;

 private:
  void OnTick();

  ITickTimer& m_timer;
  std::function<void()> m_capture;
  std::function<bool()> m_captureRunning;
  std::function<void()> m_changed;
  bool m_running = false;
  double m_interval = 1.0;
  int m_total = 0;
  int m_done = 0;
  int m_skipped = 0;
};

}  // namespace kp::acquire
