#pragma once
// The wizard's image files: the channel file names, saving the composite and
// the channels, and taking a channel's picture from a file.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kp {

class CMultispectralCapture;

// folder (with its trailing separator) + title + "[slot]" (+ "-[X]" when
// hidden) (+ "-" + the name as a file-name component, when it has one) + "."
// + extension. `slot` is counted as the caller counts (from 1 for ".kpf").
std::string ChannelImageFileName(const std::string& folder, const std::string& title, const std::string& extension,
                                 int slot, bool hidden, const std::string& name);

// Writes width x height pixels (bottom row first) at bits per pixel 24 or 48
// to `path`; the camera library's SaveKorvaneBitmap, or a test's recorder.
using BitmapWriter = std::function<void(int bitsPerPixel, int width, int height, std::uint8_t* data, const char* path)>;

struct SaveRequest {
  std::string folder;     // with a trailing separator
  std::string title;      // the chosen file's name without extension
  std::string extension;  // lower case, no dot: "kpf", "bmp", "jpg", "tif"
  bool sixteenBit = false;
  bool compositeOnly = false;
};

// Writes the composite (folder + title + "." + extension) and, unless
// compositeOnly, every captured channel. Image files go through `writer`
// into a temporary name that is renamed into place, so a file that was not
// written is known; ".kpf" files hold the document's image part. Returns the
// paths that could not be written; `saved` is set only when that is empty.
std::vector<std::string> SaveResultImages(CMultispectralCapture& set, const SaveRequest& request,
                                          const BitmapWriter& writer);

enum class PageFileResult { Loaded, Unreadable, WrongSize };

// Reads an image file into a page's 8-bit image (width x height x 3 bytes,
// blue, green, red, top row first) and its 16-bit capture (each byte as the
// high byte). ".kpf": the document's image part, its size and channel count
// checked against the page before any pixel is read; other extensions: BMP,
// JPEG, TIFF or PNG through FreeImage, the size checked from the header
// first. The page's buffers change only when Loaded.
PageFileResult ReadPageFile(const std::string& path, int width, int height, std::uint8_t* page8,
                            std::uint16_t* page16);

}  // namespace kp
