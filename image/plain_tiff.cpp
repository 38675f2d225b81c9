/*
 * Turns a plain RGB TIFF into a planar image: libtiff parses only the directory, and the rows are
 * copied here. The caller's bytes or descriptor are wrapped in a small struct that the libtiff
 * callbacks read from. Plain then accepts or refuses the file and fills a PlainLayout, whose RowAt
 * gives each row's place. Rows are split in parallel into a local image that is moved into the
 * caller's at the very end, so a return of 0 leaves the caller's image alone. The path overload
 * loads the file and passes its bytes to the in-memory one.
 */
#include "image/plain_tiff.h"

#include <tiffio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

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
  // toff_t is unsigned, so a position beyond the end must give 0 here, not a wrapped difference.
  // With size 100 and at 90, a request for 20 bytes returns 10 and the next one returns 0.
  const toff_t left = f->at < f->size ? f->size - f->at : 0;
  const toff_t count = std::min<toff_t>(left, static_cast<toff_t>(n));
  std::memcpy(buffer, f->data + f->at, static_cast<std::size_t>(count));
  f->at += count;
  return static_cast<tmsize_t>(count);
}
// The TIFF is opened for reading only, so a write reports failure.
tmsize_t Write(thandle_t, void*, tmsize_t) { return -1; }
toff_t Seek(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  // A whence other than SEEK_SET or SEEK_CUR counts from the end. The new position is not clamped
  // to the size; the read callback copes with one past the end.
  const toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->at : f->size;
  f->at = base + offset;
  return f->at;
}
// Nothing to release: the block of memory or the descriptor belongs to the caller and outlives the
// TIFF handle.
int Close(thandle_t) { return 0; }
toff_t Size(thandle_t h) { return static_cast<MemoryFile*>(h)->size; }
// Returning 0 tells libtiff that no mapping is available, so it goes through the read callback.
int Map(thandle_t, void**, toff_t*) { return 0; }
void Unmap(thandle_t, void*, toff_t) {}

// libtiff reading an open file, each read at its own offset (threads may
// read the same descriptor at once).
struct DescriptorFile {
  int fd;
  toff_t size;
  toff_t at;
};

tmsize_t ReadFd(thandle_t h, void* buffer, tmsize_t n) {
  auto* f = static_cast<DescriptorFile*>(h);
  if (n < 0) return -1;
  const toff_t left = f->at < f->size ? f->size - f->at : 0;
  const auto count = static_cast<std::size_t>(std::min<toff_t>(left, static_cast<toff_t>(n)));
  std::size_t done = 0;
  while (done < count) {
    // pread leaves the descriptor's own offset alone, so the position lives in the struct. A short
    // read continues from done, an interrupted one is repeated, and an end or error returns the
    // bytes gathered so far.
    const ssize_t r = ::pread(f->fd, static_cast<char*>(buffer) + done, count - done, static_cast<off_t>(f->at + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<std::size_t>(r);
  }
  f->at += done;
  return static_cast<tmsize_t>(done);
}
toff_t SeekFd(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<DescriptorFile*>(h);
  const toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->at : f->size;
  f->at = base + offset;
  return f->at;
}
toff_t SizeFd(thandle_t h) { return static_cast<DescriptorFile*>(h)->size; }

// Reads exactly n bytes at offset; false when the file ends first or fails.
bool ReadAt(int fd, unsigned char* to, std::size_t n, std::uint64_t offset) {
  while (n > 0) {
    const ssize_t r = ::pread(fd, to, n, static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    to += r;
    n -= static_cast<std::size_t>(r);
    offset += static_cast<std::uint64_t>(r);
  }
  return true;
}

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

// T must be exactly the type libtiff stores for the tag (16 bits for the sample tags, 32 for rows
// per strip), because the call is variadic and writes through the pointer unchecked. An absent tag
// yields its TIFF default where one exists.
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
    // A classic TIFF header alone takes 8 bytes, so nothing of that length or less can hold a
    // picture. This also catches the -1 of a failed ftell.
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

namespace {

// Where the kept rows of a plain TIFF lie in its file.
struct PlainLayout {
  int w = 0, h = 0;  // kept sides
  std::uint32_t rowsPerStrip = 0;
  const std::uint64_t* offsets = nullptr;  // libtiff's, valid while the TIFF is open
  std::uint64_t rowBytes = 0;

  // With 16 rows per strip, row 35 is row 3 of strip 2: offsets[2] + 3 * rowBytes. There is no
  // range check, so r must be below the h that Plain verified.
  std::uint64_t RowAt(std::size_t r) const { return offsets[r / rowsPerStrip] + (r % rowsPerStrip) * rowBytes; }
};

// True when tif is a plain TIFF of an acceptable size whose every kept row
// lies whole inside its strip and inside the file's bytes.
bool Plain(TIFF* tif, std::uint64_t bytes, PlainLayout& layout) {
  if (TIFFIsTiled(tif)) return false;
  std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
  std::uint16_t samples = 0, bits = 0, compression = 0, photometric = 0, planar = 0, orientation = 0, format = 0,
                extra = 0;
  std::uint16_t* extraTypes = nullptr;
  // Width, height and photometric have no default and must be present in the file; the other tags
  // may fall back to theirs.
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) ||
      !Field(tif, TIFFTAG_SAMPLESPERPIXEL, samples) || !Field(tif, TIFFTAG_BITSPERSAMPLE, bits) ||
      !Field(tif, TIFFTAG_COMPRESSION, compression) || !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) ||
      !Field(tif, TIFFTAG_PLANARCONFIG, planar) || !Field(tif, TIFFTAG_ORIENTATION, orientation) ||
      !Field(tif, TIFFTAG_SAMPLEFORMAT, format) || !Field(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) ||
      TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes) != 1)
    return false;
  if (samples != 3 || bits != 8 || compression != COMPRESSION_NONE || photometric != PHOTOMETRIC_RGB ||
      planar != PLANARCONFIG_CONTIG || orientation != ORIENTATION_TOPLEFT || format != SAMPLEFORMAT_UINT ||
      extra != 0 || rowsPerStrip == 0)
    return false;
  // Compared while still unsigned: a huge value converted to int first could turn negative and
  // slip under the limit.
  if (width > static_cast<std::uint32_t>(kMaxFileImageSide) || height > static_cast<std::uint32_t>(kMaxFileImageSide))
    return false;
  const int fullWidth = static_cast<int>(width), fullHeight = static_cast<int>(height);
  if (fullWidth < kPictureGranule || fullHeight < kPictureGranule || !AcceptableFileImageSize(fullWidth, fullHeight))
    return false;

  // Every kept row must lie whole inside its strip and inside the file.
  const std::uint64_t* offsets = nullptr;
  const std::uint64_t* counts = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) || !TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) ||
      !offsets || !counts)
    return false;
  const std::uint32_t strips = TIFFNumberOfStrips(tif);
  // Rounds each side down to a multiple of the granule, which works only for a power of two. With
  // a granule of 4, 1003 would become 1000.
  const int w = fullWidth & ~(kPictureGranule - 1), h = fullHeight & ~(kPictureGranule - 1);
  // Uses the full width, not the kept w, since the columns cut off on the right still take up
  // space in the file.
  const std::uint64_t rowBytes = std::uint64_t{width} * 3;
  // Visits the first row of each strip that holds kept rows. The step is capped at h because
  // rowsPerStrip may be as large as 4294967295 (one strip for everything), which would not fit in
  // an int.
  for (int r = 0; r < h; r += static_cast<int>(std::min<std::uint32_t>(rowsPerStrip, static_cast<std::uint32_t>(h)))) {
    const std::uint32_t strip = static_cast<std::uint32_t>(r) / rowsPerStrip;
    if (strip >= strips) return false;
    // The last strip may be shorter: 100 rows in strips of 64 leave 36 for strip 1.
    const std::uint64_t rowsHere = std::min<std::uint64_t>(rowsPerStrip, height - std::uint64_t{strip} * rowsPerStrip);
    const std::uint64_t need = rowsHere * rowBytes;
    // The offset is compared with the file size before the subtraction, which would otherwise wrap
    // around.
    if (counts[strip] < need || offsets[strip] > bytes || bytes - offsets[strip] < need) return false;
  }
  layout = PlainLayout{w, h, rowsPerStrip, offsets, rowBytes};
  return true;
}

// One packed row of red, green, blue samples into row r of the colour planes.
void SplitRow(const unsigned char* row, int w, std::size_t r, CPlanarImage& image) {
  const std::size_t at = r * static_cast<std::size_t>(w);
  // The Mats are headers over the image's own memory. They already have the size and type split
  // wants, so it writes in place, and different rows touch different bytes, which lets threads
  // share the image.
  cv::Mat planes[3] = {cv::Mat(1, w, CV_8UC1, image.GetPlane(0) + at), cv::Mat(1, w, CV_8UC1, image.GetPlane(1) + at),
                       cv::Mat(1, w, CV_8UC1, image.GetPlane(2) + at)};
  cv::split(cv::Mat(1, w, CV_8UC3, const_cast<unsigned char*>(row)), planes);
}

}  // namespace

int ReadPlainTiff(const unsigned char* data, std::size_t bytes, CPlanarImage& image) {
  try {
    if (!data || bytes <= 8) return 0;
    // The two byte order marks of TIFF, little-endian and big-endian. Other data is turned away
    // before libtiff is opened.
    if (!(data[0] == 'I' && data[1] == 'I') && !(data[0] == 'M' && data[1] == 'M')) return 0;

    // Declared before tif so that it is destroyed after it, as libtiff keeps its address until it
    // is closed. The layout in turn borrows the strip offsets from tif, which must stay open while
    // rows are read.
    MemoryFile memory{data, static_cast<toff_t>(bytes), 0};
    const std::unique_ptr<TIFF, TiffCloser> tif(
        TIFFClientOpen("memory", "rm", &memory, Read, Write, Seek, Close, Size, Map, Unmap));
    PlainLayout layout;
    if (!tif || !Plain(tif.get(), bytes, layout)) return 0;

    CPlanarImage read;
    read.Create(layout.w, layout.h, 3);
    ParallelFor(static_cast<std::size_t>(layout.h), 64, [&](std::size_t begin, std::size_t end) {
      for (std::size_t r = begin; r < end; ++r) SplitRow(data + layout.RowAt(r), layout.w, r, read);
    });
    image = std::move(read);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const cv::Exception&) {
    return 0;
  }
}

int ReadPlainTiffFile(int fd, std::uint64_t bytes, CPlanarImage& image) {
  try {
    if (fd < 0 || bytes <= 8) return 0;
    DescriptorFile file{fd, static_cast<toff_t>(bytes), 0};
    const std::unique_ptr<TIFF, TiffCloser> tif(
        TIFFClientOpen("file", "rm", &file, ReadFd, Write, SeekFd, Close, SizeFd, Map, Unmap));
    PlainLayout layout;
    if (!tif || !Plain(tif.get(), bytes, layout)) return 0;

    CPlanarImage read;
    read.Create(layout.w, layout.h, 3);
    // Each piece reads its rows in runs that lie one after the other in the
    // file, through a buffer of its own small enough to come from the
    // thread's heap (memory it has touched before), not from fresh pages.
    constexpr std::size_t kBufferBytes = 64 * 1024;
    const std::size_t rowBytes = static_cast<std::size_t>(layout.rowBytes);
    // Rows of 1920 pixels take 5760 bytes, so 11 fit in the buffer. A row longer than the buffer
    // still gets room for one.
    const std::size_t bufferRows = std::max<std::size_t>(1, kBufferBytes / rowBytes);
    std::atomic<bool> failed{false};
    ParallelFor(static_cast<std::size_t>(layout.h), 32, [&](std::size_t begin, std::size_t end) {
      std::vector<unsigned char> buffer(rowBytes * std::min(bufferRows, end - begin));
      for (std::size_t r = begin; r < end && !failed.load(std::memory_order_relaxed);) {
        // Extends the run while the next row directly follows in the file, so a gap between strips
        // ends it. The test on end comes first and keeps RowAt within the verified rows.
        std::size_t run = 1;
        while (run < bufferRows && r + run < end && layout.RowAt(r + run) == layout.RowAt(r) + run * rowBytes) ++run;
        if (!ReadAt(fd, buffer.data(), run * rowBytes, layout.RowAt(r))) {
          // Pieces on other threads see the flag before their next run and stop. Relaxed loads are
          // enough for that, since no other data is passed through it.
          failed.store(true);
          return;
        }
        for (std::size_t k = 0; k < run; ++k) SplitRow(buffer.data() + k * rowBytes, layout.w, r + k, read);
        r += run;
      }
    });
    if (failed.load()) return 0;
    image = std::move(read);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const cv::Exception&) {
    return 0;
  }
}

}  // namespace kp
