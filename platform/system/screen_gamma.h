#pragma once
// Screen gamma: the ramp for a gamma given x 100 and the service that sets it
// on the display. The default service has no display backend and says so;
// tests install a fake. Any thread, but the service is swapped only while no
// ramp is being applied.
#include <array>
#include <cstdint>

namespace kp::sys {

// 256 entries each for red, green and blue, the same curve three times.
using GammaRamp = std::array<std::uint16_t, 3 * 256>;

// g clamped to 1..500; entry i = trunc(65535 x (i / 255)^(100 / g)).
GammaRamp ScreenGammaRamp(int g);

class ScreenGammaService {
 public:
  virtual ~ScreenGammaService() = default;
  // False when the display cannot take a ramp.
  virtual bool SetRamp(const GammaRamp& ramp) = 0;
};

// Null restores the default (no backend: every ramp is refused).
void SetScreenGammaService(ScreenGammaService* service);

// Sets the ramp of gamma g (clamped to 1..500) on the screen. The first call
// with a gamma other than 100 also arranges for 100 to be set again at
// normal exit and on SIGINT, SIGTERM and SIGHUP. False when the service
// refused it.
bool ApplyScreenGamma(int g);
// The gamma last applied (100 before any).
int CurrentScreenGamma();

}  // namespace kp::sys
