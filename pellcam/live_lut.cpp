/*
 * Turns three tone curves into look-up tables and maps pixels through them in place. Curve values
 * arrive through Set, Channel_Set or Persist, which store them and rebuild the 8-bit and 16-bit
 * tables in the same lock section; the mapping methods only read those tables. A rebuild happens
 * for all three channels or for none, so one bad curve leaves the last good tables in use. Code
 * that writes the curve members directly has to call Gen08 and Gen16 afterwards, or the tables
 * keep describing the old curves.
 */
#include "pellcam/live_lut.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "pellcam/internal.h"
#include "platform/system/archive.h"

namespace pellcam {

namespace {

constexpr int kTable8 = 256;
constexpr int kTable16 = 65536;

// Every lock section ends with this, so the streaming threads get a turn.
// Polyline (0, s) - (x1, y1) - (x2, y2) - (1, e) sampled at v / N, v = 0 .. N.
template <typename T>
void BuildTable(std::vector<T>& t, int n, float fx1, float fy1, float fx2, float fy2, int invert) {
  const double x1 = fx1, y1 = fy1, x2 = fx2, y2 = fy2;
  const double s = invert ? 1.0 : 0.0;
  const double e = invert ? 0.0 : 1.0;
  // p and q are the table positions of the two curve points, rounded down, and split the table
  // into three runs. With n = 255 and x1 = 0.2, p is 51.
  const int p = static_cast<int>(x1 * n);
  const int q = static_cast<int>(x2 * n);
  // Scales a 0 .. 1 result to the table range and drops the fraction; the limits keep a rounding
  // overshoot from wrapping in the narrow entry type.
  auto put = [&](int v, double value) {
    int k = static_cast<int>(value * n);
    if (k < 0) k = 0;
    if (k > n) k = n;
    t[v] = static_cast<T>(k);
  };
  // An empty run never divides: x1 = 0 makes p 0 and x2 = 1 makes q equal n, the cases in which
  // the divisors of the first and last run would be zero. For x1 = 0.2, y1 = 0.1 and no inversion,
  // entry 25 is 0.1 * 25 / 51 * 255 = 12.5, stored as 12.
  for (int v = 0; v < p; ++v) put(v, s + (y1 - s) * v / (x1 * n));
  for (int v = p; v < q; ++v) put(v, y1 + (v - p) * (y2 - y1) / ((x2 - x1) * n));
  for (int v = q; v < n; ++v) put(v, y2 + (v - q) * (e - y2) / ((1.0 - x2) * n));
  // The runs stop before n, so the end point is written here, whatever y2 is; t needs n + 1
  // entries.
  t[n] = static_cast<T>(invert ? 0 : n);
}

template <typename T>
void Identity(std::vector<T>& t, int size) {
  t.resize(size);
  for (int v = 0; v < size; ++v) t[v] = static_cast<T>(v);
}

}  // namespace

CLiveLut::CLiveLut() {
  Identity(table_red, kTable8);
  Identity(table_green, kTable8);
  Identity(table_blue, kTable8);
  Identity(table16_red, kTable16);
  Identity(table16_green, kTable16);
  Identity(table16_blue, kTable16);
}

CLiveLut::~CLiveLut() = default;

bool CLiveLut::IsValidCurve(float x1, float y1, float x2, float y2) {
  auto unit = [](float v) { return v >= 0.0f && v <= 1.0f; };  // NaN fails too
  // The gap keeps the middle run of BuildTable from dividing by zero; with n = 255 that run spans
  // at least 12 entries.
  return unit(x1) && unit(y1) && unit(x2) && unit(y2) && x2 - x1 > 0.05;
}

bool CLiveLut::CurvesValid() const {
  return IsValidCurve(red_x1, red_y1, red_x2, red_y2) && IsValidCurve(green_x1, green_y1, green_x2, green_y2) &&
         IsValidCurve(blue_x1, blue_y1, blue_x2, blue_y2);
}

void CLiveLut::Generate8() {
  if (!CurvesValid()) return;
  BuildTable(table_red, kTable8 - 1, red_x1, red_y1, red_x2, red_y2, invert_red);
  BuildTable(table_green, kTable8 - 1, green_x1, green_y1, green_x2, green_y2, invert_green);
  BuildTable(table_blue, kTable8 - 1, blue_x1, blue_y1, blue_x2, blue_y2, invert_blue);
}

void CLiveLut::Generate16() {
  if (!CurvesValid()) return;
  BuildTable(table16_red, kTable16 - 1, red_x1, red_y1, red_x2, red_y2, invert_red);
  BuildTable(table16_green, kTable16 - 1, green_x1, green_y1, green_x2, green_y2, invert_green);
  BuildTable(table16_blue, kTable16 - 1, blue_x1, blue_y1, blue_x2, blue_y2, invert_blue);
}

void CLiveLut::Set(const int* invertRed, const float* redX1, const float* redY1, const float* redX2, const float* redY2,
                   const int* invertGreen, const float* greenX1, const float* greenY1, const float* greenX2,
                   const float* greenY2, const int* invertBlue, const float* blueX1, const float* blueY1,
                   const float* blueX2, const float* blueY2) {
  if (!IsValidCurve(*redX1, *redY1, *redX2, *redY2) || !IsValidCurve(*greenX1, *greenY1, *greenX2, *greenY2) ||
      !IsValidCurve(*blueX1, *blueY1, *blueX2, *blueY2))
    return;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    invert_red = *invertRed;
    red_x1 = *redX1, red_y1 = *redY1, red_x2 = *redX2, red_y2 = *redY2;
    invert_green = *invertGreen;
    green_x1 = *greenX1, green_y1 = *greenY1, green_x2 = *greenX2, green_y2 = *greenY2;
    invert_blue = *invertBlue;
    blue_x1 = *blueX1, blue_y1 = *blueY1, blue_x2 = *blueX2, blue_y2 = *blueY2;
    // Both table sets are rebuilt before the lock is left, so a mapping call on another thread
    // finds tables that match the stored curves.
    Generate8();
    Generate16();
  }
  YieldAfterUnlock();
}

void CLiveLut::Get(int* invertRed, float* redX1, float* redY1, float* redX2, float* redY2, int* invertGreen,
                   float* greenX1, float* greenY1, float* greenX2, float* greenY2, int* invertBlue, float* blueX1,
                   float* blueY1, float* blueX2, float* blueY2) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    *invertRed = invert_red;
    *redX1 = red_x1, *redY1 = red_y1, *redX2 = red_x2, *redY2 = red_y2;
    *invertGreen = invert_green;
    *greenX1 = green_x1, *greenY1 = green_y1, *greenX2 = green_x2, *greenY2 = green_y2;
    *invertBlue = invert_blue;
    *blueX1 = blue_x1, *blueY1 = blue_y1, *blueX2 = blue_x2, *blueY2 = blue_y2;
  }
  YieldAfterUnlock();
}

void CLiveLut::Apply_Get(int* on) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    *on = applied;
  }
  YieldAfterUnlock();
}

void CLiveLut::Apply_Set(const int* on) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // IsApplied reads this flag without the lock, so the lock alone would not keep this write and
    // that read from racing.
    std::atomic_ref<int>(applied).store(*on, std::memory_order_relaxed);
  }
  YieldAfterUnlock();
}

void CLiveLut::Channel_Get(int* channelOut) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    *channelOut = channel;
  }
  YieldAfterUnlock();
}

void CLiveLut::Channel_Set(const int* channelIn) {
  const int c = *channelIn;
  if (c < 0 || c > 3) return;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    channel = c;
    if (c == 0) {
      // The three old values are overwritten, so choosing a single channel later does not bring
      // them back. Points 0.1, 0.2 and 0.3 all become 0.2; three points at 1 give 3 * 0.33333334,
      // which rounds to exactly 1.0f and still passes the range check.
      auto mean = [](float& r, float& g, float& b) { r = g = b = (r + g + b) * 0.33333334f; };
      mean(red_x1, green_x1, blue_x1);
      mean(red_y1, green_y1, blue_y1);
      mean(red_x2, green_x2, blue_x2);
      mean(red_y2, green_y2, blue_y2);
      invert_red = invert_green = invert_blue = (invert_red && invert_blue) ? 1 : 0;
      Generate8();
      Generate16();
    }
  }
  YieldAfterUnlock();
}

void CLiveLut::Gen08() {
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Generate8();
  }
  YieldAfterUnlock();
}

void CLiveLut::Gen16() {
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Generate16();
  }
  YieldAfterUnlock();
}

// `applied` is looked at before the lock is taken, so it is read atomically.
bool CLiveLut::IsApplied() { return std::atomic_ref<int>(applied).load(std::memory_order_relaxed) != 0; }

void CLiveLut::Map08(int count, uint8_t* pixels) {
  // count is in pixels, so the buffer holds 3 * count bytes. An early return here skips both the
  // lock and the sleep.
  if (!IsApplied() || count <= 0 || !pixels) return;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    const uint8_t* r = table_red.data();
    const uint8_t* g = table_green.data();
    const uint8_t* b = table_blue.data();
    for (int i = 0; i < count; ++i, pixels += 3) {
      pixels[0] = b[pixels[0]];
      pixels[1] = g[pixels[1]];
      pixels[2] = r[pixels[2]];
    }
  }
  YieldAfterUnlock();
}

void CLiveLut::Map16(int count, uint16_t* pixels) {
  if (!IsApplied() || count <= 0 || !pixels) return;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    const uint16_t* r = table16_red.data();
    const uint16_t* g = table16_green.data();
    const uint16_t* b = table16_blue.data();
    // A 16-bit sample can reach no further than entry 65535, so no index check is needed; samples
    // are used as numbers in the host's byte order.
    for (int i = 0; i < count; ++i, pixels += 3) {
      pixels[0] = b[pixels[0]];
      pixels[1] = g[pixels[1]];
      pixels[2] = r[pixels[2]];
    }
  }
  YieldAfterUnlock();
}

void CLiveLut::MapPlane(const std::vector<uint8_t>& table, int count, uint8_t* bytes) {
  if (count <= 0 || !bytes) return;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    const uint8_t* t = table.data();
    for (int i = 0; i < count; ++i) bytes[i] = t[bytes[i]];
  }
  YieldAfterUnlock();
}

void CLiveLut::MapR(int count, uint8_t* bytes) { MapPlane(table_red, count, bytes); }
void CLiveLut::MapG(int count, uint8_t* bytes) { MapPlane(table_green, count, bytes); }
void CLiveLut::MapB(int count, uint8_t* bytes) { MapPlane(table_blue, count, bytes); }

void CLiveLut::MapM(int count, uint8_t* bytes) {
  if (count <= 0 || !bytes) return;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // The averaged table is built once per call, so the loop below costs one look-up per byte. The
    // sums are int and reach at most 765, so nothing wraps before the division; entries 10, 20 and
    // 32 give 62 / 3 = 20.
    uint8_t mono[kTable8];
    for (int v = 0; v < kTable8; ++v)
      mono[v] = static_cast<uint8_t>((table_blue[v] + table_green[v] + table_red[v]) / 3);
    for (int i = 0; i < count; ++i) bytes[i] = mono[bytes[i]];
  }
  YieldAfterUnlock();
}

namespace {

// The seventeen values of a ".LUT" file, in file order.
struct LutFileValues {
  int32_t invert[3];
  float curve[3][4];
  int32_t applied;
  int32_t channel;
};

}  // namespace

int CLiveLut::Persist(const std::string& path, int load) {
  // Both directions go through this local copy, so the lock is not held while the file is read or
  // written.
  LutFileValues v{};
  if (load) {
    CArchive ar(std::filesystem::path(path), CArchive::load);
    if (!ar.IsOpen()) return 0;
    try {
      for (int c = 0; c < 3; ++c) {
        ar >> v.invert[c];
        for (float& f : v.curve[c]) ar >> f;
      }
      ar >> v.applied >> v.channel;
    } catch (const CArchiveException&) {
      return 0;  // too short: keep everything as it was
    }
    // Flags and the channel into their ranges; curve points into 0 .. 1, a
    // point that is not a number to its place on the identity curve.
    for (int c = 0; c < 3; ++c) {
      v.invert[c] = std::clamp(v.invert[c], 0, 1);
      for (int k = 0; k < 4; ++k) {
        float& f = v.curve[c][k];
        // The finite test comes first because std::clamp hands a NaN back unchanged. Infinities
        // also take the identity value instead of the nearer limit: +inf as x1 becomes 0, as x2 it
        // becomes 1.
        f = std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : (k < 2 ? 0.0f : 1.0f);
      }
    }
    v.applied = std::clamp(v.applied, 0, 1);
    v.channel = std::clamp(v.channel, 0, 3);
    {
      std::lock_guard<std::recursive_mutex> guard(lock);
      invert_red = v.invert[0], invert_green = v.invert[1], invert_blue = v.invert[2];
      red_x1 = v.curve[0][0], red_y1 = v.curve[0][1], red_x2 = v.curve[0][2], red_y2 = v.curve[0][3];
      green_x1 = v.curve[1][0], green_y1 = v.curve[1][1];
      green_x2 = v.curve[1][2], green_y2 = v.curve[1][3];
      blue_x1 = v.curve[2][0], blue_y1 = v.curve[2][1];
      blue_x2 = v.curve[2][2], blue_y2 = v.curve[2][3];
      applied = v.applied;
      channel = v.channel;
      // Clamping does not make a curve valid: x1 = 0.5 with x2 = 0.52 is stored, yet both calls
      // then leave the tables alone.
      Generate8();
      Generate16();
    }
    YieldAfterUnlock();
    return 1;
  }

  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    v = LutFileValues{{invert_red, invert_green, invert_blue},
                      {{red_x1, red_y1, red_x2, red_y2},
                       {green_x1, green_y1, green_x2, green_y2},
                       {blue_x1, blue_y1, blue_x2, blue_y2}},
                      applied,
                      channel};
  }
  YieldAfterUnlock();
  CArchive ar(std::filesystem::path(path), CArchive::store);
  if (!ar.IsOpen()) return 0;
  try {
    for (int c = 0; c < 3; ++c) {
      ar << v.invert[c];
      for (float f : v.curve[c]) ar << f;
    }
    ar << v.applied << v.channel;
  } catch (const CArchiveException&) {
    ar.Abort();
    return 0;
  }
  return ar.Close() ? 1 : 0;
}

}  // namespace pellcam
