#include "image/plain_bmp.h"

#include <cstdint>
#include <new>

#include "image/target_clones.h"
#include "image/image_files.h"
#include "image/parallel.h"

namespace kp {

namespace {

std::uint32_t Le16(const unsigned char* p) { return p[0] | (std::uint32_t{p[1]} << 8); }
std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// Blue, green, red bytes of n pixels into the red, green and blue planes.
KP_CLONES("arch=x86-64-v4", "avx2", "default") void SplitBgr(const unsigned char* __restrict bgr,
                                                                                   int n, std::uint8_t* __restrict r,
                                                                                   std::uint8_t* __restrict g,
                                                                                   std::uint8_t* __restrict b) {
  for (int i = 0; i < n; ++i) {
    b[i] = bgr[3 * i];
    g[i] = bgr[3 * i + 1];
    r[i] = bgr[3 * i + 2];
  }
}

}  // namespace

int ReadPlainBmp(const unsigned char* data, std::size_t bytes, CPlanarImage& image) {
  constexpr std::size_t kFileHeader = 14;
  if (!data || bytes < kFileHeader + 40 || data[0] != 'B' || data[1] != 'M') return 0;
  const std::uint32_t offset = Le32(data + 10), info = Le32(data + 14);
  // Only the plain and the later information headers, with no colour masks
  // or gap before the rows (those go the general way).
  if ((info != 40 && info != 108 && info != 124) || offset != kFileHeader + info || offset > bytes) return 0;
  const auto width = static_cast<std::int32_t>(Le32(data + 18));
  const auto height = static_cast<std::int32_t>(Le32(data + 22));
  if (Le16(data + 26) != 1 || Le16(data + 28) != 24 || Le32(data + 30) != 0) return 0;
  if (width <= 0 || height == 0 || height == INT32_MIN) return 0;
  const bool topDown = height < 0;
  const std::int32_t rows = topDown ? -height : height;
  if (width > kMaxFileImageSide || rows > kMaxFileImageSide) return 0;
  if (width < kPictureGranule || rows < kPictureGranule || !AcceptableFileImageSize(width, rows)) return 0;
  // Rows are padded to 4 bytes; all of them must be in the file.
  const std::uint64_t stride = (std::uint64_t{static_cast<std::uint32_t>(width)} * 3 + 3) / 4 * 4;
  if ((bytes - offset) / stride < static_cast<std::uint64_t>(rows)) return 0;
  try {
    const int w = width & ~(kPictureGranule - 1), h = rows & ~(kPictureGranule - 1);
    CPlanarImage read;
    read.Create(w, h, 3);
    const unsigned char* const pixels = data + offset;
    ParallelFor(static_cast<std::size_t>(h), 64, [&](std::size_t begin, std::size_t end) {
      for (std::size_t r = begin; r < end; ++r) {
        // Bottom-up files hold the top image row last.
        const std::size_t fileRow = topDown ? r : static_cast<std::size_t>(rows) - 1 - r;
        const std::size_t at = r * static_cast<std::size_t>(w);
        SplitBgr(pixels + fileRow * stride, w, read.GetPlane(0) + at, read.GetPlane(1) + at, read.GetPlane(2) + at);
      }
    });
    image = std::move(read);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace kp
