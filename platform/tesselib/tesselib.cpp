#include "platform/tesselib/tesselib.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace {

constexpr int kMinSide = 16;
constexpr int kMaxSide = 65536;
constexpr int kCoarseSide = 512;  // the coarse search runs at most this wide
constexpr int kPeaks = 8;         // correlation peaks tried at the coarse level
constexpr double kMinCorrelation = 0.25;

bool ValidFormat(int width, int height, int channels) {
  return width >= kMinSide && height >= kMinSide && width <= kMaxSide && height <= kMaxSide &&
         (channels == 1 || channels == 3);
}

// Mean of the planes as floats.
cv::Mat Grey(const unsigned char* pixels, int width, int height, int channels) {
  cv::Mat grey(height, width, CV_32F, cv::Scalar(0));
  const std::size_t plane = static_cast<std::size_t>(width) * height;
  for (int c = 0; c < channels; ++c) {
    cv::Mat p(height, width, CV_8U, const_cast<unsigned char*>(pixels + c * plane));
    cv::accumulate(p, grey);
  }
  if (channels > 1) grey *= 1.0 / channels;
  return grey;
}

// Overlap of b placed at (dx, dy) on a (b's pixel q is a's pixel q + d).
bool Overlap(const cv::Size& size, int dx, int dy, cv::Rect& inA, cv::Rect& inB) {
  const int x0 = std::max(0, dx), x1 = std::min(size.width, size.width + dx);
  const int y0 = std::max(0, dy), y1 = std::min(size.height, size.height + dy);
  if (x1 <= x0 || y1 <= y0) return false;
  inA = cv::Rect(x0, y0, x1 - x0, y1 - y0);
  inB = cv::Rect(x0 - dx, y0 - dy, x1 - x0, y1 - y0);
  return true;
}

// Normalised cross-correlation over the overlap; -2 when the overlap is
// smaller than the minimum or featureless.
double Correlation(const cv::Mat& a, const cv::Mat& b, int dx, int dy) {
  cv::Rect ra, rb;
  if (!Overlap(a.size(), dx, dy, ra, rb)) return -2.0;
  const int minW = std::max(8, a.cols / 16), minH = std::max(8, a.rows / 16);
  if (ra.width < std::min(minW, a.cols) || ra.height < std::min(minH, a.rows)) return -2.0;
  const cv::Mat pa = a(ra), pb = b(rb);
  const double n = static_cast<double>(ra.area());
  const double ma = cv::sum(pa)[0] / n, mb = cv::sum(pb)[0] / n;
  const double sab = pa.dot(pb) - n * ma * mb;
  const double saa = pa.dot(pa) - n * ma * ma;
  const double sbb = pb.dot(pb) - n * mb * mb;
  if (saa <= 1e-6 * n || sbb <= 1e-6 * n) return -2.0;
  return sab / std::sqrt(saa * sbb);
}

// Phase-correlation surface: its peaks lie at the shifts d (modulo the size)
// with b(q) = a(q + d).
cv::Mat PhaseSurface(const cv::Mat& a, const cv::Mat& b) {
  auto prepare = [](const cv::Mat& m) {
    cv::Mat out = m - cv::mean(m)[0];
    // A narrow taper at the borders keeps the frame's edges from dominating
    // while leaving the overlap strips, which lie at the borders, mostly whole.
    const int bx = std::max(1, m.cols / 16), by = std::max(1, m.rows / 16);
    for (int y = 0; y < m.rows; ++y) {
      const float wy =
          y < by ? 0.5f - 0.5f * std::cos(float(CV_PI) * (y + 0.5f) / by)
                 : (y >= m.rows - by ? 0.5f - 0.5f * std::cos(float(CV_PI) * (m.rows - y - 0.5f) / by) : 1.0f);
      float* row = out.ptr<float>(y);
      for (int x = 0; x < m.cols; ++x) {
        const float wx =
            x < bx ? 0.5f - 0.5f * std::cos(float(CV_PI) * (x + 0.5f) / bx)
                   : (x >= m.cols - bx ? 0.5f - 0.5f * std::cos(float(CV_PI) * (m.cols - x - 0.5f) / bx) : 1.0f);
        row[x] *= wx * wy;
      }
    }
    cv::Mat spectrum;
    cv::dft(out, spectrum, cv::DFT_COMPLEX_OUTPUT);
    return spectrum;
  };
  const cv::Mat fa = prepare(a), fb = prepare(b);
  cv::Mat cross;
  cv::mulSpectrums(fa, fb, cross, 0, true);
  std::vector<cv::Mat> parts;
  cv::split(cross, parts);
  cv::Mat magnitude;
  cv::magnitude(parts[0], parts[1], magnitude);
  magnitude += 1e-6f;
  parts[0] /= magnitude;
  parts[1] /= magnitude;
  cv::merge(parts, cross);
  cv::Mat surface;
  cv::idft(cross, surface, cv::DFT_REAL_OUTPUT);
  return surface;
}

std::vector<cv::Point> Peaks(cv::Mat surface, int count) {
  std::vector<cv::Point> peaks;
  for (int i = 0; i < count; ++i) {
    double best = 0;
    cv::Point at;
    cv::minMaxLoc(surface, nullptr, &best, nullptr, &at);
    if (!(best > 0)) break;
    peaks.push_back(at);
    // Suppress the neighbourhood, wrapping round as the surface does.
    for (int y = -2; y <= 2; ++y) {
      for (int x = -2; x <= 2; ++x) {
        const int yy = (at.y + y + surface.rows) % surface.rows, xx = (at.x + x + surface.cols) % surface.cols;
        surface.at<float>(yy, xx) = 0.0f;
      }
    }
  }
  return peaks;
}

class Aligner {
 public:
  Aligner(int width, int height, int channels, bool smallShifts)
      : m_width(width), m_height(height), m_channels(channels), m_small(smallShifts) {}

  bool Align(const unsigned char* previous, const unsigned char* current, double& dx, double& dy) const {
    if (!previous || !current) return false;
    // Pyramid of grey levels, full size first.
    std::vector<cv::Mat> pa{Grey(previous, m_width, m_height, m_channels)};
    std::vector<cv::Mat> pb{Grey(current, m_width, m_height, m_channels)};
    while (std::max(pa.back().cols, pa.back().rows) > kCoarseSide && std::min(pa.back().cols, pa.back().rows) >= 64) {
      cv::Mat a, b;
      cv::pyrDown(pa.back(), a);
      cv::pyrDown(pb.back(), b);
      pa.push_back(a);
      pb.push_back(b);
    }
    const cv::Mat& ca = pa.back();
    const cv::Mat& cb = pb.back();

    // Coarse: each correlation peak and its aliases, judged by correlation.
    double best = -2.0;
    cv::Point bestShift;
    for (const cv::Point& p : Peaks(PhaseSurface(ca, cb), kPeaks)) {
      for (int ax = 0; ax < 2; ++ax) {
        for (int ay = 0; ay < 2; ++ay) {
          const int sx = p.x - ax * ca.cols, sy = p.y - ay * ca.rows;
          if (m_small && (std::abs(sx) > ca.cols / 2 || std::abs(sy) > ca.rows / 2)) continue;
          const double score = Correlation(ca, cb, sx, sy);
          if (score > best) {
            best = score;
            bestShift = {sx, sy};
          }
        }
      }
    }
    if (best < kMinCorrelation) return false;

    // Finer levels: double and search the 3 x 3 neighbourhood.
    cv::Point shift = bestShift;
    for (int level = static_cast<int>(pa.size()) - 2; level >= 0; --level) {
      shift *= 2;
      double levelBest = -2.0;
      cv::Point levelShift = shift;
      for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
          const double score = Correlation(pa[level], pb[level], shift.x + x, shift.y + y);
          if (score > levelBest) {
            levelBest = score;
            levelShift = {shift.x + x, shift.y + y};
          }
        }
      }
      shift = levelShift;
      best = levelBest;
    }
    if (best < kMinCorrelation) return false;

    // Sub-pixel: a parabola through the correlation at the neighbours.
    auto vertex = [](double minus, double centre, double plus) {
      const double curvature = minus - 2.0 * centre + plus;
      if (minus < -1.5 || plus < -1.5 || curvature >= 0.0) return 0.0;
      return std::clamp(0.5 * (minus - plus) / curvature, -0.5, 0.5);
    };
    const cv::Mat& a = pa.front();
    const cv::Mat& b = pb.front();
    const double fx = vertex(Correlation(a, b, shift.x - 1, shift.y), best, Correlation(a, b, shift.x + 1, shift.y));
    const double fy = vertex(Correlation(a, b, shift.x, shift.y - 1), best, Correlation(a, b, shift.x, shift.y + 1));
    // Steps of 1/64 pixel: finer digits are noise, and they would tip
    // whole-pixel offsets below the integer.
    const double rx = std::round((shift.x + fx) * 64.0) / 64.0, ry = std::round((shift.y + fy) * 64.0) / 64.0;
    if (!std::isfinite(rx) || !std::isfinite(ry)) return false;
    dx = rx;
    dy = ry;
    return true;
  }

 private:
  int m_width, m_height, m_channels;
  bool m_small;
};

struct Stitcher {
  Aligner aligner;
};
struct Displacer {
  Aligner aligner;
};

// Laplacian-pyramid fusion of single planes: details by largest magnitude,
// the coarsest level averaged.
class Fuser {
 public:
  Fuser(int width, int height) : m_width(width), m_height(height) {
    int levels = 0;
    int side = std::min(width, height);
    while (side >= 32 && levels < 6) {
      side = (side + 1) / 2;
      ++levels;
    }
    m_levels = levels;
  }

  bool SetBasis(const unsigned char* plane) {
    m_count = 0;
    if (!plane) {
      m_pyramid.clear();
      return false;
    }
    Build(plane, m_pyramid);
    m_count = 1;
    return true;
  }

  bool AddSlice(const unsigned char* plane) {
    if (m_count == 0 || !plane) return false;
    Build(plane, m_slice);
    for (int k = 0; k < m_levels; ++k) KeepLarger(m_slice[k], m_pyramid[k]);
    m_pyramid[m_levels] += m_slice[m_levels];
    ++m_count;
    return true;
  }

  bool Out(unsigned char* output) const {
    if (m_count == 0 || !output) return false;
    // Collapsed in the slice pyramid's planes (scratch between slices), so
    // the output costs no planes of its own.
    std::vector<cv::Mat>& image = m_slice;
    image.resize(static_cast<std::size_t>(m_levels) + 1);
    image[m_levels] = m_pyramid[m_levels] / static_cast<double>(m_count);
    for (int k = m_levels - 1; k >= 0; --k) {
      cv::pyrUp(image[k + 1], image[k], m_pyramid[k].size());
      image[k] += m_pyramid[k];
    }
    cv::Mat out(m_height, m_width, CV_8U, output);
    image[0].convertTo(out, CV_8U);  // rounds and saturates
    return true;
  }

 private:
  // The plane's pyramid into levels; the buffers of an earlier pyramid of
  // the same size are reused. Each level is reduced before it loses its
  // expansion, and level 0's expansion is written over level 0 itself and
  // taken from the bytes again (exact in float), so the one scratch plane
  // need only be level 1's size.
  void Build(const unsigned char* plane, std::vector<cv::Mat>& levels) {
    cv::Mat bytes(m_height, m_width, CV_8U, const_cast<unsigned char*>(plane));
    levels.resize(static_cast<std::size_t>(m_levels) + 1);
    bytes.convertTo(levels[0], CV_32F);
    for (int k = 0; k < m_levels; ++k) cv::pyrDown(levels[k], levels[k + 1]);
    if (m_levels == 0) return;
    cv::pyrUp(levels[1], levels[0], levels[0].size());
    cv::parallel_for_(cv::Range(0, m_height), [&](const cv::Range& rows) {
      for (int r = rows.start; r < rows.end; ++r) {
        const unsigned char* b = plane + static_cast<std::size_t>(r) * m_width;
        float* d = levels[0].ptr<float>(r);
        for (int c = 0; c < m_width; ++c) d[c] = static_cast<float>(b[c]) - d[c];
      }
    });
    if (m_levels >= 2) m_up.create(levels[1].size(), CV_32F);
    for (int k = 1; k < m_levels; ++k) {
      // A header of level k's size over the one scratch plane.
      cv::Mat up(levels[k].size(), CV_32F, m_up.data);
      cv::pyrUp(levels[k + 1], up, levels[k].size());
      levels[k] -= up;
    }
  }

  // Every coefficient of kept whose magnitude is below the slice's takes the slice's.
  static void KeepLarger(const cv::Mat& slice, cv::Mat& kept) {
    cv::parallel_for_(cv::Range(0, kept.rows), [&](const cv::Range& rows) {
      for (int r = rows.start; r < rows.end; ++r) {
        const float* s = slice.ptr<float>(r);
        float* k = kept.ptr<float>(r);
        for (int c = 0; c < kept.cols; ++c) k[c] = std::fabs(s[c]) > std::fabs(k[c]) ? s[c] : k[c];
      }
    });
  }

  int m_width, m_height, m_levels = 0;
  int m_count = 0;
  std::vector<cv::Mat> m_pyramid;
  mutable std::vector<cv::Mat> m_slice;  // the slice's pyramid; Out's collapse scratch
  cv::Mat m_up;                          // expansion scratch, level 1's size
};

template <class F>
int Guard(F&& f) {
  try {
    return f() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

extern "C" {

void* create_stitcher(int width, int height, int channels) {
  if (!ValidFormat(width, height, channels)) return nullptr;
  return new (std::nothrow) Stitcher{Aligner(width, height, channels, false)};
}

int stitcher_align(void* stitcher, const unsigned char* previous, const unsigned char* current, double* dx,
                   double* dy) {
  if (!stitcher || !dx || !dy) return 0;
  return Guard([&] { return static_cast<Stitcher*>(stitcher)->aligner.Align(previous, current, *dx, *dy); });
}

void remove_stitcher(void* stitcher) { delete static_cast<Stitcher*>(stitcher); }

void* create_fuser(int width, int height) {
  if (!ValidFormat(width, height, 1)) return nullptr;
  return new (std::nothrow) Fuser(width, height);
}

int fuser_set_basis(void* fuser, const unsigned char* plane) {
  if (!fuser) return 0;
  return Guard([&] { return static_cast<Fuser*>(fuser)->SetBasis(plane); });
}

int fuser_add_slice(void* fuser, const unsigned char* plane) {
  if (!fuser) return 0;
  return Guard([&] { return static_cast<Fuser*>(fuser)->AddSlice(plane); });
}

int fuser_out_final(void* fuser, unsigned char* output, int reserved1, int reserved2) {
  if (!fuser || reserved1 != 0 || reserved2 != 0) return 0;
  return Guard([&] { return static_cast<const Fuser*>(fuser)->Out(output); });
}

void remove_fuser(void* fuser) { delete static_cast<Fuser*>(fuser); }

void* create_displacer(int width, int height, int channels) {
  if (!ValidFormat(width, height, channels)) return nullptr;
  return new (std::nothrow) Displacer{Aligner(width, height, channels, true)};
}

int displacer_shift(void* displacer, const unsigned char* previous, const unsigned char* current, double* dx,
                    double* dy) {
  if (!displacer || !dx || !dy) return 0;
  return Guard([&] { return static_cast<Displacer*>(displacer)->aligner.Align(previous, current, *dx, *dy); });
}

void remove_displacer(void* displacer) { delete static_cast<Displacer*>(displacer); }

}  // extern "C"
