#pragma once
// Converting a document file (".kpf") into a plain picture file beside it:
// the document's image rendered as a fixed 24-bit picture, optionally with
// its marks and annotations drawn in, written through the camera library's
// bitmap saver in the format the new extension names.
//
// The picture is first written under a temporary name in the target's
// folder (keeping the extension, which chooses the format) and renamed over
// the target only when the saver produced a file, so a failed write is seen
// and leaves any older file alone.
//
// Any thread; one file per call.
#include <cstdint>
#include <functional>
#include <string>

class CArchive;

namespace kp {

// Target formats in the order of the dialog's radio buttons.
enum ConvertFormat { kConvertBmp = 0, kConvertJpg = 1, kConvertTif = 2, kConvertRaw = 3 };

// The source path without its extension plus ".bmp", ".jpg", ".tif" or ".raw".
std::string ConvertedPath(const std::string& source, int format);

// Draws the document's marks and annotations, read from `ar` (positioned
// after the image part), over width x height pixels of blue, green, red,
// rows top-down. False when the lists cannot be read.
using AnnotationPainter = std::function<bool(CArchive& ar, std::uint8_t* bgr, int width, int height)>;

enum class ConvertResult { kConverted, kUnreadable, kWriteFailed };

// Converts one document. With `annotate` and a painter the marks and
// annotations are drawn in; when they cannot be read this file is written
// without them and `listsUnreadable` (when given) is set, so that a batch
// leaves them out for the rest of its run.
ConvertResult ConvertDocumentFile(const std::string& source, int format, bool annotate,
                                  const AnnotationPainter& painter, bool* listsUnreadable = nullptr);

}  // namespace kp
