#include "image/image_files.h"

#include <FreeImage.h>
#include <dlfcn.h>
#include <tiffio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <cstdio>
#include <string_view>
#include <vector>

#include "image/image_files_probe.h"
#include "image/image_history.h"
#include "image/plain_bmp.h"
#include "image/plain_jpeg.h"
#include "image/plain_tiff.h"
#include "image/scratch.h"
#include "platform/system/archive.h"
#include "platform/system/atomic_file.h"
#include "platform/system/memory.h"

namespace kp {

// The TIFF coder under FreeImage prints every tag it does not know to
// standard error, on every read. Its messages carry nothing the results do
// not: silence them once, when the TIFF library is there to be found.
void SilenceTiffMessages() {
  static std::once_flag once;
  std::call_once(once, [] {
    using SetHandler = void* (*)(void*);
    for (const char* name : {"TIFFSetErrorHandler", "TIFFSetWarningHandler"})
      if (auto set = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, name))) set(nullptr);
  });
}

namespace {

using std::uint8_t;

// FreeImage keeps an unguarded reference count of its initialisations; pair
// them under one lock so readers and writers on several threads keep it right.
std::mutex g_freeImageLock;

class FreeImageSession {
 public:
  FreeImageSession() {
    std::lock_guard<std::mutex> hold(g_freeImageLock);
    FreeImage_Initialise(FALSE);
    SilenceTiffMessages();
  }
  ~FreeImageSession() {
    std::lock_guard<std::mutex> hold(g_freeImageLock);
    FreeImage_DeInitialise();
  }
  FreeImageSession(const FreeImageSession&) = delete;
  FreeImageSession& operator=(const FreeImageSession&) = delete;
};

struct BitmapDeleter {
  void operator()(FIBITMAP* dib) const {
    if (dib) FreeImage_Unload(dib);
  }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// The format the path's extension names, when the library can write it at
// 24 bits; FIF_UNKNOWN otherwise. Identifiers above 23 are refused as well.
FREE_IMAGE_FORMAT WritableFormat(const std::string& path) {
  const FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(path.c_str());
  if (fif < 0 || fif > 23) return FIF_UNKNOWN;
  if (!FreeImage_FIFSupportsWriting(fif) || !FreeImage_FIFSupportsExportBPP(fif, 24)) return FIF_UNKNOWN;
  return fif;
}

int SaveFlags(FREE_IMAGE_FORMAT fif) {
  if (fif == FIF_JPEG) return JPEG_QUALITYSUPERB;
  if (fif == FIF_TIFF) return TIFF_NONE;
  return 0;
}

// The coded file, written as the coder makes it into the temporary file of an
// atomic replacement (a failed encode or write leaves any old file as it
// was), through a buffer of the scratch pool: the whole coded picture is
// never held in memory. The coders may seek back (TIFF fills in its header
// last); bytes skipped by a seek past the end read as zero.
class CodedFile {
 public:
  CodedFile() : m_buffer(kBuffer) {}
  bool Open(const std::string& path) { return m_file.Open(path); }
  // Writes what is buffered and replaces the file; false when nothing was
  // coded or a write failed.
  bool Commit() { return Flush() && Size() > 0 && m_file.Commit(false); }

  static unsigned DLL_CALLCONV Write(void* data, unsigned size, unsigned count, fi_handle handle) {
    auto* f = static_cast<CodedFile*>(handle);
    const std::size_t n = static_cast<std::size_t>(size) * count;
    if (n == 0) return count;
    // Buffered when it continues the buffered run and fits; else straight to the file.
    if (f->m_at != f->m_start + f->m_used || f->m_used + n > f->m_buffer.Size()) {
      if (!f->Flush()) return 0;
      f->m_start = f->m_at;
    }
    if (n > f->m_buffer.Size()) {
      if (!f->m_file.WriteAt(data, n, f->m_at)) return 0;
      f->m_start = f->m_at + n;
      f->m_size = std::max(f->m_size, f->m_start);
    } else {
      std::memcpy(f->m_buffer.As<char>() + f->m_used, data, n);
      f->m_used += n;
    }
    f->m_at += n;
    return count;
  }
  // The coders only write; a read finds nothing.
  static unsigned DLL_CALLCONV Read(void*, unsigned, unsigned, fi_handle) { return 0; }
  static int DLL_CALLCONV Seek(fi_handle handle, long offset, int origin) {
    auto* f = static_cast<CodedFile*>(handle);
    const long base = origin == SEEK_SET   ? 0
                      : origin == SEEK_CUR ? static_cast<long>(f->m_at)
                                           : static_cast<long>(f->Size());
    if (base + offset < 0) return -1;
    f->m_at = static_cast<std::size_t>(base + offset);
    return 0;
  }
  static long DLL_CALLCONV Tell(fi_handle handle) { return static_cast<long>(static_cast<CodedFile*>(handle)->m_at); }

  // The same file under the TIFF library's own calls.
  static tmsize_t TiffWrite(thandle_t handle, void* data, tmsize_t size) {
    return size < 0 ? -1 : Write(data, static_cast<unsigned>(size), 1, handle) == 1 ? size : -1;
  }
  static tmsize_t TiffRead(thandle_t, void*, tmsize_t) { return 0; }
  static toff_t TiffSeek(thandle_t handle, toff_t offset, int origin) {
    auto* f = static_cast<CodedFile*>(handle);
    return Seek(handle, static_cast<long>(offset), origin) == 0 ? static_cast<toff_t>(f->m_at) : static_cast<toff_t>(-1);
  }
  static int TiffClose(thandle_t) { return 0; }
  static toff_t TiffSize(thandle_t handle) { return static_cast<toff_t>(static_cast<CodedFile*>(handle)->Size()); }
  static int TiffMap(thandle_t, void**, toff_t*) { return 0; }
  static void TiffUnmap(thandle_t, void*, toff_t) {}

 private:
  static constexpr std::size_t kBuffer = std::size_t{1} << 20;

  std::size_t Size() const { return std::max(m_size, m_start + m_used); }
  bool Flush() {
    if (m_used == 0) return true;
    if (!m_file.WriteAt(m_buffer.Data(), m_used, m_start)) return false;
    m_size = std::max(m_size, m_start + m_used);
    m_start += m_used;
    m_used = 0;
    return true;
  }

  sys::AtomicFileWriter m_file;
  CScratch m_buffer;
  std::size_t m_start = 0;  // file offset of the buffer's first byte
  std::size_t m_used = 0;   // bytes buffered
  std::size_t m_size = 0;   // bytes in the file
  std::size_t m_at = 0;     // the coder's position
};

bool SaveBitmap(FREE_IMAGE_FORMAT fif, FIBITMAP* dib, const std::string& path) {
  CodedFile file;
  if (!file.Open(path)) return false;
  FreeImageIO io{&CodedFile::Read, &CodedFile::Write, &CodedFile::Seek, &CodedFile::Tell};
  return FreeImage_SaveToHandle(fif, dib, &io, &file, SaveFlags(fif)) && file.Commit();
}

// An uncompressed 24-bit TIFF straight from the planes, a row at a time
// (a grey picture as equal red, green and blue): the tags, strips and
// layout the library's coder writes for a 24-bit bitmap, without a
// bitmap of the whole picture.
bool SavePlainTiff(const CPlanarImage& image, const std::string& path) {
  CodedFile file;
  if (!file.Open(path)) return false;
  TIFF* tif = TIFFClientOpen("", "w", &file, &CodedFile::TiffRead, &CodedFile::TiffWrite, &CodedFile::TiffSeek,
                             &CodedFile::TiffClose, &CodedFile::TiffSize, &CodedFile::TiffMap, &CodedFile::TiffUnmap);
  if (!tif) return false;
  const int w = image.GetWidth(), h = image.GetHeight();
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(w));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(h));
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 72.0);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, 72.0);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, static_cast<std::uint32_t>(-1)));
  const std::size_t stride = static_cast<std::size_t>(w);
  const int green = image.GetChannels() == 3 ? 1 : 0, blue = image.GetChannels() == 3 ? 2 : 0;
  std::vector<uint8_t> row(stride * 3);
  bool ok = true;
  for (int r = 0; ok && r < h; ++r) {
    const uint8_t* pr = image.GetPlane(0) + stride * r;
    const uint8_t* pg = image.GetPlane(green) + stride * r;
    const uint8_t* pb = image.GetPlane(blue) + stride * r;
    for (std::size_t c = 0; c < stride; ++c) {
      row[3 * c] = pr[c];
      row[3 * c + 1] = pg[c];
      row[3 * c + 2] = pb[c];
    }
    ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(r), 0) == 1;
  }
  ok = TIFFFlush(tif) == 1 && ok;
  TIFFClose(tif);
  return ok && file.Commit();
}

// A 24-bit library bitmap over a block of the scratch pool, laid out as the
// library lays out its own (rows padded to 4 bytes, the padding zero, the
// library's default resolution), so that the coders write the same bytes.
struct PooledBitmap {
  std::unique_ptr<CScratch> bits;
  Bitmap dib;
  PooledBitmap(int width, int height) {
    const unsigned pitch = (static_cast<unsigned>(width) * 24 + 31) / 32 * 4;
    bits = std::make_unique<CScratch>(static_cast<std::size_t>(pitch) * static_cast<unsigned>(height));
    const std::size_t used = static_cast<std::size_t>(width) * 3;
    if (pitch > used)
      for (int r = 0; r < height; ++r)
        std::memset(bits->As<BYTE>() + static_cast<std::size_t>(pitch) * r + used, 0, pitch - used);
    dib.reset(FreeImage_ConvertFromRawBitsEx(FALSE, bits->As<BYTE>(), FIT_BITMAP, width, height,
                                             static_cast<int>(pitch), 24, 0, 0, 0, FALSE));
  }
};

// The decoders pictures are read with: those whose formats the header probe
// knows. The ICO decoder is left out: damaged icons overrun its buffers.
FREE_IMAGE_FORMAT DecoderFor(PictureFormat format) {
  switch (format) {
    case PictureFormat::kBmp:
      return FIF_BMP;
    case PictureFormat::kGif:
      return FIF_GIF;
    case PictureFormat::kJpeg:
      return FIF_JPEG;
    case PictureFormat::kPng:
      return FIF_PNG;
    case PictureFormat::kTiff:
      return FIF_TIFF;
    default:
      return FIF_UNKNOWN;
  }
}

bool ReadableFormat(FREE_IMAGE_FORMAT fif) { return fif != FIF_UNKNOWN && FreeImage_FIFSupportsReading(fif) != FALSE; }

// A format of DecoderFor: anything else never opens.
bool OpenedFormat(FREE_IMAGE_FORMAT fif) {
  return fif == FIF_BMP || fif == FIF_GIF || fif == FIF_JPEG || fif == FIF_PNG || fif == FIF_TIFF;
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

// ---------------------------------------------------------- document image

int CPlanarImage::Serialize(CArchive& ar) {
  try {
    if (ar.IsStoring()) {
      if (!m_data) return 0;
      ar << static_cast<std::int32_t>(m_width) << static_cast<std::int32_t>(m_height)
         << static_cast<std::int32_t>(m_channels) << m_xInterval << m_yInterval << m_magnification;
      ar.Write(m_data.get(), m_size);
      return 1;
    }
    if (m_data) return 0;
    std::int32_t width = 0, height = 0, channels = 0;
    double xInterval = 0, yInterval = 0, magnification = 0;
    ar >> width >> height >> channels >> xInterval >> yInterval >> magnification;
    if (!AcceptableFileImageSize(width, height) || (channels != 1 && channels != 3)) return 0;
    const std::uint64_t bytes = BufferBytes(width, height, channels);
    if (bytes == 0 || bytes > ar.Remaining()) return 0;
    // Every byte of the buffer comes from the file: no zeroing first.
    CPlanarImage loaded;
    loaded.Allocate(width, height, channels);
    loaded.m_xInterval = xInterval;
    loaded.m_yInterval = yInterval;
    loaded.m_magnification = magnification;
    ar.Read(loaded.GetData(), loaded.GetDataSize());
    *this = std::move(loaded);
    return 1;
  } catch (const CArchiveException&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

std::unique_ptr<CImageHistory> LoadDocumentImage(int slots, CArchive& ar) {
  if (!ar.IsLoading()) return nullptr;
  auto image = std::make_unique<CPlanarImage>();
  if (!image->Serialize(ar)) return nullptr;
  return std::make_unique<CImageHistory>(slots, std::move(image));
}

std::unique_ptr<CImageHistory> LoadKpfImage(int slots, const std::string& path) {
  CArchive ar(path, CArchive::load);
  if (!ar.IsOpen()) return nullptr;
  return LoadDocumentImage(slots, ar);
}

// ------------------------------------------------------------ picture files

namespace {

// The most common TIFF read where its directory and rows lie, the whole file
// never held in memory: 1 with the picture in target, 0 for any other file
// (left to the general road). The budget is checked before libtiff looks.
int ReadPlainTiffPicture(const std::string& path, CPlanarImage& target) {
  SilenceTiffMessages();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  PictureHeader header;
  const bool read =
      ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<std::uint64_t>(st.st_size) <= kMaxPictureFileBytes &&
      ProbeTiffFile(fd, static_cast<std::uint64_t>(st.st_size), header) &&
      CheckPictureBudget(header, PicturePixelLimit(), sys::AvailableMemoryBytes()) == PictureBudget::kAccepted &&
      ReadPlainTiffFile(fd, static_cast<std::uint64_t>(st.st_size), target);
  ::close(fd);
  return read ? 1 : 0;
}

}  // namespace

int CPlanarImage::ReadPictureFile(const std::string& path) {
  if (m_data) return 0;
  try {
    if (ReadPlainTiffPicture(path, *this)) return 1;
    std::ifstream in(std::filesystem::path(path), std::ios::binary | std::ios::ate);
    if (!in) return 0;
    const std::streamoff size = in.tellg();
    if (size <= 0 || static_cast<std::uint64_t>(size) > kMaxPictureFileBytes) return 0;
    // Pictures are large and read often: the bytes go to a pooled block the
    // process has already touched, not to a fresh zeroed one.
    CScratch bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(bytes.As<char>(), size)) return 0;
    return ReadPictureData(*this, bytes.As<const uint8_t>(), static_cast<std::size_t>(size));
  } catch (const std::exception&) {
    return 0;
  }
}

namespace {

// The declared size checked before any decoder sees the bytes: by the
// opening and by every look at a file that may run a decoder.
bool WithinPictureBudget(const uint8_t* data, std::size_t size, PictureHeader& header) {
  if (!data || size == 0 || size > kMaxPictureFileBytes) return false;
  return ProbePicture(data, size, header) &&
         CheckPictureBudget(header, PicturePixelLimit(), sys::AvailableMemoryBytes()) == PictureBudget::kAccepted;
}

}  // namespace

int ReadPictureData(CPlanarImage& target, const uint8_t* data, std::size_t size) {
  if (target.GetData()) return 0;
  PictureHeader header;
  if (!WithinPictureBudget(data, size, header)) return 0;
  const FREE_IMAGE_FORMAT fif = DecoderFor(header.format);
  try {
    FreeImageSession session;
    if (!ReadableFormat(fif)) return 0;
    // The most common TIFF is split into planes straight from the bytes, without the decoder's copies.
    if (fif == FIF_TIFF && ReadPlainTiff(data, size, target)) return 1;
    if (fif == FIF_BMP && ReadPlainBmp(data, size, target)) return 1;
    if (fif == FIF_JPEG && ReadPlainJpeg(data, size, target)) return 1;
    FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size));
    if (!memory) return 0;
    // The library must see the format the header was read for.
    Bitmap dib(FreeImage_GetFileTypeFromMemory(memory, 0) == fif
                   ? FreeImage_LoadFromMemory(fif, memory, fif == FIF_JPEG ? JPEG_ACCURATE : 0)
                   : nullptr);
    FreeImage_CloseMemory(memory);
    if (!dib || !FreeImage_HasPixels(dib.get())) return 0;
    const unsigned dw = FreeImage_GetWidth(dib.get()), dh = FreeImage_GetHeight(dib.get());
    if (dw > header.width || dh > header.height) return 0;
    const int width = static_cast<int>(dw), height = static_cast<int>(dh);
    if (width < kPictureGranule || height < kPictureGranule || !AcceptableFileImageSize(width, height)) return 0;
    // 16-bit colour converts to 24 bits directly (high bytes); the
    // standard-type conversion knows only single-sample types.
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(dib.get());
    if (type != FIT_BITMAP && type != FIT_RGB16 && type != FIT_RGBA16) {
      Bitmap standard(FreeImage_ConvertToStandardType(dib.get(), TRUE));
      if (!standard) return 0;
      dib = std::move(standard);
    }
    if (FreeImage_GetBPP(dib.get()) != 24) {
      Bitmap rgb(FreeImage_ConvertTo24Bits(dib.get()));
      if (!rgb) return 0;
      dib = std::move(rgb);
    }
    const int w = width & ~(kPictureGranule - 1), h = height & ~(kPictureGranule - 1);
    CPlanarImage image;
    if (FI_RGBA_BLUE == 0 && FI_RGBA_RED == 2 && w == width &&
        FreeImage_GetPitch(dib.get()) == static_cast<unsigned>(w) * 3) {
      // Rows without padding: the kept rows are one bottom-up block from
      // scan line height - h.
      image.Create(w, h, 3, FreeImage_GetScanLine(dib.get(), height - h), 1.0, 1.0, 100.0, true);
      target = std::move(image);
      return 1;
    }
    image.Create(w, h, 3);
    const std::size_t stride = static_cast<std::size_t>(w);
    for (int r = 0; r < h; ++r) {
      // Scan line 0 is the bottom row.
      const BYTE* line = FreeImage_GetScanLine(dib.get(), height - 1 - r);
      uint8_t* red = image.GetPlane(0) + stride * r;
      uint8_t* green = image.GetPlane(1) + stride * r;
      uint8_t* blue = image.GetPlane(2) + stride * r;
      for (int c = 0; c < w; ++c, line += 3) {
        red[c] = line[FI_RGBA_RED];
        green[c] = line[FI_RGBA_GREEN];
        blue[c] = line[FI_RGBA_BLUE];
      }
    }
    target = std::move(image);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int CPlanarImage::WriteImageFile(const std::string& path) const {
  if (!m_data || (m_channels != 1 && m_channels != 3)) return 0;
  FreeImageSession session;
  const FREE_IMAGE_FORMAT fif = WritableFormat(path);
  if (fif == FIF_UNKNOWN) return 0;
  if (fif == FIF_TIFF) {
    SilenceTiffMessages();
    return SavePlainTiff(*this, path) ? 1 : 0;
  }
  const PooledBitmap bitmap(m_width, m_height);
  FIBITMAP* dib = bitmap.dib.get();
  if (!dib) return 0;
  const std::size_t stride = static_cast<std::size_t>(m_width);
  const int blue = m_channels == 3 ? 2 : 0, green = m_channels == 3 ? 1 : 0;
  for (int r = 0; r < m_height; ++r) {
    BYTE* line = FreeImage_GetScanLine(dib, m_height - 1 - r);
    const uint8_t* pr = GetPlane(0) + stride * r;
    const uint8_t* pg = GetPlane(green) + stride * r;
    const uint8_t* pb = GetPlane(blue) + stride * r;
    for (int c = 0; c < m_width; ++c, line += 3) {
      line[FI_RGBA_RED] = pr[c];
      line[FI_RGBA_GREEN] = pg[c];
      line[FI_RGBA_BLUE] = pb[c];
    }
  }
  return SaveBitmap(fif, dib, path) ? 1 : 0;
}

ImageWriter::ImageWriter() {
  std::lock_guard<std::mutex> hold(g_freeImageLock);
  FreeImage_Initialise(FALSE);
  SilenceTiffMessages();
}

ImageWriter::~ImageWriter() {
  std::lock_guard<std::mutex> hold(g_freeImageLock);
  FreeImage_DeInitialise();
}

int ImageWriter::SetPicture(int width, int height, int bytesPerPixel, const uint8_t* buffer) {
  if (m_held || bytesPerPixel != 3 || width < 1 || height < 1 || !buffer) return 0;
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 3;
  m_picture.assign(buffer, buffer + bytes);
  m_width = width;
  m_height = height;
  m_held = true;
  return 1;
}

int ImageWriter::Save(const std::string& path) const {
  if (!m_held) return 0;
  const FREE_IMAGE_FORMAT fif = WritableFormat(path);
  if (fif == FIF_UNKNOWN) return 0;
  const Bitmap dib(FreeImage_Allocate(m_width, m_height, 24));
  if (!dib) return 0;
  const std::size_t row = static_cast<std::size_t>(m_width) * 3;
  // Buffer row i to scan line i: both start at the bottom.
  for (int i = 0; i < m_height; ++i)
    std::memcpy(FreeImage_GetScanLine(dib.get(), i), m_picture.data() + row * static_cast<std::size_t>(i), row);
  return SaveBitmap(fif, dib.get(), path) ? 1 : 0;
}

// ------------------------------------------------------------ by extension

std::unique_ptr<CImageHistory> OpenImageFile(std::string& title, int slots, const std::string& path,
                                             std::string& documentPath) {
  const std::filesystem::path p(path);
  title = p.stem().string();
  const std::string extension = LowerAscii(p.extension().string());
  if (extension == ".kpf") {
    auto history = LoadKpfImage(slots, path);
    if (history)
      documentPath = path;
    else
      documentPath.clear();
    return history;
  }
  auto image = std::make_unique<CPlanarImage>();
  const int read = extension == ".meg" ? image->ReadMegFile(path) : image->ReadPictureFile(path);
  if (!read || image->GetWidth() < kPictureGranule || image->GetHeight() < kPictureGranule) return nullptr;
  return std::make_unique<CImageHistory>(slots, std::move(image));
}

std::vector<std::string> GetSortedSelection(const std::vector<std::string>& selected) {
  std::vector<std::string> sorted(selected);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const std::string& a, const std::string& b) { return LowerAscii(a) < LowerAscii(b); });
  return sorted;
}

// ------------------------------------------------------- failure reasons

namespace {

int BitsPerSample(FIBITMAP* dib) {
  switch (FreeImage_GetImageType(dib)) {
    case FIT_UINT16:
    case FIT_INT16:
    case FIT_RGB16:
    case FIT_RGBA16:
      return 16;
    case FIT_UINT32:
    case FIT_INT32:
    case FIT_FLOAT:
    case FIT_RGBF:
    case FIT_RGBAF:
      return 32;
    case FIT_DOUBLE:
    case FIT_COMPLEX:
      return 64;
    default:
      return 8;
  }
}

bool ReadableFile(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  return std::ifstream(path, std::ios::binary).good();
}

}  // namespace

PictureFileInfo ProbePictureFile(const std::string& path) {
  PictureFileInfo info;
  if (!ReadableFile(path)) {
    info.problem = ImageFileProblem::kUnreadable;
    return info;
  }
  try {
    FreeImageSession session;
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(path.c_str(), 0);
    if (!ReadableFormat(fif) || !OpenedFormat(fif)) {
      info.problem = ImageFileProblem::kNotAPicture;
      return info;
    }
    // Some decoders ignore a header-only load and decode everything (a few
    // hundred bytes of GIF can ask for gigabytes): none runs on a picture
    // that opening would refuse for its size.
    std::ifstream in(std::filesystem::path(path), std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size <= 0 || static_cast<std::uint64_t>(size) > kMaxPictureFileBytes) {
      info.problem = ImageFileProblem::kDamaged;
      return info;
    }
    CScratch bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    PictureHeader declared;
    if (!in.read(bytes.As<char>(), size) ||
        !WithinPictureBudget(bytes.As<const uint8_t>(), static_cast<std::size_t>(size), declared) ||
        DecoderFor(declared.format) != fif) {
      info.problem = ImageFileProblem::kDamaged;
      return info;
    }
    const Bitmap header(FreeImage_Load(fif, path.c_str(), FIF_LOAD_NOPIXELS));
    if (!header) {
      info.problem = ImageFileProblem::kDamaged;
      return info;
    }
    const unsigned w = FreeImage_GetWidth(header.get()), h = FreeImage_GetHeight(header.get());
    if (w > static_cast<unsigned>(kMaxFileImageSide) || h > static_cast<unsigned>(kMaxFileImageSide) ||
        !AcceptableFileImageSize(static_cast<int>(w), static_cast<int>(h))) {
      info.problem = ImageFileProblem::kDamaged;
      return info;
    }
    info.width = static_cast<int>(w);
    info.height = static_cast<int>(h);
    info.bitsPerSample = BitsPerSample(header.get());
    if (info.width < kPictureGranule || info.height < kPictureGranule) info.problem = ImageFileProblem::kTooSmall;
  } catch (const std::bad_alloc&) {
    info.problem = ImageFileProblem::kDamaged;
  }
  return info;
}

ImageFileProblem DiagnoseImageFile(const std::string& path) {
  if (!ReadableFile(path)) return ImageFileProblem::kUnreadable;
  CPlanarImage image;
  if (LowerAscii(std::filesystem::path(path).extension().string()) == ".meg") {
    if (!image.ReadMegFile(path)) return ImageFileProblem::kDamaged;
  } else {
    const PictureFileInfo info = ProbePictureFile(path);
    if (info.problem != ImageFileProblem::kNone) return info.problem;
    // The header reads, so the rest of the file is what fails.
    if (!image.ReadPictureFile(path)) return ImageFileProblem::kDamaged;
  }
  if (image.GetWidth() < kPictureGranule || image.GetHeight() < kPictureGranule) return ImageFileProblem::kTooSmall;
  return ImageFileProblem::kNone;
}

}  // namespace kp
