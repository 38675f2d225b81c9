/*
 * Moves a field group between memory and disk. Loading reads the count and all headers, checks
 * them, and only then appends field by field, reading each field's pixels straight into the space
 * reserved for it in the group. Saving writes the count, the held headers and the used pool one
 * after another, which is the order loading expects. The path helper numbers the names of exported
 * fields.
 */
#include "image/field_group_file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "image/image_files.h"
#include "platform/system/atomic_file.h"

namespace kp {

namespace {

// Closes the file on every way out of the loader, early returns included.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads in pieces of at most 16 MiB; 40 MiB take three reads of 16, 16 and 8. On false, part of
// dst may already be overwritten.
bool ReadExactly(std::FILE* f, void* dst, std::uint64_t bytes) {
  auto* out = static_cast<std::uint8_t*>(dst);
  while (bytes > 0) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, 1u << 24));
    if (std::fread(out, 1, chunk, f) != chunk) return false;
    out += chunk;
    bytes -= chunk;
  }
  return true;
}

bool PlausibleHeader(const FieldHeader& h) {
  return AcceptableFileImageSize(h.width, h.height) && (h.channels == 1 || h.channels == 3) &&
         (h.overlayFlag == 0 || h.overlayFlag == 1) && (h.segmentFlag == 0 || h.segmentFlag == 1);
}

// Meant for headers that passed PlausibleHeader: a negative side would turn into a huge number in
// the casts.
std::uint64_t FileEntryBytes(const FieldHeader& h) {
  return static_cast<std::uint64_t>(h.channels + h.overlayFlag + h.segmentFlag) * static_cast<std::uint64_t>(h.width) *
         static_cast<std::uint64_t>(h.height);
}

}  // namespace

FovLoadResult LoadFieldGroupFile(const std::string& path, CFieldGroup& group, const std::function<void(int)>& added) {
  FovLoadResult result;
  std::error_code ec;
  const std::uint64_t fileBytes = std::filesystem::file_size(path, ec);
  File file(ec ? nullptr : std::fopen(path.c_str(), "rb"));
  if (!file) {
    result.status = FovLoadResult::kCannotOpen;
    return result;
  }
  std::int32_t count = 0;
  if (!ReadExactly(file.get(), &count, sizeof count)) {
    result.status = FovLoadResult::kDamaged;
    return result;
  }
  // Returns the default result, which is loaded with 0 of 0 fields.
  if (count <= 0) return result;
  std::uint64_t left = fileBytes - sizeof count;
  const std::uint64_t headerBytes = static_cast<std::uint64_t>(count) * sizeof(FieldHeader);
  // Tested before the vector is made, so a large count in a short file allocates nothing. A count
  // of 1000 needs 48000 more bytes.
  if (headerBytes > left) {
    result.status = FovLoadResult::kDamaged;
    return result;
  }
  std::vector<FieldHeader> headers(static_cast<std::size_t>(count));
  if (!ReadExactly(file.get(), headers.data(), headerBytes)) {
    result.status = FovLoadResult::kDamaged;
    return result;
  }
  left -= headerBytes;
  // All headers are checked before the first reservation, so a damaged header anywhere leaves the
  // group as it was.
  for (const FieldHeader& h : headers) {
    if (!PlausibleHeader(h)) {
      result.status = FovLoadResult::kDamaged;
      return result;
    }
  }
  result.total = count;

  for (const FieldHeader& h : headers) {
    // The group's room first: a field it cannot take ends the load as full,
    // whatever the file holds after it.
    std::int64_t reserved = 0;
    std::uint8_t* destination = nullptr;
    if (!group.ReserveEntry(h.width, h.height, h.channels, h.overlayFlag, h.segmentFlag, h.reserved, h.xInterval,
                            h.yInterval, h.magnification, reserved, destination)) {
      result.status = FovLoadResult::kGroupFull;
      return result;
    }
    const std::uint64_t bytes = FileEntryBytes(h);
    // The reserved entry is already counted in the group at this point, so a failed read has to
    // take it out again.
    if (bytes > left || !ReadExactly(file.get(), destination, bytes)) {
      // Never keep a field half-read.
      group.Remove(group.GetCount() - 1);
      result.status = FovLoadResult::kCutShort;
      return result;
    }
    left -= bytes;
    ++result.loaded;
    // The index is the one in the group, not in the file: if 4 fields were held before, the first
    // call gets 4.
    if (added) added(group.GetCount() - 1);
  }
  return result;
}

bool SaveFieldGroupFile(const std::string& path, const CFieldGroup& group) {
  std::int64_t headerBytes = 0, poolBytes = 0;
  const std::uint8_t* headers = nullptr;
  const std::uint8_t* pool = nullptr;
  // An empty group ends here, before the writer has opened anything.
  if (!group.GetRawBlocks(headerBytes, headers, poolBytes, pool)) return false;
  const std::int32_t count = group.GetCount();
  kp::sys::AtomicFileWriter writer;
  if (!writer.Open(path)) return false;
  // Unused header slots are not written, so the pixels follow the last held header directly.
  if (!writer.Write(&count, sizeof count) || !writer.Write(headers, static_cast<std::size_t>(headerBytes)) ||
      !writer.Write(pool, static_cast<std::size_t>(poolBytes))) {
    return false;
  }
  return writer.Commit();
}

std::vector<std::string> ExportFieldPaths(const std::string& folder, const std::string& title,
                                          const std::string& extension, int count) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    char suffix[24];
    // Numbers start at 1 and have at least three digits: i = 0 gives -001 and i = 999 gives -1000.
    std::snprintf(suffix, sizeof suffix, "-%03d", i + 1);
    std::filesystem::path p(folder);
    p /= title + suffix + "." + extension;
    paths.push_back(p.string());
  }
  return paths;
}

}  // namespace kp
