#pragma once
// The planar still image: 8-bit colour planes, two mask planes of the same
// size, and the spatial calibration. Every still image, undo slot, Field Group
// entry and intermediate result is one.
//
// Buffer layout: channels + 2 planes of width * height bytes, one after the
// other, rows top to bottom, no padding:
//   0 .. channels-1  colour planes (R, G, B for colour; the grey plane)
//   channels         overlay mask (cell-tool selection; 0 = not selected)
//   channels + 1     segment mask (regions of the measurement marks)
// The whole image, masks included, is one allocation, so it copies with one
// block move.
//
// Not thread-safe; a still image is used from one thread at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "image/planes.h"

class CArchive;
namespace pellcam {
class CHistogram;
}

namespace kp {

// A device bitmap's pixels as the caller holds them (widgets convert their
// own images into this). Row r starts at bits + r * stride; pixels are
// bytesPerPixel bytes with blue first. Not owned.
struct BitmapBits {
  int width = 0;
  int height = 0;
  int bytesPerPixel = 0;
  std::ptrdiff_t stride = 0;
  const std::uint8_t* bits = nullptr;
};

// Statistics of the colour planes over the pixels of one mask.
struct MaskStatisticsRecord {
  int count = 0;  // pixels whose mask byte is non-zero
  int histogram[3][256] = {};
  double mean[3] = {};
  double minimum[3] = {255.0, 255.0, 255.0};
  double maximum[3] = {};
  double stdDev[3] = {};  // sample standard deviation
};

// records[0] over the segment mask, records[1] over the overlay mask. A grey
// image reports its one plane as all three channels. A record over 2 or fewer
// pixels keeps its initial values (count aside).
struct MaskStatistics {
  MaskStatisticsRecord records[2];
};

class CPlanarImage {
 public:
  // Placement on a larger canvas (mosaic joins, Field Group compositions).
  // Zero after Create, copied by the copy operations, never stored in a file.
  int x = 0;
  int y = 0;

  // Empty image: no buffer, size 0, channels 0, intervals 1.0, magnification 100.0.
  CPlanarImage();
  ~CPlanarImage();
  CPlanarImage(const CPlanarImage& other);             // CopyConstruct
  CPlanarImage& operator=(const CPlanarImage& other);  // CopyConstruct
  CPlanarImage(CPlanarImage&& other) noexcept;
  CPlanarImage& operator=(CPlanarImage&& other) noexcept;

  // Bytes of the buffer of such an image, (channels + 2) * width * height,
  // in 64 bits; 0 when a side or channels is negative or the count does not
  // fit in size_t. Readers check sizes from files with it before Create.
  static std::uint64_t BufferBytes(int width, int height, int channels);

  // Allocates a new buffer (the old one is freed), zeroes it, sets size,
  // channels (1 or 3) and calibration, x = y = 0. With src, the colour
  // planes are filled from packed rows of exactly width * channels bytes:
  // 3 channels as blue, green, red per pixel; 1 channel copied. With
  // bottomUp the first source row is the bottom image row. Throws
  // std::bad_alloc when BufferBytes is 0 for non-zero sides or the heap
  // refuses.
  void Create(int width, int height, int channels, const std::uint8_t* src = nullptr, double xInterval = 1.0,
              double yInterval = 1.0, double magnification = 100.0, bool bottomUp = false);
  // Deep copy of every field and the whole buffer into a new buffer.
  void CopyConstruct(const CPlanarImage& other);
  // Copies x, y, size, channels, calibration and the whole buffer into this
  // image's existing buffer (undo slots of one history share their format).
  // Reallocates only when the buffer sizes differ.
  void Assign(const CPlanarImage& other);
  // New image of w x h with the colour planes of the rectangle at (left,
  // top); masks zero; channels and calibration kept. The rectangle must lie
  // inside the image.
  std::unique_ptr<CPlanarImage> Crop(int left, int top, int w, int h) const;
  // New one-channel image of colour plane index, calibration kept; null when
  // index is not a colour plane.
  std::unique_ptr<CPlanarImage> ExtractChannel(int index) const;
  // Copies colour plane srcIndex of src into colour plane dstIndex; 0 without
  // change unless both are colour planes and the sizes are equal, else 1.
  int CopyPlane(int dstIndex, const CPlanarImage& src, int srcIndex);
  // Sets size and intervals of an image whose buffer already has the bytes
  // of the new size (rotations swap sides and intervals). Ignored when
  // (channels + 2) * width * height differs from the buffer's size.
  void SetGeometry(int width, int height, double xInterval, double yInterval);
  // Rotate every plane (masks included) by 90 degrees into target, which
  // must already hold a buffer of this image's byte size and channel count
  // (a copy of it, or the image itself); otherwise nothing happens. The
  // target gets height x width and the X and Y intervals swapped.
  // RotateLeft is counter-clockwise: (row r, column c) -> (width - 1 - c, r).
  // RotateRight is clockwise: (r, c) -> (c, height - 1 - r).
  void RotateLeft(CPlanarImage& target) const;
  void RotateRight(CPlanarImage& target) const;

  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetChannels() const { return m_channels; }
  bool IsColor() const { return m_channels == 3; }
  // The whole buffer (null when empty) and its size in bytes.
  std::uint8_t* GetData() { return m_data.get(); }
  const std::uint8_t* GetData() const { return m_data.get(); }
  std::size_t GetDataSize() const { return m_size; }
  // width * height.
  std::size_t GetPlaneSize() const;
  // Plane index (0 .. channels + 1) of the buffer; no range check.
  std::uint8_t* GetPlane(int index);
  const std::uint8_t* GetPlane(int index) const;
  std::uint8_t* GetOverlayMask() { return GetPlane(m_channels); }
  const std::uint8_t* GetOverlayMask() const { return GetPlane(m_channels); }
  std::uint8_t* GetSegmentMask() { return GetPlane(m_channels + 1); }
  const std::uint8_t* GetSegmentMask() const { return GetPlane(m_channels + 1); }

  void GetCalibration(double& xInterval, double& yInterval, double& magnification) const;
  void SetCalibration(double xInterval, double yInterval, double magnification);
  // Magnification, width * xInterval and height * xInterval: the X interval
  // serves both directions (stored files and callers rely on this).
  void GetPhysicalSize(double& magnification, double& physWidth, double& physHeight) const;

  bool HasOverlay() const;
  bool HasSegmentMask() const;
  // width * height * (channels, + 1 with a non-empty overlay mask, + 1 with
  // a non-empty segment mask): what a store must keep.
  std::uint64_t UsedBytes() const;
  // Non-zero overlay bytes / (width * height); 0.0 for an empty image.
  double MaskAreaFraction() const;
  // True when some pixel is 0 in every colour plane, or channels < 1.
  bool HasBlackPixel() const;

  // New plane of plane `plane` (0 .. channels + 1) divided by 255.
  CFloatPlane ToFloatPlane(int plane) const;
  // Writes p into plane `plane`: <= 0 gives 0, >= 1 gives 255, otherwise
  // trunc(v * 255). Nothing happens unless p has the image's size and plane
  // is in 0 .. channels + 1.
  void FromFloatPlane(int plane, const CFloatPlane& p);
  CBytePlane OverlayToBytePlane() const;
  // Copies a plane of the image's size into the overlay mask (otherwise nothing).
  void BytePlaneToOverlay(const CBytePlane& p);

  // Colour bytes become max(p - r, 0). 0 without change unless width, height
  // and channels are equal, else 1.
  int Subtract(const CPlanarImage& ref);
  // Flat-field division by ref (same width and height, no black pixel; else
  // 0 without change): ref's colour planes / 255 are summed into one plane,
  // NormalizeMax'ed; every colour plane of this image becomes
  // plane / ref * 0.9, saturating at 255. Returns 1.
  int Divide(const CPlanarImage& ref);

  // Segment mask byte (row, column) = first (blue) byte of that bitmap pixel,
  // rows in the bitmap's order. Nothing happens unless the bitmap has 3 or
  // 4 bytes per pixel, the image's width and height, bits and a stride of
  // at least width * bytesPerPixel.
  void FromBitmap(const BitmapBits& bmp);
  // Fills both records (segment mask first, then overlay mask).
  void ComputeMaskStatistics(MaskStatistics& out) const;
  // Counts the colour planes into the camera library's histogram object and
  // draws its bars (colour 3 channels, grey 1), under the object's lock.
  // Defined with the rendering.
  void ComputeHistogram(pellcam::CHistogram& h) const;

  // Files (defined with the image files). Serialize stores the document
  // image part (1; 0 without a buffer) or loads it into an image without a
  // buffer (1; 0 and still no buffer on any failure). The readers fill an
  // image without a buffer: 1, or 0 leaving it empty. WriteImageFile writes
  // the colour planes in the format the extension names: 1, or 0 with any
  // old file left as it was.
  int Serialize(CArchive& ar);
  int ReadMegFile(const std::string& path);
  int ReadPictureFile(const std::string& path);
  int WriteImageFile(const std::string& path) const;

  // Registration and joins (defined with them, image/registration.h).
  // Mean squared colour difference with tmpl's top-left corner at (left,
  // top); 65536 when tmpl does not lie inside or the channels differ.
  int MeanSquaredDifference(const CPlanarImage& tmpl, int left, int top) const;
  // Copies colour plane `plane` of source, placed at (left, top), clipped;
  // the number of pixels copied (0 for differing channels or no overlap).
  int PastePlane(const CPlanarImage& source, int left, int top, int plane);
  // Write other over the overlap of the two placed rectangles (x, y and
  // sizes), every colour plane. With flag, columns (rows) of the overlap
  // before canvas column (row) rampEnd fade from this image to other.
  // 0 for differing channels or no overlap, else 1.
  int BlendColumns(const CPlanarImage& other, int rampEnd, int flag);
  int BlendRows(const CPlanarImage& other, int rampEnd, int flag);

 private:
  // zeroed: every byte reads 0 (memory fresh from the system is not touched).
  void Allocate(int width, int height, int channels, bool zeroed = false);

  struct FreeBuffer {
    void operator()(std::uint8_t* p) const;
  };
  using Buffer = std::unique_ptr<std::uint8_t[], FreeBuffer>;
  Buffer m_data;
  std::size_t m_size = 0;
  int m_width = 0;
  int m_height = 0;
  int m_channels = 0;
  double m_xInterval = 1.0;
  double m_yInterval = 1.0;
  double m_magnification = 100.0;
};

}  // namespace kp
