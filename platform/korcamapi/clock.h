#pragma once
// The simulated cameras' clock. Frame timing, exposures, still readiness, SDK time-outs, movie
// playback and sensor cooling all read it. It follows the system's steady clock until a test drives
// it (korcam_sim::drive_clock); then it stands still and moves only by korcam_sim::advance_clock,
// so a test decides how much camera time passes, whatever the load of the machine.

#include <chrono>

namespace korcam {

struct Clock {
  using duration = std::chrono::steady_clock::duration;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<Clock, duration>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept;
};

// Drives (true) or releases (false) the clock; released, it goes on from where it stood.
void drive_clock(bool driven);
bool clock_driven();
// Moves a driven clock forward to t (never back).
void set_driven_time(Clock::time_point t);

}  // namespace korcam
