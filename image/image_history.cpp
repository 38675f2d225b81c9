/*
 * Walks a ring of image slots by moving an index, so undo and redo only change counters while each
 * new operation writes into the slot after the current one. The picture operations all pass a
 * small lambda to Step, which opens the step, runs the free function of the same name on source
 * and target, and closes it. Slot contents, overlay flags, the two counters and the open step's
 * pointers are shared state, so moving the index while a step is open would separate the target
 * from the slot EndStep advances to.
 */
#include "image/image_history.h"

#include <algorithm>

#include "image/cell_tools.h"
#include "image/colour_ops.h"
#include "image/filters.h"
#include "image/geometry.h"
#include "image/render.h"
#include "image/white_balance.h"

namespace kp {

// Only slot 0 gets an image here; the others stay null until a step first reaches them. Width,
// height, channels and the display buffer's size (three bytes per pixel) are fixed from this first
// image and are not updated later in this file.
CImageHistory::CImageHistory(int slotCount, std::unique_ptr<CPlanarImage> image) {
  const std::size_t n = static_cast<std::size_t>(std::max(slotCount, 2));
  m_slots.resize(n);
  m_flags.assign(n, kDefaultOverlayFlags);
  m_slots[0] = image ? std::move(image) : std::make_unique<CPlanarImage>();
  const CPlanarImage& first = *m_slots[0];
  m_width = first.GetWidth();
  m_height = first.GetHeight();
  m_channels = first.GetChannels();
  m_display.resize(first.GetPlaneSize() * 3);
}

CImageHistory::~CImageHistory() = default;

// The data size is compared as well as the dimensions, because GetCurrent hands out a modifiable
// image whose buffer may have been replaced since the ring was built.
bool CImageHistory::HasRingFormat(const CPlanarImage& image) const {
  return image.GetWidth() == m_width && image.GetHeight() == m_height && image.GetChannels() == m_channels &&
         image.GetDataSize() == CPlanarImage::BufferBytes(m_width, m_height, m_channels);
}

bool CImageHistory::BeginStep() {
  if (m_source) return false;
  const CPlanarImage& current = *GetCurrent();
  if (!HasRingFormat(current)) return false;
  // Wraps at the end: with 4 slots and current 3, the next slot is 0.
  const std::size_t next = static_cast<std::size_t>((m_current + 1) % GetSlotCount());
  if (m_slots[next])
    m_slots[next]->Assign(current);
  else
    m_slots[next] = std::make_unique<CPlanarImage>(current);
  // Set only after the copy has succeeded. A non-null m_source is what marks a step as open, so an
  // allocation failure above leaves none open.
  m_source = &current;
  m_target = m_slots[next].get();
  return true;
}

void CImageHistory::EndStep() {
  if (!m_source) return;
  const int next = (m_current + 1) % GetSlotCount();
  // Must run before m_current moves, since it reads the flags of the slot being left.
  m_flags[static_cast<std::size_t>(next)] = m_flags[static_cast<std::size_t>(m_current)];
  m_current = next;
  // One slot always holds the current image, so 4 slots allow at most 3 undos; from then on each
  // step overwrites the oldest state and the count stays at 3.
  m_undoable = std::min(m_undoable + 1, GetSlotCount() - 1);
  m_redoable = 0;
  m_source = nullptr;
  m_target = nullptr;
}

void CImageHistory::Undo() {
  if (!CanUndo() || m_source) return;
  // Adding the slot count first keeps the value from going negative: with 4 slots, current 0 gives
  // (0 + 4 - 1) % 4 = 3.
  m_current = (m_current + GetSlotCount() - 1) % GetSlotCount();
  --m_undoable;
  ++m_redoable;
}

void CImageHistory::Redo() {
  if (!CanRedo() || m_source) return;
  m_current = (m_current + 1) % GetSlotCount();
  --m_redoable;
  ++m_undoable;
}

void CImageHistory::GetCalibration(double& xInterval, double& yInterval, double& magnification) const {
  GetCurrent()->GetCalibration(xInterval, yInterval, magnification);
}

// The magnification is the first argument here but the last in GetCalibration; all are double
// references, so a mix-up would compile.
void CImageHistory::GetPhysicalSize(double& magnification, double& physWidth, double& physHeight) const {
  GetCurrent()->GetPhysicalSize(magnification, physWidth, physHeight);
}

// Not a step: the change itself cannot be undone, and undoing to another slot brings back that
// slot's own flags.
void CImageHistory::SetOverlayFlags(int flags) { m_flags[static_cast<std::size_t>(m_current)] = flags; }

const std::uint8_t* CImageHistory::RenderDib(int& width, int& height, int labelSize) {
  const CPlanarImage& current = *GetCurrent();
  // The display buffer was sized for the ring's format, so a differing image must not reach the
  // renderer. On this path width and height are left unwritten.
  if (!HasRingFormat(current)) return nullptr;
  RenderDisplay(current, m_display.data(), GetOverlayFlags(), labelSize, width, height);
  return m_display.data();
}

// ---------------------------------------------------------------- steps

void CImageHistory::Negative() {
  // The kp:: prefix is required: inside the class the plain name would find the member function
  // instead of the free one.
  Step([](const CPlanarImage& s, CPlanarImage& t) { kp::Negative(s, t); });
}

void CImageHistory::Monochrome(int mode) {
  Step([&](const CPlanarImage& s, CPlanarImage& t) { kp::Monochrome(s, t, mode); });
}

void CImageHistory::Sketch(int aperture, double exponent) {
  Step([&](const CPlanarImage& s, CPlanarImage& t) { kp::Sketch(s, t, aperture, exponent); });
}

void CImageHistory::Rotate180() {
  Step([](const CPlanarImage& s, CPlanarImage& t) { kp::Rotate180(s, t); });
}

void CImageHistory::FlipHorizontal() {
  Step([](const CPlanarImage& s, CPlanarImage& t) { kp::FlipHorizontal(s, t); });
}

void CImageHistory::FlipVertical() {
  Step([](const CPlanarImage& s, CPlanarImage& t) { kp::FlipVertical(s, t); });
}

void CImageHistory::FlipBoth() {
  Step([](const CPlanarImage& s, CPlanarImage& t) { kp::FlipBoth(s, t); });
}

void CImageHistory::AdjustHsi(int intensity, int saturation, int hue) {
  Step([&](const CPlanarImage& s, CPlanarImage& t) { kp::AdjustHsi(s, t, intensity, saturation, hue); });
}

void CImageHistory::ApplyGammaLut(const std::uint8_t* table) {
  Step([&](const CPlanarImage& s, CPlanarImage& t) { kp::ApplyGammaLut(s, t, table); });
}

void CImageHistory::MaxContrast() {
  Step([](const CPlanarImage& s, CPlanarImage& t) { kp::MaxContrast(s, t); });
}

void CImageHistory::Equalize() {
  Step([](const CPlanarImage& s, CPlanarImage& t) { kp::Equalize(s, t); });
}

void CImageHistory::EdgeEnhance() {
  Step([](const CPlanarImage& s, CPlanarImage& t) { kp::EdgeEnhance(s, t, 1.0f); });
}

void CImageHistory::FlatField(int radius) {
  Step([&](const CPlanarImage& s, CPlanarImage& t) { kp::FlatField(s, t, radius); });
}

void CImageHistory::Unsharp(float latitude, float boost, float combine, int radius) {
  Step([&](const CPlanarImage& s, CPlanarImage& t) { kp::Unsharp(s, t, latitude, boost, combine, radius); });
}

void CImageHistory::Darkfield(int levels) {
  Step([&](const CPlanarImage& s, CPlanarImage& t) { kp::Darkfield(s, t, levels); });
}

void CImageHistory::RevealTexture() {
  Step([](const CPlanarImage& s, CPlanarImage& t) { kp::RevealTexture(s, t); });
}

void CImageHistory::Deblur(int levels, float coarseGain, float fineGain, float exponent) {
  Step([&](const CPlanarImage& s, CPlanarImage& t) { kp::Deblur(s, t, levels, coarseGain, fineGain, exponent); });
}

void CImageHistory::Denoise(int halfWidth, int halfHeight, int kind) {
  Step([&](const CPlanarImage& s, CPlanarImage& t) { kp::Denoise(s, t, halfWidth, halfHeight, kind); });
}

void CImageHistory::RemoveBadPixels(int halfSize, int threshold) {
  Step([&](const CPlanarImage& s, CPlanarImage& t) { kp::RemoveBadPixels(s, t, halfSize, threshold); });
}

void CImageHistory::WandSelectConnected(std::uint8_t value, int tolRed, int tolGreen, int tolBlue, int x, int y) {
  // The source is ignored because the target already holds a copy of it, and the tool edits that
  // copy in place.
  Step([&](const CPlanarImage&, CPlanarImage& t) {
    kp::WandSelectConnected(t, value, tolRed, tolGreen, tolBlue, x, y);
  });
}

void CImageHistory::WandSelectGlobal(std::uint8_t value, int tolRed, int tolGreen, int tolBlue, int x, int y) {
  Step([&](const CPlanarImage&, CPlanarImage& t) { kp::WandSelectGlobal(t, value, tolRed, tolGreen, tolBlue, x, y); });
}

void CImageHistory::EraseRegionResplit(int x, int y, int iterations) {
  Step([&](const CPlanarImage&, CPlanarImage& t) { kp::EraseRegionResplit(t, x, y, iterations); });
}

void CImageHistory::EraseRegion(int x, int y) {
  Step([&](const CPlanarImage&, CPlanarImage& t) { kp::EraseRegion(t, x, y); });
}

int CImageHistory::CountCells(int iterations) {
  // Stays 0 when Step refuses, as the lambda that assigns it then never runs.
  int count = 0;
  Step([&](const CPlanarImage& s, CPlanarImage& t) { count = kp::CountCells(s, t, iterations); });
  return count;
}

void CImageHistory::WhiteBalanceAt(int x, int y, double percent, double* gainRed, double* gainGreen, double* gainBlue) {
  // When the step is refused the gain pointers are not touched, so the caller's values stay as
  // they were.
  Step([&](const CPlanarImage&, CPlanarImage& t) {
    kp::WhiteBalanceAt(t, x, y, percent, gainRed, gainGreen, gainBlue);
  });
}

void CImageHistory::SetCalibration(double xInterval, double yInterval, double magnification) {
  Step([&](const CPlanarImage&, CPlanarImage& t) { t.SetCalibration(xInterval, yInterval, magnification); });
}

}  // namespace kp
