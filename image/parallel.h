#pragma once
// Image work spread over OpenCV's thread pool (its size is cv::setNumThreads).
#include <algorithm>
#include <cstddef>
#include <utility>

#include <opencv2/core.hpp>

namespace kp {

// fn(begin, end) over [0, count) in pieces of grain items (the last one
// shorter), on the pool; a single piece runs on the calling thread. Pieces
// must not depend on each other.
template <typename Fn>
void ParallelFor(std::size_t count, std::size_t grain, Fn&& fn) {
  if (count == 0) return;
  grain = std::max<std::size_t>(1, grain);
  const std::size_t pieces = (count + grain - 1) / grain;
  if (pieces <= 1) {
    fn(std::size_t{0}, count);
    return;
  }
  cv::parallel_for_(cv::Range(0, static_cast<int>(pieces)), [&](const cv::Range& r) {
    fn(static_cast<std::size_t>(r.start) * grain, std::min(count, static_cast<std::size_t>(r.end) * grain));
  });
}

// Pixels per parallel piece of the pixel-by-pixel loops: enough to stream
// well, and few enough that the pool's threads share a 1 MP picture evenly
// even when one of them runs slower than the others.
inline constexpr std::size_t kPixelsPerPiece = 16 * 1024;

// fn(begin, end) over [0, count) in pieces of at most maxGrain items, as many
// pieces as a whole number of rounds of the pool's threads where the count
// allows, so that no thread is left with one piece more than the others on
// small pictures. Piece starts are multiples of 64 (whole cache lines of
// bytes).
template <typename Fn>
void ParallelForEven(std::size_t count, std::size_t maxGrain, Fn&& fn) {
  constexpr std::size_t kAlign = 64;
  if (count == 0) return;
  maxGrain = std::max(kAlign, maxGrain);
  std::size_t pieces = (count + maxGrain - 1) / maxGrain;
  const auto threads = static_cast<std::size_t>(std::max(1, cv::getNumThreads()));
  if (pieces > 1 && threads > 1) pieces = (pieces + threads - 1) / threads * threads;
  // Rounding up to whole lines can leave a last, shorter piece.
  const std::size_t grain = (std::max<std::size_t>(1, count / pieces) + kAlign - 1) / kAlign * kAlign;
  ParallelFor(count, grain, std::forward<Fn>(fn));
}

}  // namespace kp
