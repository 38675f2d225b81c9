#pragma once
// A time-lapse series of stills: every interval one Image Capture, for as
// many frames as fit the duration, driven by a one-shot timer and its clock
// that the caller provides (a window timer in the panel, a hand-driven one in
// tests).
//
// Start(duration 10 s, interval 1 s) gives trunc(10 / 1) + 1 = 11 frames:
// frame k is due k intervals after Start (1 s .. 11 s), and the series ends
// at the moment after that (12 s). Moments are reckoned from Start, and no
// moment comes sooner than one interval after the tick before it: a late tick
// delays the next frame rather than crowd it, and a tick that comes early (a
// coarse timer rounds its delay) waits for the rest of its moment. A tick
// that finds the previous capture still running uses up its frame but takes
// nothing: it is counted as skipped, never as taken. A tick so late that
// later moments have passed too takes one frame and counts the passed
// moments as skipped: one tick never captures twice. Every frame of the
// series is either taken or skipped, and the record says which and when.
//
// The profile section TIME_LAPSE keeps the last duration and interval in ms
// (DURATION default 10000, INTERVAL default 1000). User-interface thread
// only: the timer calls back on it.
#include <functional>
#include <vector>

#include "platform/system/profile.h"

namespace kp::acquire {

// A one-shot timer with its clock. Start calls onTick once, delayMs (>= 0)
// after the call, replacing a call still pending; false when no timer could
// be had (the callback then never runs). Stop cancels the pending call.
// NowMs is the timer's clock in ms: any origin, never going back.
class ITickTimer {
 public:
  virtual ~ITickTimer() = default;
  virtual bool Start(int delayMs, std::function<void()> onTick) = 0;
  virtual void Stop() = 0;
  virtual long long NowMs() const = 0;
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

  // RaiseToOneSecond(settings), then sets the timer for the first frame,
  // trunc(1000 x interval) ms ahead, and resets the counters. False when the timer could not be started (nothing
  // else changes) or a series already runs.
  bool Start(TimeLapseSettings& settings);
  // Stops a running series; nothing while idle.
  void Abort();
  bool Running() const { return m_running; }

  int Total() const { return m_total; }      // frames of the series
  int Done() const { return m_done; }        // frames whose tick came
  int Taken() const { return m_done - m_skipped; }
  int Skipped() const { return m_skipped; }  // frames whose tick found a capture running or came too late
  // trunc((total - done + 1) x interval): seconds until the series ends.
  int SecondsToGo() const;
  // The clock time of the next moment (a frame, or the end), while running:
  // its place on the start's grid, or one interval after the last tick when
  // that is later.
  long long NextDueMs() const;
  long long NowMs() const { return m_timer.NowMs(); }

  // One frame of the series as it went: the clock time of the tick that
  // used it up, and whether that tick captured.
  struct Frame {
    long long atMs;
    bool taken;
    bool operator==(const Frame&) const = default;
  };
  // The frames of the current (or last) series so far, in order.
  const std::vector<Frame>& Record() const { return m_record; }

 private:
  void OnTick();
  bool ArmForNextMoment(long long nowMs);

  ITickTimer& m_timer;
  std::function<void()> m_capture;
  std::function<bool()> m_captureRunning;
  std::function<void()> m_changed;
  bool m_running = false;
  double m_interval = 1.0;
  long long m_intervalMs = 1000;
  long long m_startMs = 0;
  int m_total = 0;
  int m_done = 0;
  int m_skipped = 0;
  long long m_lastTickMs = 0;  // valid once m_done > 0
  std::vector<Frame> m_record;
};

}  // namespace kp::acquire
