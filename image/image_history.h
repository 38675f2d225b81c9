#pragma once
// The image of a still document: a ring of image slots that makes every image
// operation undoable, with per-slot overlay display flags and the 24-bit
// display buffer of the current image.
//
// A step copies the current slot into the next one (reusing its buffer once
// the ring has been round), runs the operation there and advances. Undo and
// redo stay within the line of states the user produced: at most
// slotCount - 1 undos, redo only after undo, and a new step clears what could
// be redone. Neither copies images.
//
// Every image in the ring keeps the first image's width, height and channels.
// A step is refused (nothing changes, nothing is copied) while the current
// image does not have that format, so no slot or the display buffer is ever
// overrun.
//
// Operations that refuse their input leave the target as the unchanged copy
// of the source: the step still counts as one undo state.
//
// Only the user-interface thread calls the history; ApplyCameraLut takes the
// LUT object's lock for each plane.
#include <cstdint>
#include <memory>
#include <vector>

#include "image/planar_image.h"

namespace pellcam {
class CHistogram;
class CLiveLut;
}  // namespace pellcam

namespace kp {

class CImageHistory {
 public:
  // Takes image as slot 0 (null counts as an empty image). slotCount below
  // 2 counts as 2: the ring needs a slot to step into.
  CImageHistory(int slotCount, std::unique_ptr<CPlanarImage> image);
  ~CImageHistory();
  CImageHistory(const CImageHistory&) = delete;
  CImageHistory& operator=(const CImageHistory&) = delete;

  int GetSlotCount() const { return static_cast<int>(m_slots.size()); }

  // Opens a step: the next slot becomes a copy of the current image (a new
  // deep copy the first time the ring reaches it). false, with nothing
  // changed, while a step is open or when the current image no longer has
  // the ring's format. Allocation failure propagates.
  bool BeginStep();
  // Advances to the step's slot, carrying the overlay flags along; nothing
  // without an open step.
  void EndStep();
  // The open step's images; null outside a step.
  const CPlanarImage* GetSource() const { return m_source; }
  CPlanarImage* GetTarget() { return m_target; }

  bool CanUndo() const { return m_undoable > 0; }
  bool CanRedo() const { return m_redoable > 0; }
  void Undo();
  void Redo();

  // The current image, owned by the history.
  CPlanarImage* GetCurrent() { return m_slots[static_cast<std::size_t>(m_current)].get(); }
  const CPlanarImage* GetCurrent() const { return m_slots[static_cast<std::size_t>(m_current)].get(); }
  void GetCalibration(double& xInterval, double& yInterval, double& magnification) const;
  void GetPhysicalSize(double& magnification, double& physWidth, double& physHeight) const;

  // Overlay display flags of the current slot (12 when a slot is first used).
  void SetOverlayFlags(int flags);
  int GetOverlayFlags() const { return m_flags[static_cast<std::size_t>(m_current)]; }
  // Renders the current image with its slot's flags into the display
  // buffer (blue, green, red, top row first, no padding) and returns it;
  // valid until the next call or the history's end. Null when the current
  // image no longer has the ring's format.
  const std::uint8_t* RenderDib(int& width, int& height, int labelSize);
  void ComputeHistogram(pellcam::CHistogram& histogram) const;

  // Undoable steps. Each is BeginStep, the operation on the step's images,
  // EndStep; nothing happens when BeginStep refuses.
  void ApplyCameraLut(pellcam::CLiveLut& lut);
  void Negative();
  void Monochrome(int mode);
  void Sketch(int aperture, double exponent);
  void Rotate180();
  void FlipHorizontal();
  void FlipVertical();
  void FlipBoth();
  void AdjustHsi(int intensity, int saturation, int hue);
  // table: 256 entries applied to the value plane.
  void ApplyGammaLut(const std::uint8_t* table);
  void MaxContrast();
  void Equalize();
  // Filters; EdgeEnhance uses the weight 1.0.
  void EdgeEnhance();
  void FlatField(int radius);
  void Unsharp(float latitude, float boost, float combine, int radius);
  void Darkfield(int levels);
  void RevealTexture();
  void Deblur(int levels, float coarseGain, float fineGain, float exponent);
  void Denoise(int halfWidth, int halfHeight, int kind);
  void RemoveBadPixels(int halfSize, int threshold);
  // Cell tools on the target's overlay mask; (x, y) is the clicked pixel.
  void WandSelectConnected(std::uint8_t value, int tolRed, int tolGreen, int tolBlue, int x, int y);
  void WandSelectGlobal(std::uint8_t value, int tolRed, int tolGreen, int tolBlue, int x, int y);
  void EraseRegionResplit(int x, int y, int iterations);
  void EraseRegion(int x, int y);
  // Returns the number of cells (0 when the step is refused).
  int CountCells(int iterations);
  // Gains are optional in-out values (see WhiteBalanceAt).
  void WhiteBalanceAt(int x, int y, double percent, double* gainRed = nullptr, double* gainGreen = nullptr,
                      double* gainBlue = nullptr);
  void SetCalibration(double xInterval, double yInterval, double magnification);

 private:
  // Runs op(source, target) as one step; an exception closes the step
  // without advancing and propagates.
  template <class Op>
  bool Step(Op&& op);
  bool HasRingFormat(const CPlanarImage& image) const;

  std::vector<std::unique_ptr<CPlanarImage>> m_slots;
  std::vector<int> m_flags;
  int m_current = 0;
  int m_undoable = 0;  // earlier states of the user's line still in the ring
  int m_redoable = 0;  // states left by Undo
  int m_width = 0;
  int m_height = 0;
  int m_channels = 0;
  std::vector<std::uint8_t> m_display;
  const CPlanarImage* m_source = nullptr;
  CPlanarImage* m_target = nullptr;
};

template <class Op>
bool CImageHistory::Step(Op&& op) {
  if (!BeginStep()) return false;
  try {
    op(*m_source, *m_target);
  } catch (...) {
    m_source = nullptr;
    m_target = nullptr;
    throw;
  }
  EndStep();
  return true;
}

}  // namespace kp
