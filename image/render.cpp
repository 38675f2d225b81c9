#include "image/render.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace kp {

namespace {

// Defaults as 0x00BBGGRR: black, red, green, blue, yellow, magenta, cyan,
// dark red, dark green, dark blue, olive, purple, teal.
std::atomic<std::uint32_t> g_countColors[kCountColors] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF,
                                                          0xFF00FF, 0xFFFF00, 0x000080, 0x008000, 0x800000,
                                                          0x008080, 0x800080, 0x808000};

int CountIndex(int i) { return ((i % kCountColors) + kCountColors) % kCountColors; }

pellcam::RGBTRIPLE TripleOf(std::uint32_t ref) {
  return pellcam::RGBTRIPLE{static_cast<std::uint8_t>(ref >> 16), static_cast<std::uint8_t>(ref >> 8),
                            static_cast<std::uint8_t>(ref)};
}

// Paints every pixel whose code is non-zero with its count colour. Codes
// are mostly 0, so runs of eight zero codes are skipped at once.
void PaintCodes(const std::uint8_t* codes, std::size_t n, std::uint8_t* buffer) {
  pellcam::RGBTRIPLE table[256];
  for (int v = 0; v < 256; ++v) table[v] = GetCountColorTriple(v);
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, codes + i, 8);
      if (!word) {
        i += 8;
        continue;
      }
    }
    const std::size_t end = std::min(n, i + 8);
    for (; i < end; ++i) {
      const std::uint8_t c = codes[i];
      if (!c) continue;
      std::uint8_t* px = buffer + i * 3;
      px[0] = table[c].rgbtBlue;
      px[1] = table[c].rgbtGreen;
      px[2] = table[c].rgbtRed;
    }
  }
}

// First top-level contour of the tree (no parent, no previous sibling).
int FirstContour(const std::vector<cv::Vec4i>& hierarchy) {
  for (std::size_t i = 0; i < hierarchy.size(); ++i)
    if (hierarchy[i][3] < 0 && hierarchy[i][1] < 0) return static_cast<int>(i);
  return hierarchy.empty() ? -1 : 0;
}

}  // namespace

pellcam::RGBTRIPLE GetCountColorTriple(int i) {
  return TripleOf(g_countColors[CountIndex(i)].load(std::memory_order_relaxed));
}

std::uint32_t GetCountColorRef(int i) { return g_countColors[CountIndex(i)].load(std::memory_order_relaxed); }

void SetCountColor(int i, std::uint32_t colorRef) {
  g_countColors[CountIndex(i)].store(colorRef & 0xFFFFFF, std::memory_order_relaxed);
}

void CBytePlane::DrawOverlayCodes(int flags, int labelSize) {
  cv::Mat& plane = m_mat;
  if (plane.empty()) return;
  const std::size_t n = plane.total();

  // Fills first; outlines and numbers are drawn on top of them at the end.
  std::unique_ptr<std::uint8_t[]> fill(new std::uint8_t[n]);
  const std::uint8_t outside = (flags & kOverlayOutside) ? 2 : 0;
  const std::uint8_t inside = (flags & kOverlayInside) ? 1 : 0;
  const std::uint8_t* src = plane.data;
  for (std::size_t i = 0; i < n; ++i) fill[i] = src[i] ? inside : outside;

  std::vector<std::vector<cv::Point>> contours;
  std::vector<cv::Vec4i> hierarchy;
  try {
    // As in the cell count, the outer pixel frame is left out of the search.
    cv::Mat search = plane.clone();
    search.row(0).setTo(0);
    search.row(search.rows - 1).setTo(0);
    search.col(0).setTo(0);
    search.col(search.cols - 1).setTo(0);
    cv::findContours(search, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
  } catch (const cv::Exception&) {
    return;
  }
  // Without contours an empty plane is left as it is; a selection lying only
  // on the frame still gets its fills rather than showing its raw values.
  if (contours.empty() && cv::countNonZero(plane) == 0) return;

  plane.setTo(0);
  const double scale = labelSize * 0.038;
  // Depth first: a contour, its children, then the next one on its level.
  int number = 0;
  for (int i = FirstContour(hierarchy); i >= 0;) {
    ++number;
    try {
      if (flags & kOverlayOutlines) cv::polylines(plane, contours[i], true, cv::Scalar(3), 1, cv::LINE_8);
      if (flags & kOverlayNumbers) {
        const cv::Point& first = contours[i].front();
        cv::putText(plane, std::to_string(number), cv::Point(first.x, first.y - 3), cv::FONT_HERSHEY_PLAIN, scale,
                    cv::Scalar(4), 1, cv::LINE_8);
      }
    } catch (const cv::Exception&) {
    }
    if (hierarchy[i][2] >= 0) {
      i = hierarchy[i][2];
      continue;
    }
    while (i >= 0 && hierarchy[i][0] < 0) i = hierarchy[i][3];
    if (i >= 0) i = hierarchy[i][0];
  }

  std::uint8_t* dst = plane.data;
  for (std::size_t i = 0; i < n; ++i) dst[i] = std::max(dst[i], fill[i]);
}

void RenderDisplay(const CPlanarImage& image, std::uint8_t* buffer, int flags, int labelSize, int& width, int& height) {
  width = image.GetWidth();
  height = image.GetHeight();
  if (!buffer || !image.GetData() || width <= 0 || height <= 0) return;
  const std::size_t n = image.GetPlaneSize();

  // Interleave blue, green, red (a grey plane three times).
  const bool colour = image.IsColor();
  auto plane = [&](int index) {
    return cv::Mat(height, width, CV_8UC1, const_cast<std::uint8_t*>(image.GetPlane(index)));
  };
  const cv::Mat channels[3] = {plane(colour ? 2 : 0), plane(colour ? 1 : 0), plane(0)};
  cv::Mat out(height, width, CV_8UC3, buffer);
  try {
    cv::merge(channels, 3, out);
  } catch (const cv::Exception&) {
    return;
  }

  const std::uint8_t* mask = image.GetOverlayMask();
  if (flags & kOverlayRaw) {
    PaintCodes(mask, n, buffer);
  } else if (image.HasOverlay()) {
    CBytePlane codes = image.OverlayToBytePlane();
    codes.DrawOverlayCodes(flags, labelSize);
    PaintCodes(codes.GetBytes(), n, buffer);
  }
}

void RenderThumbnail(const CPlanarImage& image, int side, std::uint8_t* dst, int bitsPerPixel) {
  if (!dst || side <= 0 || bitsPerPixel <= 0) return;
  const std::size_t bytesPerPixel = static_cast<std::size_t>(bitsPerPixel) / 8;
  const std::size_t stride = static_cast<std::size_t>(side) * bitsPerPixel / 8;
  std::memset(dst, 255, stride * side);
  const int w = image.GetWidth(), h = image.GetHeight();
  if (bitsPerPixel < 24 || !image.GetData() || w <= 0 || h <= 0) return;

  // Scale e = max(w, h) / side; sides floor(w / e) and floor(h / e), exactly.
  const std::int64_t longest = std::max(w, h);
  const int n = static_cast<int>(std::int64_t{w} * side / longest);
  const int m = static_cast<int>(std::int64_t{h} * side / longest);
  if (n < 1 || m < 1) return;  // thinner than one thumbnail pixel: nothing to show

  // A side of one pixel samples the middle line of the image.
  std::vector<int> cols(n), rows(m);
  for (int k = 0; k < n; ++k) cols[k] = n > 1 ? static_cast<int>(std::int64_t{w - 1} * k / (n - 1)) : (w - 1) / 2;
  for (int l = 0; l < m; ++l) rows[l] = m > 1 ? static_cast<int>(std::int64_t{h - 1} * l / (m - 1)) : (h - 1) / 2;

  const int left = (side - n) / 2, top = (side - m) / 2;
  const bool colour = image.IsColor();
  const std::uint8_t* p0 = image.GetPlane(0);
  const std::uint8_t* p1 = colour ? image.GetPlane(1) : p0;
  const std::uint8_t* p2 = colour ? image.GetPlane(2) : p0;
  for (int l = 0; l < m; ++l) {
    const std::size_t srcRow = static_cast<std::size_t>(rows[l]) * w;
    std::uint8_t* out = dst + static_cast<std::size_t>(top + l) * stride + left * bytesPerPixel;
    for (int k = 0; k < n; ++k, out += bytesPerPixel) {
      const std::size_t at = srcRow + cols[k];
      out[0] = p2[at];
      out[1] = p1[at];
      out[2] = p0[at];
    }
  }
}

void ToPackedBgrDib(const CPlanarImage& image, pellcam::BITMAPINFOHEADER& header, std::uint8_t* dst) {
  const int w = image.GetWidth(), h = image.GetHeight();
  header = pellcam::BITMAPINFOHEADER{};
  header.biWidth = w;
  header.biHeight = h;
  if (!dst || !image.GetData() || w <= 0 || h <= 0) return;
  const bool colour = image.IsColor();
  const std::uint8_t* p0 = image.GetPlane(0);
  const std::uint8_t* p1 = colour ? image.GetPlane(1) : p0;
  const std::uint8_t* p2 = colour ? image.GetPlane(2) : p0;
  for (int i = 0; i < h; ++i) {
    const std::size_t srcRow = static_cast<std::size_t>(h - 1 - i) * w;
    std::uint8_t* out = dst + static_cast<std::size_t>(i) * w * 3;
    for (int x = 0; x < w; ++x, out += 3) {
      out[0] = p2[srcRow + x];
      out[1] = p1[srcRow + x];
      out[2] = p0[srcRow + x];
    }
  }
}

}  // namespace kp
