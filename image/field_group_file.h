#pragma once
// Field Group files (".fov") and the names of exported fields.
//
// File layout, little-endian, no magic and no version: int32 N; the N 48-byte
// entry headers (FieldHeader); then the pixels of every field in order, as
// the store keeps them (colour planes, then the overlay mask if flagged,
// then the segment mask if flagged). A file is the store's memory image.
//
// Loading checks everything it can before it reserves a byte: the count and
// headers against the file's length, every header for plausible sides (1 ..
// 65536, at most 2^28 pixels), channels (1 or 3) and flags (0 or 1). Fields
// are then appended one by one after those already held, each reserved in
// the group before its bytes are read: a field the group has no room for
// ends the load as full, and a field whose bytes the file does not hold in
// full is not added; neither is any after them.
//
// Saving writes to a temporary file renamed into place, so a failed save
// keeps any old file.
//
// Paths are UTF-8. Not thread-safe: the store is used by one thread at a time.
#include <functional>
#include <string>
#include <vector>

#include "image/field_group.h"

namespace kp {

struct FovLoadResult {
  enum Status {
    kLoaded,      // every field of the file was appended (also for N <= 0)
    kCannotOpen,  // nothing added
    kDamaged,     // count or headers unreadable or implausible; nothing added
    kCutShort,    // the file ends inside field `loaded`; the fields before it were added
    kGroupFull,   // the store had room for `loaded` of `total` fields
  };
  Status status = kLoaded;
  int loaded = 0;  // fields appended
  int total = 0;   // fields the file announces
};

// Appends the fields of the file at path to group. `added` is called with the
// index of each field appended, in order (thumbnails).
FovLoadResult LoadFieldGroupFile(const std::string& path, CFieldGroup& group,
                                 const std::function<void(int)>& added = {});
// Writes the group as a Field Group file. False (old file kept) for an empty
// group or when the file cannot be written.
bool SaveFieldGroupFile(const std::string& path, const CFieldGroup& group);

// Paths of `count` exported fields: folder / title + "-001" ... + "." +
// extension (1001 + i with its first digit replaced by "-"; past field 999
// the number simply grows, so names never repeat within one export).
std::vector<std::string> ExportFieldPaths(const std::string& folder, const std::string& title,
                                          const std::string& extension, int count);

}  // namespace kp
