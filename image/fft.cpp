// Two-dimensional real Fourier transform over FFTW (single precision).
#include <cstring>
#include <mutex>
#include <new>

#include <fftw3.h>

#include "image/planes.h"

namespace kp {

namespace {

// FFTW's planner and plan destruction are not thread-safe; execution is.
std::mutex& PlannerMutex() {
  static std::mutex m;
  return m;
}

void Execute(fftwf_plan plan) {
  if (!plan) return;
  fftwf_execute(plan);
  std::lock_guard<std::mutex> lock(PlannerMutex());
  fftwf_destroy_plan(plan);
}

}  // namespace

void RealFft2D(int direction, float* real, float* complex, int width, int height) {
  if (!real || !complex || width <= 0 || height <= 0) return;
  if (direction == -1) {
    fftwf_plan plan;
    {
      std::lock_guard<std::mutex> lock(PlannerMutex());
      plan = fftwf_plan_dft_r2c_2d(height, width, real, reinterpret_cast<fftwf_complex*>(complex), FFTW_ESTIMATE);
    }
    Execute(plan);
  } else if (direction == 1) {
    // The complex-to-real transform destroys its input: work on a copy.
    const std::size_t n = static_cast<std::size_t>(height) * (width / 2 + 1);
    fftwf_complex* copy = fftwf_alloc_complex(n);
    if (!copy) throw std::bad_alloc();
    std::memcpy(copy, complex, n * sizeof(fftwf_complex));
    fftwf_plan plan;
    {
      std::lock_guard<std::mutex> lock(PlannerMutex());
      plan = fftwf_plan_dft_c2r_2d(height, width, copy, real, FFTW_ESTIMATE);
    }
    Execute(plan);
    fftwf_free(copy);
  }
}

CFloatPlane CFloatPlane::ForwardFft() const {
  const int w = GetWidth(), h = GetHeight();
  if (w == 0 || h == 0) return CFloatPlane();
  CFloatPlane spectrum(2 * (w / 2 + 1), h, Uninitialised{});
  // r2c out of place keeps its input, so the const plane is only read.
  RealFft2D(-1, const_cast<float*>(GetData()), spectrum.GetData(), w, h);
  return spectrum;
}

void CFloatPlane::InverseFftInto(CFloatPlane& real) const {
  const int w = real.GetWidth(), h = real.GetHeight();
  if (w == 0 || h == 0 || &real == this) return;
  if (GetHeight() != h || GetWidth() != 2 * (w / 2 + 1)) return;
  RealFft2D(1, real.GetData(), const_cast<float*>(GetData()), w, h);
}

}  // namespace kp
