#pragma once
// Binary archive with the byte layout of the Windows build's archives, so that
// files written there open here and the other way round.
//
// Layout: little-endian; uint8_t 1 byte, int16_t/uint16_t 2, int32_t/uint32_t
// 4 (LONG, DWORD, int and BOOL), float and double IEEE 754. A string is its
// length, then its bytes without terminator. The length is one byte when
// below 255; else 0xFF and a 16-bit length when below 0xFFFE; else 0xFF,
// 0xFFFF and a 32-bit length. A wide string starts with 0xFF, 0xFFFE, followed
// by such a length in UTF-16 units and UTF-16LE text.
//
// Strings are written as UTF-8. Reading accepts both string forms: narrow text
// that is not valid UTF-8 is taken as Windows-1252, wide text is converted;
// either way the result is UTF-8.
//
// Errors: reading past the end throws CArchiveException(endOfFile) and consumes
// nothing of the value that did not fit, so a reader may catch it and go on.
// A string's length is checked against Remaining() before anything is
// allocated. A failed file write throws CArchiveException(genericException).
//
// A storing file archive writes to a temporary file beside the target; Close()
// renames it into place. Until then, and whenever Close() fails or the archive
// is destroyed without it, the old file stays as it was.
//
// One archive is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class CArchiveException : public std::runtime_error {
 public:
  enum Cause {
    none,
    genericException,  // a file error, or data that makes no sense
    readOnly,          // a write to a loading archive
    endOfFile,         // a read past the end of the data
    writeOnly,         // a read from a storing archive
    badIndex,
    badClass,
    badSchema,
  };
  explicit CArchiveException(int cause, const std::string& detail = {});
  int m_cause;
};

class CArchive {
 public:
  enum Mode { store = 0, load = 1 };

  // File archive. Loading opens `path` for reading; storing prepares a
  // temporary file beside it. IsOpen() is false when that fails (missing file
  // or folder); every transfer on such an archive throws genericException.
  CArchive(const std::filesystem::path& path, Mode mode);
  // Memory archives: loading from `bytes`, or storing into a buffer (Bytes()).
  static CArchive FromBytes(std::vector<uint8_t> bytes);
  static CArchive ToBytes();

  CArchive(CArchive&&) noexcept;
  CArchive& operator=(CArchive&&) noexcept;
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;
  // A storing file archive not closed successfully discards its temporary file.
  ~CArchive();

  bool IsOpen() const;
  bool IsLoading() const { return mode_ == load; }
  bool IsStoring() const { return mode_ == store; }

  // Bytes not yet read (loading); 0 for a storing or closed archive.
  uint64_t Remaining() const;

  // Reads exactly `size` bytes or throws endOfFile (nothing consumed); returns size.
  size_t Read(void* data, size_t size);
  void Write(const void* data, size_t size);

  // Memory storing archive: what has been written so far.
  const std::vector<uint8_t>& Bytes() const;

  // Storing to a file: flushes and renames the temporary file into place;
  // false when any write or the rename failed (the old file is then kept).
  // Other archives: true. The archive is closed afterwards either way.
  bool Close();
  // Closes without storing anything; never throws.
  void Abort();

  CArchive& operator<<(uint8_t v);
  CArchive& operator<<(int16_t v);
  CArchive& operator<<(uint16_t v);
  CArchive& operator<<(int32_t v);
  CArchive& operator<<(uint32_t v);
  CArchive& operator<<(float v);
  CArchive& operator<<(double v);
  CArchive& operator<<(const std::string& v);  // narrow form, UTF-8 bytes
  CArchive& operator<<(const char* v);
  // No silent widening: say which size a bool or char is stored with.
  CArchive& operator<<(bool) = delete;
  CArchive& operator<<(char) = delete;
  CArchive& operator<<(signed char) = delete;

  CArchive& operator>>(uint8_t& v);
  CArchive& operator>>(int16_t& v);
  CArchive& operator>>(uint16_t& v);
  CArchive& operator>>(int32_t& v);
  CArchive& operator>>(uint32_t& v);
  CArchive& operator>>(float& v);
  CArchive& operator>>(double& v);
  CArchive& operator>>(std::string& v);  // either form, returned as UTF-8

  // Writes `utf8` in the wide form (0xFF, 0xFFFE, length in UTF-16 units, UTF-16LE).
  void WriteWideString(const std::string& utf8);

 private:
  struct Impl;
  CArchive(Mode mode, std::unique_ptr<Impl> impl);
  void Get(void* data, size_t size);
  void Put(const void* data, size_t size);
  void WriteLength(uint64_t length);
  uint64_t ReadLength();

  Mode mode_;
  std::unique_ptr<Impl> impl_;
};
