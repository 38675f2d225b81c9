#pragma once
// Image work spread over OpenCV's thread pool (its size is cv::setNumThreads).
#include <algorithm>
#include <cstddef>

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

}  // namespace kp
