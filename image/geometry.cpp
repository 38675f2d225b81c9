#include "image/geometry.h"

#include <cstring>
#include <memory>

#include <opencv2/core.hpp>

namespace kp {

namespace {

int PlaneCount(const CPlanarImage& image) { return image.GetChannels() + 2; }

bool SameFormat(const CPlanarImage& a, const CPlanarImage& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           a.GetChannels() == b.GetChannels() && a.GetData() != nullptr && b.GetData() != nullptr;
}

// Mirrors every plane of src into dst with cv::flip's code (0 top-bottom,
// 1 left-right, -1 both). dst may be src.
void FlipPlanes(const CPlanarImage& src, CPlanarImage& dst, int code)
{
    if (!SameFormat(src, dst))
        return;
    const int w = src.GetWidth();
    const int h = src.GetHeight();
    for (int p = 0; p < PlaneCount(src); ++p) {
        const cv::Mat from(h, w, CV_8UC1, const_cast<std::uint8_t*>(src.GetPlane(p)));
        cv::Mat to(h, w, CV_8UC1, dst.GetPlane(p));
        try {
            if (from.data == to.data)
                cv::flip(from.clone(), to, code);
            else
                cv::flip(from, to, code);
        } catch (const cv::Exception&) {
            // The plane stays as it was.
        }
    }
}

// Tiles keep the column reads of the source within a few cache lines.
constexpr int kTile = 32;

// Writes the w x h plane src rotated by 90 degrees into the h x w plane dst:
// counter-clockwise source (r, c) -> (w - 1 - c, r); clockwise (r, c) -> (c, h - 1 - r).
void RotatePlane(const std::uint8_t* src, int w, int h, std::uint8_t* dst, bool left)
{
    // dst has w rows of h bytes.
    for (int i0 = 0; i0 < w; i0 += kTile) {
        const int i1 = i0 + kTile < w ? i0 + kTile : w;
        for (int j0 = 0; j0 < h; j0 += kTile) {
            const int j1 = j0 + kTile < h ? j0 + kTile : h;
            for (int i = i0; i < i1; ++i) {
                std::uint8_t* d = dst + static_cast<std::size_t>(i) * h;
                if (left) {
                    // dst (i, j) = src (j, w - 1 - i)
                    const std::uint8_t* s = src + (w - 1 - i);
                    for (int j = j0; j < j1; ++j)
                        d[j] = s[static_cast<std::size_t>(j) * w];
                } else {
                    // dst (i, j) = src (h - 1 - j, i)
                    const std::uint8_t* s = src + i;
                    for (int j = j0; j < j1; ++j)
                        d[j] = s[static_cast<std::size_t>(h - 1 - j) * w];
                }
            }
        }
    }
}

void Rotate90(const CPlanarImage& src, CPlanarImage& target, bool left)
{
    if (src.GetData() == nullptr || target.GetData() == nullptr ||
        target.GetChannels() != src.GetChannels() || target.GetDataSize() != src.GetDataSize())
        return;
    const int w = src.GetWidth();
    const int h = src.GetHeight();
    double xInterval = 1.0, yInterval = 1.0, magnification = 100.0;
    src.GetCalibration(xInterval, yInterval, magnification);

    // Rotating an image into itself works from a copy of its planes.
    std::unique_ptr<std::uint8_t[]> copy;
    const std::uint8_t* from = src.GetData();
    if (&src == &target) {
        copy = std::make_unique<std::uint8_t[]>(src.GetDataSize());
        std::memcpy(copy.get(), from, src.GetDataSize());
        from = copy.get();
    }
    target.SetGeometry(h, w, yInterval, xInterval);
    const std::size_t planeSize = static_cast<std::size_t>(w) * h;
    for (int p = 0; p < PlaneCount(src); ++p)
        RotatePlane(from + p * planeSize, w, h, target.GetPlane(p), left);
}

}  // namespace

void CPlanarImage::RotateLeft(CPlanarImage& target) const { Rotate90(*this, target, true); }

void CPlanarImage::RotateRight(CPlanarImage& target) const { Rotate90(*this, target, false); }

void Rotate180(const CPlanarImage& src, CPlanarImage& dst) { FlipPlanes(src, dst, -1); }

void FlipHorizontal(const CPlanarImage& src, CPlanarImage& dst) { FlipPlanes(src, dst, 1); }

void FlipVertical(const CPlanarImage& src, CPlanarImage& dst) { FlipPlanes(src, dst, 0); }

void FlipBoth(const CPlanarImage& src, CPlanarImage& dst) { FlipPlanes(src, dst, -1); }

}  // namespace kp
