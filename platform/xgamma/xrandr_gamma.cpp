/*
 * Sends a 256-entry gamma ramp over its own X connection to each CRTC that takes one. Open
 * collects the CRTCs and their gamma sizes; SetRamp resamples the ramp for each and then waits for
 * the server to learn of protocol errors. Two process-wide atomic flags carry the state of a
 * transfer: one is set by the X error handler, the other turns away a SetRamp call that arrives
 * while another is running.
 */
#include "platform/xgamma/xrandr_gamma.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <atomic>
#include <cmath>

namespace kp::sys {

namespace {

Display* Dpy(void* d) { return static_cast<Display*>(d); }

// Protocol errors arrive asynchronously; a ramp counts as set only when the
// server answered the round trip after it without an error.
std::atomic<bool> g_xError{false};
// Xlib's default handler ends the process on a protocol error; this one only notes it, and SetRamp
// reads the note after its round trip.
int RecordError(Display*, XErrorEvent*) {
  g_xError.store(true);
  return 0;
}

// Set while a ramp is being sent: a reset from a signal handler that lands
// inside it must not re-enter Xlib on the same connection.
std::atomic<bool> g_busy{false};

}  // namespace

std::vector<std::uint16_t> ResampleGammaChannel(const GammaRamp& ramp, int channel, int size) {
  std::vector<std::uint16_t> out;
  if (size <= 0 || channel < 0 || channel > 2) return out;
  const std::uint16_t* c = ramp.data() + 256 * channel;
  out.resize(static_cast<size_t>(size));
  if (size == 1) {
    out[0] = c[0];
    return out;
  }
  for (int j = 0; j < size; ++j) {
    // Exact integer position first so that a size of 256 copies the channel.
    const long long num = 255LL * j;
    const int i = static_cast<int>(num / (size - 1));
    const double frac = static_cast<double>(num % (size - 1)) / (size - 1);
    // At i = 255 there is no c[i + 1] to read, so the last entry is taken as it is. With size 1024
    // and j = 2, num is 510, i is 0 and frac is 510/1023, about halfway between the first two
    // entries.
    const double v = i >= 255 ? c[255] : c[i] + (c[i + 1] - c[i]) * frac;
    out[static_cast<size_t>(j)] = static_cast<std::uint16_t>(std::lround(v));
  }
  return out;
}

std::unique_ptr<XRandrScreenGamma> XRandrScreenGamma::Open(const char* displayName, std::string* why) {
  auto fail = [why](const char* reason) {
    if (why) *why = reason;
    return std::unique_ptr<XRandrScreenGamma>();
  };
  Display* dpy = XOpenDisplay(displayName);
  if (!dpy) return fail("no X display");
  // From here on the service owns the connection, so each failure return below closes it through
  // the destructor.
  std::unique_ptr<XRandrScreenGamma> service(new XRandrScreenGamma);
  service->m_display = dpy;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(dpy, &event, &error) || !XRRQueryVersion(dpy, &major, &minor) ||
      (major < 1 || (major == 1 && minor < 2))) {
    return fail("the display has no RandR 1.2");
  }
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy));
  if (!res) return fail("the display lists no screen resources");
  for (int i = 0; i < res->ncrtc; ++i) {
    const int size = XRRGetCrtcGammaSize(dpy, res->crtcs[i]);
    if (size > 1) service->m_crtcs.push_back({res->crtcs[i], size});
  }
  XRRFreeScreenResources(res);
  if (service->m_crtcs.empty()) return fail("no CRTC of the display takes a gamma ramp");
  return service;
}

XRandrScreenGamma::~XRandrScreenGamma() {
  if (m_display) XCloseDisplay(Dpy(m_display));
}

bool XRandrScreenGamma::SetRamp(const GammaRamp& ramp) {
  // Testing and setting in one atomic step leaves no gap for a signal handler to slip into. The
  // refused call returns before it touches the error flag or the handler that the running call
  // relies on.
  if (g_busy.exchange(true)) return false;
  Display* dpy = Dpy(m_display);
  g_xError.store(false);
  XErrorHandler previous = XSetErrorHandler(RecordError);
  bool sent = true;
  for (const Crtc& crtc : m_crtcs) {
    XRRCrtcGamma* gamma = XRRAllocGamma(crtc.size);
    if (!gamma) {
      // A failed allocation makes the result false, but the remaining CRTCs still get their ramp.
      sent = false;
      continue;
    }
    const std::vector<std::uint16_t> channels[3] = {ResampleGammaChannel(ramp, 0, crtc.size),
                                                    ResampleGammaChannel(ramp, 1, crtc.size),
                                                    ResampleGammaChannel(ramp, 2, crtc.size)};
    for (int j = 0; j < crtc.size; ++j) {
      gamma->red[j] = channels[0][static_cast<size_t>(j)];
      gamma->green[j] = channels[1][static_cast<size_t>(j)];
      gamma->blue[j] = channels[2][static_cast<size_t>(j)];
    }
    XRRSetCrtcGamma(dpy, crtc.id, gamma);
    XRRFreeGamma(gamma);
  }
  // Waits until the server has handled all requests, so that their errors reach RecordError before
  // the previous handler is put back.
  XSync(dpy, False);
  XSetErrorHandler(previous);
  g_busy.store(false);
  return sent && !g_xError.load();
}

bool XRandrScreenGamma::ReadRamp(int crtc, std::vector<std::uint16_t>& red, std::vector<std::uint16_t>& green,
                                 std::vector<std::uint16_t>& blue) const {
  if (crtc < 0 || crtc >= CrtcCount()) return false;
  XRRCrtcGamma* gamma = XRRGetCrtcGamma(Dpy(m_display), m_crtcs[static_cast<size_t>(crtc)].id);
  if (!gamma) return false;
  red.assign(gamma->red, gamma->red + gamma->size);
  green.assign(gamma->green, gamma->green + gamma->size);
  blue.assign(gamma->blue, gamma->blue + gamma->size);
  XRRFreeGamma(gamma);
  return true;
}

bool InstallXRandrScreenGamma(std::string* why) {
  // Never freed: the reset that platform/system runs at exit, after static
  // destructors may have run, still finds the service.
  static XRandrScreenGamma* installed = nullptr;
  if (installed) return true;
  // A failed open leaves the pointer null, so a later call tries again; after a success, calls
  // return at once.
  installed = XRandrScreenGamma::Open(nullptr, why).release();
  if (!installed) return false;
  SetScreenGammaService(installed);
  return true;
}

}  // namespace kp::sys
