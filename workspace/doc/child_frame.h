#pragma once
// The MDI child frame of every image window. It holds one view, sizes itself
// at creation so that the longer side of the image starts at 800 pixels, lets
// the view prepare before the window closes, and keeps the client area at
// least 132 x 132 pixels.
#include <QMdiSubWindow>
#include <QSize>

#include "platform/ui/commands.h"

namespace kp {

class CView;

class CChildFrame : public QMdiSubWindow, public kp::ui::CCmdTarget {
 public:
  // imageSize: the size of the image the window opens for (width and height
  // above 0; an empty size counts as 800 x 600). The frame deletes itself
  // when closed.
  explicit CChildFrame(QSize imageSize, QWidget* parent = nullptr);
  ~CChildFrame() override;

  // The initial outer size for an image of that size: the image scaled so its
  // longer side is 800 pixels, plus a scroll bar and the frame's border (12
  // across, 38 down).
  static QSize InitialSize(QSize imageSize);
  static constexpr int kMinClient = 132;

  // Takes ownership of the view and shows it as the client area.
  void SetView(CView* view);
  CView* GetActiveView() const { return m_view; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  CView* m_view = nullptr;
};

}  // namespace kp
