// Pixel-shift captures of the simulated cameras: sub-frames of the specimen taken with the sensor moved by
// fractions of a pixel, each demosaiced, then laid on a grid k times finer at their offsets and averaged.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/korcamapi/device.h"

namespace korcam {
namespace {

constexpr float kShiftReadoutBytesPerMs = 24000.0f;  // as fast frames

// Sub-frame offsets of a scan, in 1/k of a pixel (x, y), spread over the k x k sub-pixel grid.
struct ScanPlan {
  int32_t k = 1;
  std::vector<std::pair<int32_t, int32_t>> offsets;
};

// Returns false for a count without a plan and leaves the plan as it was. Offsets are numerators
// over k: (2, 1) with k = 3 moves the sensor by 2/3 and 1/3 of a pixel.
bool plan_for(int32_t subframes, ScanPlan& plan) {
  switch (subframes) {
    case 1:
      plan = {1, {{0, 0}}};
      return true;
    case 2:
      plan = {2, {{0, 0}, {1, 1}}};
      return true;
    case 4:
      plan = {3, {{0, 0}, {2, 1}, {1, 2}, {2, 2}}};
      return true;
    case 8:
      // Eight of the sixteen positions, those with x + y even, which form a checkerboard on the
      // fine grid.
      plan = {4, {{0, 0}, {2, 0}, {1, 1}, {3, 1}, {0, 2}, {2, 2}, {1, 3}, {3, 3}}};
      return true;
    default:
      return false;
  }
}

int32_t wrap(int32_t v, int32_t n) { return ((v % n) + n) % n; }

// The specimen's light through each filter at every site (red, green, blue planes; one plane on mono
// sensors): the mosaic filled in bilinearly from the same-colour neighbours, wrapping at the edges.
std::vector<std::vector<float>> filter_planes(const Specimen& sp, bool colour) {
  // Even sizes keep the filter pattern in step across the wrap, so a neighbour fetched past an
  // edge has the expected colour.
  const int32_t W = sp.width, H = sp.height;
  auto at = [&](int32_t x, int32_t y) {
    return static_cast<float>(sp.light[static_cast<size_t>(wrap(y, H)) * W + wrap(x, W)]);
  };
  if (!colour) {
    std::vector<std::vector<float>> planes(1, std::vector<float>(sp.light.begin(), sp.light.end()));
    return planes;
  }
  std::vector<std::vector<float>> planes(3, std::vector<float>(static_cast<size_t>(W) * H));
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      const size_t i = static_cast<size_t>(y) * W + x;
      const bool ex = (x & 1) == 0, ey = (y & 1) == 0;
      // Red sites are (even, even), blue (odd, odd), green the others.
      auto lattice = [&](bool x_on, bool y_on) {
        // The flags tell whether this column and this row carry the wanted colour. At site (1, 0)
        // red has only the row and averages left and right, while blue has only the column and
        // averages above and below.
        if (x_on && y_on) return at(x, y);
        if (x_on) return 0.5f * (at(x, y - 1) + at(x, y + 1));
        if (y_on) return 0.5f * (at(x - 1, y) + at(x + 1, y));
        return 0.25f * (at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1));
      };
      planes[0][i] = lattice(ex, ey);
      planes[2][i] = lattice(!ex, !ey);
      planes[1][i] = ex != ey ? at(x, y) : 0.25f * (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1));
    }
  }
  return planes;
}

// One raw 8-bit frame (bottom row first) of the shot's window with the sensor moved by (dx, dy) pixels.
void render_shifted(const Shot& s, const std::vector<std::vector<float>>& planes, int32_t W, int32_t H, float dx,
                    float dy, uint8_t* out) {
  // The shift moves where light is read, while filter colour, gain and clip stay with the sensor
  // pixel. That is how a sub-frame gains samples the unshifted frame lacks.
  const Geometry& g = s.g;
  const float full = std::ldexp(1.0f, s.adc_bits) - 1.0f;
  const int shift = s.adc_bits - 8;
  // Stands in for a noise row when the shot has none. Like the noise table's padding it holds kPad
  // values, so the window must not be wider than that.
  static const float kZeros[NoiseTable::kPad] = {};
  for (int32_t d = 0; d < g.out_h; ++d) {
    // Delivery row 0 is the window's bottom row: with g.y = 10 and out_h = 4, d = 0 reads sensor
    // row 13 and d = 3 reads row 10.
    const int32_t sensor_y = g.y + (g.out_h - 1 - d);
    const float py = static_cast<float>(sensor_y + s.stage_dy) + dy;
    // Floor rather than truncation keeps the fraction within 0 to 1 for negative positions too:
    // -0.25 gives row -1 with fraction 0.75.
    const int32_t y0 = static_cast<int32_t>(std::floor(py));
    const float fy = py - static_cast<float>(y0);
    const size_t r0 = static_cast<size_t>(wrap(y0, H)) * W, r1 = static_cast<size_t>(wrap(y0 + 1, H)) * W;
    const float* noise =
        s.noise ? s.noise + ((s.noise_offset + static_cast<uint32_t>(d) * 7919u) & (NoiseTable::kSize - 1)) : kZeros;
    uint8_t* dst = out + static_cast<size_t>(d) * g.out_w;
    for (int32_t c = 0; c < g.out_w; ++c) {
      const int32_t sensor_x = g.x + c;
      const int site = s.colour ? site_of(sensor_x, sensor_y) : 0;
      const std::vector<float>& plane = planes.size() == 1 ? planes[0]
                                                           : planes[site == kRed    ? 0
                                                                    : site == kBlue ? 2
                                                                                    : 1];
      const float px = static_cast<float>(sensor_x + s.stage_dx) + dx;
      const int32_t x0 = static_cast<int32_t>(std::floor(px));
      const float fx = px - static_cast<float>(x0);
      const int32_t c0 = wrap(x0, W), c1 = wrap(x0 + 1, W);
      const float light = (1 - fy) * ((1 - fx) * plane[r0 + c0] + fx * plane[r0 + c1]) +
                          fy * ((1 - fx) * plane[r1 + c0] + fx * plane[r1 + c1]);
      // The site's clip limits the light before noise is added, so saturated pixels still vary;
      // the clamp then keeps the sum within the converter's range.
      float v = std::min(light * (s.gain[site] / 65535.0f), s.clip[site]) + noise[c] * full;
      v = std::clamp(v, 0.0f, full);
      dst[c] = static_cast<uint8_t>(static_cast<int32_t>(v) >> shift);
    }
  }
}

}  // namespace

// Takes the sub-frames one by one with the mutex released for rendering, conversion and progress
// calls, then combines them without it. The caller's buffer must hold out_w * k by out_h * k
// pixels of three bytes, with no row padding. It is first written when the average is stored, so a
// cancelled scan leaves it untouched.
Status Device::shift_capture(const KORCAM_FRAME_FORMAT& format, int32_t subframes, uint8_t* out,
                             KORCAM_PROGRESS_CALLBACK progress, void* context) {
  ScanPlan plan;
  if (!out || !plan_for(subframes, plan)) return KORCAM_ERR_INVALID_ARGUMENT;
  if (format.pixel_format != KORCAM_PIXEL_GREY8 || format.subsample_x != 1 || format.subsample_y != 1)
    return KORCAM_ERR_INVALID_ARGUMENT;
  // The call blocks for the length of the whole scan, so it is refused on the delivery thread,
  // which it would hold up.
  if (on_delivery_thread()) return KORCAM_ERR_BUSY;
  ensure_specimen();

  std::unique_lock lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  if (!model_.pixel_shift) return KORCAM_ERR_NOT_SUPPORTED;
  Status status;
  const Geometry g = fit_locked(format, status);
  if (status) return status;
  // Conversion settings are read once, under the lock, so all sub-frames are converted alike even
  // if properties change during the scan.
  Conversion conversion;
  conversion.demosaic = KORCAM_DEMOSAIC_HIGH_QUALITY;
  conversion.correction = config_.colour ? static_cast<int32_t>(values_[KORCAM_PROP_LIGHT_SOURCE] + 0.5f) : 0;
  conversion.tone = tone_locked();
  RawLayout layout;
  layout.width = g.out_w;
  layout.height = g.out_h;
  layout.mosaic = config_.colour;
  const int flip = static_cast<int>(values_[KORCAM_PROP_FLIP]);
  const bool colour = config_.colour;
  const std::shared_ptr<const Specimen> specimen = specimen_;
  // Reserves a run of frame numbers for the scan: starting at 100 with four sub-frames it uses 100
  // to 103, and the counter moves on to 104.
  const uint32_t first_frame = frame_counter_;
  frame_counter_ += static_cast<uint32_t>(plan.offsets.size());
  // Comparing against this count catches an abort made at any later moment, including while the
  // mutex is released for rendering; earlier aborts do not count.
  const uint64_t aborts = aborts_;
  lock.unlock();
  if (!specimen) return KORCAM_ERR_GRAB_FAILED;

  // A missing callback means carry on, and a callback returning 0 cancels. Phase 0 is capturing,
  // phase 1 combining. It is called only with the mutex released.
  auto report = [&](int32_t phase, int32_t percent) { return !progress || progress(context, phase, percent) != 0; };
  if (!report(0, 0)) return KORCAM_ERR_CANCELLED;
  const auto planes = filter_planes(*specimen, colour);
  const int32_t n = static_cast<int32_t>(plan.offsets.size());
  std::vector<uint8_t> raw(g.bytes());
  std::vector<cv::Mat> subs;
  for (int32_t i = 0; i < n; ++i) {
    // The returns taken below while the lock is held release it through the destructor of lock.
    lock.lock();
    if (removed_) return KORCAM_ERR_DEVICE_REMOVED;
    if (grab_fault_locked()) return KORCAM_ERR_GRAB_FAILED;
    Job job = make_job_locked(g, false, first_frame + static_cast<uint32_t>(i));
    // The stage stands still during a scan: every sub-frame sees it where the first did.
    job.shot.stage_dx = make_job_locked(g, false, first_frame).shot.stage_dx;
    // Exposure plus readout time: a frame of 2,400,000 bytes adds 100 ms. The exposure is read
    // anew for each sub-frame.
    const float due_ms = values_[KORCAM_PROP_EXPOSURE] + static_cast<float>(g.bytes()) / kShiftReadoutBytesPerMs;
    const auto due =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(due_ms));
    // The wait gives up the mutex, so removal or an abort can be recorded meanwhile and end it
    // early. Removal is tested first and wins if both happened.
    changed_.wait_until(lock, due, [&] { return removed_ || aborts_ != aborts; });
    if (removed_) return KORCAM_ERR_DEVICE_REMOVED;
    if (aborts_ != aborts) return KORCAM_ERR_CANCELLED;
    // Counted only once the exposure has run its full time.
    ++grabs_;
    lock.unlock();

    const float k = static_cast<float>(plan.k);
    render_shifted(job.shot, planes, specimen->width, specimen->height,
                   static_cast<float>(plan.offsets[static_cast<size_t>(i)].first) / k,
                   static_cast<float>(plan.offsets[static_cast<size_t>(i)].second) / k, raw.data());
    // A fresh matrix each round, since those kept in subs share their pixels by reference. A newly
    // allocated one has no row gaps, so the converter can fill it as one block.
    cv::Mat sub(g.out_h, g.out_w, CV_8UC3);
    if (!korcam::convert(layout, raw.data(), conversion, Output::Bgr24, sub.data)) return KORCAM_ERR_INVALID_ARGUMENT;
    cv::flip(sub, sub, 0);  // top row first from here on
    subs.push_back(std::move(sub));
    if (!report(0, (i + 1) * 100 / n)) return KORCAM_ERR_CANCELLED;
  }

  // Each sub-frame, enlarged k times, is moved back by its offset on the fine grid and added.
  const int32_t out_w = g.out_w * plan.k, out_h = g.out_h * plan.k;
  if (!report(1, 0)) return KORCAM_ERR_CANCELLED;
  try {
    // Sixteen bits are enough for the sum: eight sub-frames of 255 reach 2040.
    cv::Mat sum(out_h, out_w, CV_16UC3, cv::Scalar::all(0)), up;
    for (int32_t i = 0; i < n; ++i) {
      const auto [sx, sy] = plan.offsets[static_cast<size_t>(i)];
      if (plan.k == 1) {
        // Shares the pixels rather than copying them; up keeps them alive after the release below.
        up = subs[static_cast<size_t>(i)];
      } else {
        cv::resize(subs[static_cast<size_t>(i)], up, cv::Size(out_w, out_h), 0, 0, cv::INTER_LINEAR);
      }
      // sum(X, Y) += up(max(X - sx, 0), max(Y - sy, 0)): the bulk, then the strips the offset uncovers.
      cv::Mat bulk = sum(cv::Rect(sx, sy, out_w - sx, out_h - sy));
      // The output depth has to be named because the two inputs differ in depth.
      cv::add(bulk, up(cv::Rect(0, 0, out_w - sx, out_h - sy)), bulk, cv::noArray(), CV_16U);
      // Rows above sy are filled across the full width, later rows only in their first sx columns.
      // With an offset of (2, 1), row 0 is filled whole and the others in columns 0 and 1. Every
      // fine pixel thus receives exactly one value per sub-frame, which makes the division by n
      // correct.
      for (int32_t y = 0; y < out_h; ++y) {
        const int32_t from_y = std::max(y - sy, 0);
        const int32_t first_x = y < sy ? 0 : sx;
        for (int32_t x = 0; x < (y < sy ? out_w : first_x); ++x) {
          const uint8_t* p = up.ptr<uint8_t>(from_y) + std::max(x - sx, 0) * 3;
          uint16_t* q = sum.ptr<uint16_t>(y) + x * 3;
          q[0] = static_cast<uint16_t>(q[0] + p[0]);
          q[1] = static_cast<uint16_t>(q[1] + p[1]);
          q[2] = static_cast<uint16_t>(q[2] + p[2]);
        }
      }
      // Frees each sub-frame as soon as it has been added, to limit memory held alongside the
      // enlarged images.
      subs[static_cast<size_t>(i)].release();
      if (!report(1, (i + 1) * 100 / n)) return KORCAM_ERR_CANCELLED;
    }
    // Wraps the caller's buffer without copying. The conversion below keeps it because size and
    // type already match.
    cv::Mat picture(out_h, out_w, CV_8UC3, out);
    sum.convertTo(picture, CV_8U, 1.0 / n);
    // Bit 0 mirrors left to right, bit 1 top to bottom, and both together turn the picture by 180
    // degrees.
    if (flip & 3) cv::flip(picture, picture, (flip & 3) == 3 ? -1 : (flip & 1) ? 1 : 0);
  } catch (const cv::Exception&) {
    return KORCAM_ERR_INVALID_ARGUMENT;
  }
  return KORCAM_ERR_NONE;
}

}  // namespace korcam
