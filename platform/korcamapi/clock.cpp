// The simulated cameras' clock (clock.h).
#include "platform/korcamapi/clock.h"

#include <atomic>
#include <mutex>

namespace korcam {
namespace {

std::mutex g_clock_mutex;  // serialises driving and releasing
std::atomic<bool> g_driven{false};
std::atomic<Clock::rep> g_offset{0};  // released: steady time + offset
std::atomic<Clock::rep> g_driven_at{0};

Clock::rep steady_now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

}  // namespace

// Takes no lock. The acquire load pairs with the release store in drive_clock, so a reader that
// sees the flag set also sees the frozen time stored before it.
Clock::time_point Clock::now() noexcept {
  if (g_driven.load(std::memory_order_acquire)) return time_point(duration(g_driven_at.load()));
  return time_point(duration(steady_now() + g_offset.load()));
}

void drive_clock(bool driven) {
  std::lock_guard lock(g_clock_mutex);
  // Without this, driving an already driven clock would overwrite its frozen time with the running
  // one.
  if (driven == g_driven.load()) return;
  if (driven) {
    g_driven_at = steady_now() + g_offset.load();
    g_driven.store(true, std::memory_order_release);
  } else {
    // Frozen at 100 with the steady clock at 130, the offset becomes -30, so time resumes at 100.
    g_offset = g_driven_at.load() - steady_now();
    g_driven.store(false, std::memory_order_release);
  }
}

bool clock_driven() { return g_driven.load(std::memory_order_acquire); }

void set_driven_time(Clock::time_point t) {
  std::lock_guard lock(g_clock_mutex);
  if (g_driven.load() && t.time_since_epoch().count() > g_driven_at.load()) g_driven_at = t.time_since_epoch().count();
}

}  // namespace korcam
