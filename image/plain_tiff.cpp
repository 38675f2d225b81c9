#include "image/plain_tiff.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <opencv2/core.hpp>

#include "image/image_files.h"
#include "image/parallel.h"
#include "image/scratch.h"

namespace kp {

namespace {

// libtiff reading from a block of memory.
struct MemoryFile {
  const unsigned char* data;
  toff_t size;
  toff_t at;
};

tmsize_t Read(thandle_t h, void* buffer, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  if (n < 0) return -1;
  const toff_t left = f->at < f->size ? f->size - f->at : 0;
  const toff_t count = std::min<toff_t>(left, static_cast<toff_t>(n));
  std::memcpy(buffer, f->data + f->at, static_cast<std::size_t>(count));
  f->at += count;
  return static_cast<tmsize_t>(count);
}
tmsize_t Write(thandle_t, void*, tmsize_t) { return -1; }
toff_t Seek(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  const toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->at : f->size;
  f->at = base + offset;
  return f->at;
}
int Close(thandle_t) { return 0; }
toff_t Size(thandle_t h) { return static_cast<MemoryFile*>(h)->size; }
int Map(thandle_t, void**, toff_t*) { return 0; }
void Unmap(thandle_t, void*, toff_t) {}

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

template <typename T>
bool Field(TIFF* tif, ttag_t tag, T& value) {
  return TIFFGetFieldDefaulted(tif, tag, &value) == 1;
}

}  // namespace

int ReadPlainTiff(const std::string& path, CPlanarImage& image) {
  try {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return 0;
    const long length = std::ftell(file.get());
    if (length <= 8 || std::fseek(file.get(), 0, SEEK_SET) != 0) return 0;
    const std::size_t bytes = static_cast<std::size_t>(length);
    // Images this large are common, so the buffer comes from the scratch pool.
    CScratch buffer(bytes);
    if (std::fread(buffer.Data(), 1, bytes, file.get()) != bytes) return 0;
    file.reset();
    return ReadPlainTiff(buffer.As<const unsigned char>(), bytes, image);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int ReadPlainTiff(const unsigned char* data, std::size_t bytes, CPlanarImage& image) {
  try {
    if (!data || bytes <= 8) return 0;
    if (!(data[0] == 'I' && data[1] == 'I') && !(data[0] == 'M' && data[1] == 'M')) return 0;

    MemoryFile memory{data, static_cast<toff_t>(bytes), 0};
    const std::unique_ptr<TIFF, TiffCloser> tif(
        TIFFClientOpen("memory", "rm", &memory, Read, Write, Seek, Close, Size, Map, Unmap));
    if (!tif || TIFFIsTiled(tif.get())) return 0;
    std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
    std::uint16_t samples = 0, bits = 0, compression = 0, photometric = 0, planar = 0, orientation = 0, format = 0,
                  extra = 0;
    std::uint16_t* extraTypes = nullptr;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height) || !Field(tif.get(), TIFFTAG_SAMPLESPERPIXEL, samples) ||
        !Field(tif.get(), TIFFTAG_BITSPERSAMPLE, bits) || !Field(tif.get(), TIFFTAG_COMPRESSION, compression) ||
        !TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric) ||
        !Field(tif.get(), TIFFTAG_PLANARCONFIG, planar) || !Field(tif.get(), TIFFTAG_ORIENTATION, orientation) ||
        !Field(tif.get(), TIFFTAG_SAMPLEFORMAT, format) || !Field(tif.get(), TIFFTAG_ROWSPERSTRIP, rowsPerStrip) ||
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &extra, &extraTypes) != 1)
      return 0;
    if (samples != 3 || bits != 8 || compression != COMPRESSION_NONE || photometric != PHOTOMETRIC_RGB ||
        planar != PLANARCONFIG_CONTIG || orientation != ORIENTATION_TOPLEFT || format != SAMPLEFORMAT_UINT ||
        extra != 0 || rowsPerStrip == 0)
      return 0;
    if (width > static_cast<std::uint32_t>(kMaxFileImageSide) || height > static_cast<std::uint32_t>(kMaxFileImageSide))
      return 0;
    const int fullWidth = static_cast<int>(width), fullHeight = static_cast<int>(height);
    if (fullWidth < kPictureGranule || fullHeight < kPictureGranule || !AcceptableFileImageSize(fullWidth, fullHeight))
      return 0;

    // Every kept row must lie whole inside its strip and inside the file.
    const std::uint64_t* offsets = nullptr;
    const std::uint64_t* counts = nullptr;
    if (!TIFFGetField(tif.get(), TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tif.get(), TIFFTAG_STRIPBYTECOUNTS, &counts) || !offsets || !counts)
      return 0;
    const std::uint32_t strips = TIFFNumberOfStrips(tif.get());
    const int w = fullWidth & ~(kPictureGranule - 1), h = fullHeight & ~(kPictureGranule - 1);
    const std::uint64_t rowBytes = std::uint64_t{width} * 3;
    for (int r = 0; r < h;
         r += static_cast<int>(std::min<std::uint32_t>(rowsPerStrip, static_cast<std::uint32_t>(h)))) {
      const std::uint32_t strip = static_cast<std::uint32_t>(r) / rowsPerStrip;
      if (strip >= strips) return 0;
      const std::uint64_t rowsHere =
          std::min<std::uint64_t>(rowsPerStrip, height - std::uint64_t{strip} * rowsPerStrip);
      const std::uint64_t need = rowsHere * rowBytes;
      if (counts[strip] < need || offsets[strip] > bytes || bytes - offsets[strip] < need) return 0;
    }

    CPlanarImage read;
    read.Create(w, h, 3);
    ParallelFor(static_cast<std::size_t>(h), 64, [&](std::size_t begin, std::size_t end) {
      for (std::size_t r = begin; r < end; ++r) {
        const std::size_t strip = r / rowsPerStrip;
        const unsigned char* row = data + offsets[strip] + (r % rowsPerStrip) * rowBytes;
        const std::size_t at = r * static_cast<std::size_t>(w);
        cv::Mat planes[3] = {cv::Mat(1, w, CV_8UC1, read.GetPlane(0) + at),
                             cv::Mat(1, w, CV_8UC1, read.GetPlane(1) + at),
                             cv::Mat(1, w, CV_8UC1, read.GetPlane(2) + at)};
        cv::split(cv::Mat(1, w, CV_8UC3, const_cast<unsigned char*>(row)), planes);
      }
    });
    image = std::move(read);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const cv::Exception&) {
    return 0;
  }
}

}  // namespace kp
