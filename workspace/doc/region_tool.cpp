/*
 * Turns a left-button drag into a region of the view. The press fixes one corner, moves shift the
 * opposite one, and both show the rectangle unclamped. The release fits it to the image and ends
 * the tool; a cancel in mid-drag puts the saved region back.
 */
#include "workspace/doc/region_tool.h"

#include <algorithm>

#include "workspace/doc/kp9_view.h"

namespace kp {

CRegionTool::CRegionTool(CKp9View& view, const QRect& saved) : m_view(view), m_saved(saved) {}

// Corners may come in any order. A side under 32 pixels after clamping selects the whole image: in
// 640 x 480, (500, 400) to (100, 380) is 400 x 20, giving 0, 0, 640, 480.
QRect CRegionTool::Settle(int left, int top, int right, int bottom, int width, int height) {
  const int l = std::clamp(std::min(left, right), 0, width), r = std::clamp(std::max(left, right), 0, width);
  const int t = std::clamp(std::min(top, bottom), 0, height), b = std::clamp(std::max(top, bottom), 0, height);
  if (r - l < 32 || b - t < 32) return QRect(0, 0, width, height);
  return QRect(l, t, r - l, b - t);
}

void CRegionTool::Show() {
  // While dragging the region may be the wrong way round; the view draws it normalised.
  const int l = std::min(m_left, m_right), t = std::min(m_top, m_bottom);
  m_view.SetRegion(QRect(l, t, std::abs(m_right - m_left), std::abs(m_bottom - m_top)));
}

void CRegionTool::Begin(const ViewToolEvent& e) {
  if (e.button != Qt::LeftButton) return;
  m_left = m_right = e.PixelX();
  m_top = m_bottom = e.PixelY();
  m_dragging = true;
  Show();
}

void CRegionTool::Continue(const ViewToolEvent& e) {
  if (!m_dragging || !(e.buttons & Qt::LeftButton)) return;
  m_right = e.PixelX();
  m_bottom = e.PixelY();
  Show();
}

void CRegionTool::End(const ViewToolEvent& e) {
  if (!m_dragging || e.button != Qt::LeftButton) return;
  // Cleared before the tool is dropped, so a Cancel from here on leaves the settled region alone.
  m_dragging = false;
  const QSize image = m_view.ImageSize();
  m_view.SetRegion(Settle(m_left, m_top, m_right, m_bottom, image.width(), image.height()));
  m_view.DropViewTool();  // region mode ends with the release
  m_view.OnRegionSettled();
}

void CRegionTool::Cancel() {
  if (m_dragging) m_view.SetRegion(m_saved);
  m_dragging = false;
}

}  // namespace kp
