// The older own image format ".meg" (read only; nothing writes it):
//   double magnification, int width, int height, int channels, int mask flag,
//   double X interval, double Y interval (both in thousandths of the unit the
//   image uses), then channels * width * height bytes of colour planes (rows
//   from the top; a colour file stores value, saturation, hue), then, when
//   the mask flag is set, one int per pixel (non-zero: selected).
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "image/hsv.h"
#include "image/image_files.h"
#include "platform/system/archive.h"

namespace kp {

int CPlanarImage::ReadMegFile(const std::string& path) {
  if (m_data) return 0;
  try {
    CArchive ar(path, CArchive::load);
    if (!ar.IsOpen()) return 0;
    double magnification = 0, xInterval = 0, yInterval = 0;
    std::int32_t width = 0, height = 0, channels = 0, maskFlag = 0;
    ar >> magnification >> width >> height >> channels >> maskFlag >> xInterval >> yInterval;
    if (!AcceptableFileImageSize(width, height) || (channels != 1 && channels != 3)) return 0;
    const std::uint64_t plane = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    const std::uint64_t needed = plane * static_cast<std::uint64_t>(channels) + (maskFlag ? 4 * plane : 0);
    if (needed > ar.Remaining()) return 0;

    CPlanarImage image;
    image.Create(width, height, channels, nullptr, xInterval * 1000.0, yInterval * 1000.0, magnification);
    const std::size_t n = image.GetPlaneSize();
    ar.Read(image.GetData(), n * static_cast<std::size_t>(channels));
    if (channels == 3) {
      std::uint8_t* v = image.GetPlane(0);
      std::uint8_t* s = image.GetPlane(1);
      std::uint8_t* h = image.GetPlane(2);
      for (std::size_t i = 0; i < n; ++i) HsvToRgbBytes(h[i], s[i], v[i], v[i], s[i], h[i]);
    }
    if (maskFlag) {
      std::uint8_t* overlay = image.GetOverlayMask();
      // Little-endian ints: only whether one is zero matters.
      std::vector<std::uint8_t> chunk(4 * std::min<std::size_t>(n, 65536));
      for (std::size_t done = 0; done < n;) {
        const std::size_t count = std::min(chunk.size() / 4, n - done);
        ar.Read(chunk.data(), 4 * count);
        for (std::size_t k = 0; k < count; ++k) {
          const std::uint8_t* b = chunk.data() + 4 * k;
          overlay[done + k] = (b[0] | b[1] | b[2] | b[3]) != 0 ? 1 : 0;
        }
        done += count;
      }
    }
    *this = std::move(image);
    return 1;
  } catch (const CArchiveException&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace kp
