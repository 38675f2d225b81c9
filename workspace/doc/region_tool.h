#pragma once
// The region-of-interest drag: the press starts an empty region at the
// pixel, moves with the left button held set its right and bottom, the
// release normalises it and clips it to the image; a region narrower or
// lower than 32 pixels becomes the whole image. Escape gives back the region
// the view had before. The region's confirmation on the live camera belongs
// to the camera's region dialog; a still image keeps the region.
#include "workspace/doc/view_tool.h"

#include <QRect>

namespace kp {

class CKp9View;

class CRegionTool : public CViewTool {
 public:
  // saved: the region to give back on Cancel.
  CRegionTool(CKp9View& view, const QRect& saved);
  void Begin(const ViewToolEvent& e) override;
  void Continue(const ViewToolEvent& e) override;
  void End(const ViewToolEvent& e) override;
  void Cancel() override;
  bool UsesAxisLocks() const override { return false; }
  QCursor Cursor() const override { return QCursor(Qt::CrossCursor); }

  // The rule of the release: left, top, right, bottom (any order) normalised
  // and clipped to a width x height image; the whole image below 32 pixels.
  static QRect Settle(int left, int top, int right, int bottom, int width, int height);

 private:
  void Show();

  CKp9View& m_view;
  QRect m_saved;
  int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
  bool m_dragging = false;
};

}  // namespace kp
