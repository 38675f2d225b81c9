#pragma once
// The screen-gamma service on an X display with RandR 1.2 or later: every
// CRTC that has a gamma table gets the ramp, resampled to the CRTC's gamma
// size. A display without RandR, or whose CRTCs take no gamma (Xvfb, a
// headless session), has no service: the no-op stays and says so by refusing
// each ramp.
//
// The service owns its own display connection; it is used from the
// user-interface thread and, at exit or on a caught signal, from the reset of
// platform/system (a ramp that would interrupt a ramp being set is refused).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/screen_gamma.h"

namespace kp::sys {

// One channel (0 red, 1 green, 2 blue) of the 256-entry ramp as `size`
// entries: entry j is read at 255 x j / (size - 1) of the ramp, linearly
// between its neighbours and rounded. A size of 256 is the channel as it
// is; sizes below 2 give the ends only as far as they fit (0: empty).
std::vector<std::uint16_t> ResampleGammaChannel(const GammaRamp& ramp, int channel, int size);

class XRandrScreenGamma : public ScreenGammaService {
 public:
  // Null, with the reason in *why (when given), when the display cannot be
  // opened, has no RandR 1.2 or no CRTC with a gamma table. displayName null:
  // $DISPLAY.
  static std::unique_ptr<XRandrScreenGamma> Open(const char* displayName, std::string* why = nullptr);
  ~XRandrScreenGamma() override;
  bool SetRamp(const GammaRamp& ramp) override;
  // CRTCs that take a ramp and their gamma sizes.
  int CrtcCount() const { return static_cast<int>(m_crtcs.size()); }
  int GammaSize(int crtc) const { return m_crtcs[static_cast<size_t>(crtc)].size; }
  // The ramp a CRTC holds now, read back from the server (tests).
  bool ReadRamp(int crtc, std::vector<std::uint16_t>& red, std::vector<std::uint16_t>& green,
                std::vector<std::uint16_t>& blue) const;

 private:
  struct Crtc {
    unsigned long id;
    int size;
  };
  XRandrScreenGamma() = default;
  void* m_display = nullptr;  // Display*
  std::vector<Crtc> m_crtcs;
};

// Opens the service on $DISPLAY and installs it for the rest of the process
// (it outlives the reset at exit). False, with the reason, when there is
// none: the no-op service stays.
bool InstallXRandrScreenGamma(std::string* why = nullptr);

}  // namespace kp::sys
