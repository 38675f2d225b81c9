/*
 * Builds a ramp, hands it to the installed service and records the gamma in g_current, which the
 * exit handler reads to decide whether 100 must be set again.
 */
#include "platform/system/screen_gamma.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <mutex>

namespace kp::sys {

namespace {

class NoScreenGamma : public ScreenGammaService {
 public:
  bool SetRamp(const GammaRamp&) override { return false; }
};

NoScreenGamma g_none;
std::atomic<ScreenGammaService*> g_service{&g_none};
std::atomic<int> g_current{100};
std::once_flag g_resetInstalled;

void ResetAtExit() {
  if (g_current.load() != 100) ApplyScreenGamma(100);
}

void ResetOnSignal(int sig) {
  ResetAtExit();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

GammaRamp ScreenGammaRamp(int g) {
  g = std::clamp(g, 1, 500);
  GammaRamp ramp{};
  const double exponent = 100.0 / g;
  for (int i = 0; i < 256; ++i) {
    // At g = 200 the exponent is 0.5, so entry 64 is 65535 x sqrt(64 / 255), cut to 32831.
    const auto v = static_cast<std::uint16_t>(65535.0 * std::pow(i / 255.0, exponent));
    ramp[i] = ramp[256 + i] = ramp[512 + i] = v;
  }
  return ramp;
}

// The service is not owned and must outlive its use; g_none stands in for null, so
// ApplyScreenGamma needs no check.
void SetScreenGammaService(ScreenGammaService* service) { g_service.store(service ? service : &g_none); }

bool ApplyScreenGamma(int g) {
  g = std::clamp(g, 1, 500);
  if (g != 100) {
    std::call_once(g_resetInstalled, [] {
      std::atexit(ResetAtExit);
      for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal that was being ignored is set back to ignored.
        if (std::signal(sig, ResetOnSignal) == SIG_IGN) std::signal(sig, SIG_IGN);
      }
    });
  }
  const bool set = g_service.load()->SetRamp(ScreenGammaRamp(g));
  g_current.store(g);
  return set;
}

int CurrentScreenGamma() { return g_current.load(); }

}  // namespace kp::sys
