#pragma once
// Reading and writing single images: the image part of a document (".kpf"),
// the older ".meg" files (read only), picture files read through FreeImage
// (BMP, GIF, JPEG, PNG, TIFF; the declared size is checked first, see
// image_files_probe.h) and picture files written in the format the
// path's extension names. The CPlanarImage members Serialize, ReadMegFile,
// ReadPictureFile and WriteImageFile are defined with these functions.
//
// Document image part (little-endian, no magic, no padding): int width, int
// height, int channels (1 or 3), double X interval, double Y interval, double
// magnification, then the (channels + 2) * width * height bytes of the image
// buffer, masks included: 36 + (channels + 2) * width * height bytes.
//
// Every reader checks the sizes and channel count it reads against the
// limits below and against the bytes the file still holds before it
// allocates; a short or damaged file is a failed read, never an exception.
// Writers write to a temporary file renamed into place, so a failed write
// leaves any old file as it was.
//
// Paths are UTF-8. Readers and writers may run on any thread, one image each.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/planar_image.h"

class CArchive;

namespace kp {

class CImageHistory;

// Largest side and pixel count a reader accepts from a file.
inline constexpr int kMaxFileImageSide = 65536;
inline constexpr std::uint64_t kMaxFileImagePixels = std::uint64_t{1} << 28;
inline bool AcceptableFileImageSize(int width, int height) {
  return width >= 1 && height >= 1 && width <= kMaxFileImageSide && height <= kMaxFileImageSide &&
         static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxFileImagePixels;
}

// Stops the TIFF coder under FreeImage printing unknown tags to standard
// error, for the whole process; for readers that call FreeImage directly.
void SilenceTiffMessages();

// Picture files longer than this are not read.
inline constexpr std::uint64_t kMaxPictureFileBytes = std::uint64_t{1} << 31;

// Reads the picture held in data[0, size) into the empty `target`, as
// CPlanarImage::ReadPictureFile reads a file: 1 on success, 0 otherwise.
int ReadPictureData(CPlanarImage& target, const std::uint8_t* data, std::size_t size);

// Pictures opened as images are cut down to multiples of this many pixels
// each way; smaller pictures are refused.
inline constexpr int kPictureGranule = 32;

// Reads the image part from a loading archive into a new history of `slots`
// slots; null when the part cannot be read.
std::unique_ptr<CImageHistory> LoadDocumentImage(int slots, CArchive& ar);
// The same from the start of the file at path; null when it cannot be opened.
std::unique_ptr<CImageHistory> LoadKpfImage(int slots, const std::string& path);

// Opens a file by its extension (compared without regard to case): ".kpf"
// reads the document's image part and sets documentPath to path (emptied on
// failure); ".meg" reads an older image file; anything else is read as a
// picture. Images of ".meg" and picture files with a side below 32 are
// refused. title is the file name without folder and extension. Null on
// every failure; nothing is reported.
std::unique_ptr<CImageHistory> OpenImageFile(std::string& title, int slots, const std::string& path,
                                             std::string& documentPath);

// The paths of a multiple selection sorted without regard to ASCII case.
std::vector<std::string> GetSortedSelection(const std::vector<std::string>& selected);

// Holds one packed picture (rows bottom first, blue, green, red bytes per
// pixel, no padding) and saves it through FreeImage in the format the path's
// extension names: JPEG at the library's best quality, TIFF uncompressed.
// Construction initialises the library, destruction releases it.
class ImageWriter {
 public:
  ImageWriter();
  ~ImageWriter();
  ImageWriter(const ImageWriter&) = delete;
  ImageWriter& operator=(const ImageWriter&) = delete;

  // Copies width * height * bytesPerPixel bytes: 1, or 0 when a picture is
  // already held or the picture is not a 24-bit one (bytesPerPixel 3,
  // sides >= 1, a buffer).
  int SetPicture(int width, int height, int bytesPerPixel, const std::uint8_t* buffer);
  // 1 when the file was written; 0 without a picture, for a format the
  // library does not know or cannot write at 24 bits, or when writing
  // failed (any old file is then kept).
  int Save(const std::string& path) const;

 private:
  std::vector<std::uint8_t> m_picture;
  int m_width = 0;
  int m_height = 0;
  bool m_held = false;
};

// Why a file does not open as an image, so that a message can name the
// reason.
enum class ImageFileProblem {
  kNone,         // nothing found against it
  kUnreadable,   // missing, not a regular file, or no permission to read
  kNotAPicture,  // not in a picture format the readers know
  kTooSmall,     // a side below kPictureGranule
  kDamaged,      // a known format whose header or data cannot be read
};

// A picture file as its header describes it, read without decoding the
// pixels. width, height and bitsPerSample are those stored in the file (0
// when the header could not be read); bitsPerSample counts one colour sample:
// 8 for palette, grey and 24- or 32-bit colour, 16 for 48- and 64-bit colour
// and 16-bit grey, 32 for float and 32-bit integer samples.
struct PictureFileInfo {
  ImageFileProblem problem = ImageFileProblem::kNone;
  int width = 0;
  int height = 0;
  int bitsPerSample = 0;
};
PictureFileInfo ProbePictureFile(const std::string& path);

// Why OpenImageFile found no image in a ".meg" or picture file (by the
// path's extension, as OpenImageFile reads it); kNone when it reads now.
// Decodes the file again: meant for the failure path only.
ImageFileProblem DiagnoseImageFile(const std::string& path);

}  // namespace kp
