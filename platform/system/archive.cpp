/*
 * Moves values between callers and a byte store, which is either a vector in memory or a file
 * behind a 64 KB buffer. The stream operators and string functions go through Get and Put, which
 * check the open state and direction before touching the shared Impl. Loading drains the buffer
 * and refills it from the descriptor, while storing fills it and flushes it to an
 * AtomicFileWriter. A stored file replaces its target only through Close(); destruction or move
 * assignment aborts an archive that is still open.
 */
#include "platform/system/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/system/atomic_file.h"
#include "platform/system/text.h"

// Get and Put copy the raw memory of a value with no byte swapping, so host order is file order.
static_assert(std::endian::native == std::endian::little, "archive byte order assumes a little-endian host");

namespace {

const char* CauseText(int cause) {
  switch (cause) {
    case CArchiveException::none:
      return "no error";
    case CArchiveException::genericException:
      return "archive error";
    case CArchiveException::readOnly:
      return "write to an archive opened for loading";
    case CArchiveException::endOfFile:
      return "unexpected end of archive";
    case CArchiveException::writeOnly:
      return "read from an archive opened for storing";
    case CArchiveException::badIndex:
      return "bad index in archive";
    case CArchiveException::badClass:
      return "bad class in archive";
    case CArchiveException::badSchema:
      return "bad schema in archive";
    default:
      return "archive error";
  }
}

// Appends the detail only when there is one, as in "unexpected end of archive: file shrank".
std::string Message(int cause, const std::string& detail) {
  std::string m = CauseText(cause);
  if (!detail.empty()) m += ": " + detail;
  return m;
}

// Both the buffer capacity and the size from which a transfer may bypass the buffer.
constexpr size_t kBufferSize = 64 * 1024;

}  // namespace

CArchiveException::CArchiveException(int cause, const std::string& detail)
    : std::runtime_error(Message(cause, detail)), m_cause(cause) {}

// Memory archives keep fd at -1 and fileLeft at 0, which lets them share Remaining() and the first
// half of Get with file archives.
struct CArchive::Impl {
  enum Kind { kMemory, kFile } kind = kMemory;
  bool open = true;

  // Memory loading reads `bytes` from `pos`; memory storing appends to it.
  std::vector<uint8_t> bytes;
  size_t pos = 0;

  // File loading: `bytes` is the read buffer holding [pos, bytes.size()),
  // `fileLeft` what the file still holds beyond it.
  int fd = -1;
  uint64_t fileLeft = 0;

  // File storing: `bytes` is the write buffer.
  kp::sys::AtomicFileWriter writer;
  // Once set, Put refuses further data and Close() will not commit, so a file with a hole in it
  // never replaces the target.
  bool writeFailed = false;

  // Close() and Abort() set fd to -1 after closing it, so the descriptor is not closed twice.
  ~Impl() {
    if (fd >= 0) ::close(fd);
  }

  // With 100 bytes buffered, pos at 40 and 1000 bytes still in the file, this gives 60 + 1000 =
  // 1060.
  uint64_t Remaining() const { return (bytes.size() - pos) + fileLeft; }

  // Reads up to `size` bytes straight from the file; false on a short read.
  bool ReadFile(uint8_t* out, size_t size) {
    while (size > 0) {
      const ssize_t n = ::read(fd, out, size);
      if (n < 0 && errno == EINTR) continue;
      // Zero means the file ended before the size recorded at opening was reached.
      if (n <= 0) return false;
      out += n;
      size -= static_cast<size_t>(n);
      // Counted down per chunk, so Remaining() stays right even if a later chunk fails.
      fileLeft -= static_cast<uint64_t>(n);
    }
    return true;
  }

  void FlushWrite() {
    if (bytes.empty()) return;
    if (!writer.Write(bytes.data(), bytes.size())) {
      // Set before the throw, so the failure is remembered even if the caller swallows the
      // exception.
      writeFailed = true;
      bytes.clear();
      throw CArchiveException(CArchiveException::genericException, "cannot write the file");
    }
    bytes.clear();
  }
};

CArchive::CArchive(Mode mode, std::unique_ptr<Impl> impl) : mode_(mode), impl_(std::move(impl)) {}

CArchive::CArchive(const std::filesystem::path& path, Mode mode) : mode_(mode), impl_(std::make_unique<Impl>()) {
  impl_->kind = Impl::kFile;
  if (mode == load) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // Only regular files are accepted, since st_size has to tell how much can be read. A
    // descriptor that opened but fails this test is closed here.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (fd >= 0) ::close(fd);
      impl_->open = false;
      return;
    }
    impl_->fd = fd;
    // The size is taken once; bytes appended to the file later are not read.
    impl_->fileLeft = static_cast<uint64_t>(st.st_size);
  } else {
    impl_->open = impl_->writer.Open(path);
    if (impl_->open) impl_->bytes.reserve(kBufferSize);
  }
}

CArchive CArchive::FromBytes(std::vector<uint8_t> bytes) {
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(bytes);
  return CArchive(load, std::move(impl));
}

CArchive CArchive::ToBytes() { return CArchive(store, std::make_unique<Impl>()); }

CArchive::CArchive(CArchive&&) noexcept = default;
// Aborts the current archive first, so a half-written temporary file is discarded before the other
// state is taken over.
CArchive& CArchive::operator=(CArchive&& other) noexcept {
  if (this != &other) {
    Abort();
    mode_ = other.mode_;
    impl_ = std::move(other.impl_);
  }
  return *this;
}

CArchive::~CArchive() { Abort(); }

// A moved-from archive has no Impl and counts as closed.
bool CArchive::IsOpen() const { return impl_ && impl_->open; }

uint64_t CArchive::Remaining() const {
  if (!IsOpen() || mode_ != load) return 0;
  return impl_->Remaining();
}

// Does not ask for an open archive, so the bytes can still be fetched after Close(). Other kinds
// get a static empty vector, which keeps the returned reference valid.
const std::vector<uint8_t>& CArchive::Bytes() const {
  static const std::vector<uint8_t> kEmpty;
  if (!impl_ || impl_->kind != Impl::kMemory || mode_ != store) return kEmpty;
  return impl_->bytes;
}

// Serves a request from the buffer first, then from the file. For 100 bytes with 30 buffered, 30
// are copied, the buffer is refilled and the other 70 come from its start.
void CArchive::Get(void* data, size_t size) {
  if (!IsOpen()) throw CArchiveException(CArchiveException::genericException, "archive not open");
  if (mode_ != load) throw CArchiveException(CArchiveException::writeOnly);
  Impl& im = *impl_;
  // Tested before any copying, so a request that is too long leaves the position unchanged.
  if (static_cast<uint64_t>(size) > im.Remaining()) throw CArchiveException(CArchiveException::endOfFile);
  auto out = static_cast<uint8_t*>(data);
  const size_t buffered = std::min(size, im.bytes.size() - im.pos);
  if (buffered > 0) std::memcpy(out, im.bytes.data() + im.pos, buffered);
  im.pos += buffered;
  out += buffered;
  size -= buffered;
  if (size == 0) return;

  // Memory archives never get here: Remaining() covered the request.
  if (size >= kBufferSize) {
    // The buffer is fully drained by now, so reading straight into the caller's memory keeps the
    // byte order.
    if (!im.ReadFile(out, size)) throw CArchiveException(CArchiveException::endOfFile, "file shrank");
    return;
  }
  // At least size bytes, because the Remaining() check has shown that the file holds the rest of
  // the request.
  const size_t fill = static_cast<size_t>(std::min<uint64_t>(kBufferSize, im.fileLeft));
  im.bytes.resize(fill);
  im.pos = 0;
  if (!im.ReadFile(im.bytes.data(), fill)) {
    // Leaves Remaining() at 0, so later reads fail with endOfFile and stale buffer contents are
    // never handed out.
    im.bytes.clear();
    im.fileLeft = 0;
    throw CArchiveException(CArchiveException::endOfFile, "file shrank");
  }
  std::memcpy(out, im.bytes.data(), size);
  im.pos = size;
}

void CArchive::Put(const void* data, size_t size) {
  if (!IsOpen()) throw CArchiveException(CArchiveException::genericException, "archive not open");
  if (mode_ != store) throw CArchiveException(CArchiveException::readOnly);
  Impl& im = *impl_;
  if (im.writeFailed) throw CArchiveException(CArchiveException::genericException, "cannot write the file");
  auto in = static_cast<const uint8_t*>(data);
  if (im.kind == Impl::kMemory) {
    im.bytes.insert(im.bytes.end(), in, in + size);
    return;
  }
  // With 65000 bytes buffered, 1000 more would make 66000, above 65536, so the buffer is written
  // out first. The flush also has to precede a direct write, or the large block would land ahead
  // of older data.
  if (im.bytes.size() + size > kBufferSize) {
    im.FlushWrite();
    if (size >= kBufferSize) {
      if (!im.writer.Write(in, size)) {
        im.writeFailed = true;
        throw CArchiveException(CArchiveException::genericException, "cannot write the file");
      }
      return;
    }
  }
  im.bytes.insert(im.bytes.end(), in, in + size);
}

size_t CArchive::Read(void* data, size_t size) {
  Get(data, size);
  return size;
}

void CArchive::Write(const void* data, size_t size) { Put(data, size); }

bool CArchive::Close() {
  // Closing again reports true only for a memory archive being stored; a file archive that never
  // opened gives false.
  if (!IsOpen()) return impl_ && impl_->kind == Impl::kMemory && mode_ == store;
  Impl& im = *impl_;
  bool ok = true;
  if (im.kind == Impl::kFile) {
    if (mode_ == store) {
      // The exception is dropped because FlushWrite has already set writeFailed, which decides the
      // result below.
      try {
        if (!im.writeFailed) im.FlushWrite();
      } catch (const CArchiveException&) {
      }
      ok = !im.writeFailed && im.writer.Commit(true);
      if (!ok) im.writer.Abort();
      im.bytes.clear();
    } else {
      ::close(im.fd);
      im.fd = -1;
      im.bytes.clear();
      im.fileLeft = 0;
    }
  } else if (mode_ == load) {
    // Only loading drops its bytes; a storing archive keeps them for Bytes().
    im.bytes.clear();
    im.pos = 0;
  }
  im.open = false;
  return ok;
}

// Does nothing on a closed archive, so the destructor may call it after a successful Close()
// without touching the stored file.
void CArchive::Abort() {
  if (!IsOpen()) return;
  Impl& im = *impl_;
  if (im.kind == Impl::kFile) {
    im.writer.Abort();
    if (im.fd >= 0) ::close(im.fd);
    im.fd = -1;
    im.bytes.clear();
    im.fileLeft = 0;
  }
  im.open = false;
}

// Values are little-endian on disk and on every host we build for (checked above).
CArchive& CArchive::operator<<(uint8_t v) {
  Put(&v, 1);
  return *this;
}
CArchive& CArchive::operator<<(int16_t v) {
  Put(&v, 2);
  return *this;
}
CArchive& CArchive::operator<<(uint16_t v) {
  Put(&v, 2);
  return *this;
}
CArchive& CArchive::operator<<(int32_t v) {
  Put(&v, 4);
  return *this;
}
CArchive& CArchive::operator<<(uint32_t v) {
  Put(&v, 4);
  return *this;
}
CArchive& CArchive::operator<<(float v) {
  Put(&v, 4);
  return *this;
}
CArchive& CArchive::operator<<(double v) {
  Put(&v, 8);
  return *this;
}

CArchive& CArchive::operator>>(uint8_t& v) {
  Get(&v, 1);
  return *this;
}
CArchive& CArchive::operator>>(int16_t& v) {
  Get(&v, 2);
  return *this;
}
CArchive& CArchive::operator>>(uint16_t& v) {
  Get(&v, 2);
  return *this;
}
CArchive& CArchive::operator>>(int32_t& v) {
  Get(&v, 4);
  return *this;
}
CArchive& CArchive::operator>>(uint32_t& v) {
  Get(&v, 4);
  return *this;
}
CArchive& CArchive::operator>>(float& v) {
  Get(&v, 4);
  return *this;
}
CArchive& CArchive::operator>>(double& v) {
  Get(&v, 8);
  return *this;
}

// Picks the shortest form that cannot be mistaken for an escape. 300 becomes FF 2C 01. 65534 would
// read as the wide-string mark 0xFFFE in 16 bits, so it takes the 32-bit form FF FF FF FE FF 00
// 00.
void CArchive::WriteLength(uint64_t length) {
  if (length < 0xFF) {
    *this << static_cast<uint8_t>(length);
  } else if (length < 0xFFFE) {
    *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(length);
  } else if (length < 0xFFFFFFFFu) {
    *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(0xFFFF) << static_cast<uint32_t>(length);
  } else {
    *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(0xFFFF) << static_cast<uint32_t>(0xFFFFFFFFu);
    Put(&length, 8);
  }
}

CArchive& CArchive::operator<<(const std::string& v) {
  WriteLength(v.size());
  Put(v.data(), v.size());
  return *this;
}

// A null pointer is stored as an empty string, a single zero byte.
CArchive& CArchive::operator<<(const char* v) { return *this << std::string(v ? v : ""); }

void CArchive::WriteWideString(const std::string& utf8) {
  const std::u16string wide = kp::sys::Utf8ToUtf16(utf8);
  *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(0xFFFE);
  // The length follows the mark and counts UTF-16 units, hence the doubling for the byte count
  // below.
  WriteLength(wide.size());
  Put(wide.data(), wide.size() * 2);
}

// Length after the 0xFF escape: 16-bit, or 0xFFFF and 32-bit, or 0xFFFFFFFF and 64-bit.
uint64_t CArchive::ReadLength() {
  uint16_t w;
  *this >> w;
  // Follows the wide mark, so 0xFFFE is an ordinary length here and only 0xFFFF escapes further.
  if (w < 0xFFFF) return w;
  uint32_t d;
  *this >> d;
  if (d < 0xFFFFFFFFu) return d;
  uint64_t q;
  Get(&q, 8);
  return q;
}

// A first byte below 0xFF is the length itself. After 0xFF, the next 16 bits are the wide mark, a
// length, or the escape to 32 and then 64 bits.
CArchive& CArchive::operator>>(std::string& v) {
  uint8_t b;
  *this >> b;
  uint64_t length = b;
  bool wide = false;
  if (b == 0xFF) {
    uint16_t w;
    *this >> w;
    if (w == 0xFFFE) {
      wide = true;
      *this >> b;
      length = b;
      if (b == 0xFF) length = ReadLength();
    } else if (w < 0xFFFF) {
      length = w;
    } else {
      uint32_t d;
      *this >> d;
      length = d;
      if (d == 0xFFFFFFFFu) Get(&length, 8);
    }
  }
  // Checked before allocating so a damaged length cannot ask for gigabytes.
  const uint64_t unit = wide ? 2 : 1;
  // Dividing what remains avoids the overflow that length * 2 could cause. A wide length of 6 with
  // 10 bytes left fails, since 10 / 2 is 5.
  if (length > Remaining() / unit) throw CArchiveException(CArchiveException::endOfFile, "string longer than the data");
  if (wide) {
    std::u16string text(static_cast<size_t>(length), u'\0');
    Get(text.data(), text.size() * 2);
    v = kp::sys::Utf16ToUtf8(text);
  } else {
    std::string bytes(static_cast<size_t>(length), '\0');
    Get(bytes.data(), bytes.size());
    v = kp::sys::TextToUtf8(bytes);
  }
  return *this;
}
