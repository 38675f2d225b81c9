#pragma once
// What the image view's mouse does: one tool at a time receives the view's
// presses, moves and releases as points in image coordinates and keeps its
// own state (the region, the measuring tools, the cell count, and later the
// drawing tools and the white-balance point).
//
// Points are image pixels as floating point: x right, y down, (0, 0) the
// image's top-left corner; the pixel under the cursor is (floor(x),
// floor(y)). Unless the tool turns them off, the view applies the axis locks
// once before the tool sees a point: with Ctrl held the y of the last point
// is kept (horizontal movement), with Shift its x (vertical movement); the
// last point follows presses and moves with the left button held.
//
// Call order: Begin on a press of either button (a double-click arrives as
// Begin with doubleClick set), Continue on every move, pressed or not (the
// event says which buttons are held), End on a release, Cancel when the tool
// is taken away or Escape is pressed; no call follows Cancel. The view owns
// the tool. User-interface thread only.
#include <QCursor>
#include <Qt>

#include <cmath>

namespace kp {

struct ViewToolEvent {
  double x = 0;
  double y = 0;
  Qt::MouseButton button = Qt::NoButton;  // pressed or released
  Qt::MouseButtons buttons;               // held
  Qt::KeyboardModifiers modifiers;
  bool doubleClick = false;

  int PixelX() const { return static_cast<int>(std::floor(x)); }
  int PixelY() const { return static_cast<int>(std::floor(y)); }
};

class CViewTool {
 public:
  virtual ~CViewTool() = default;
  virtual void Begin(const ViewToolEvent& e) = 0;
  virtual void Continue(const ViewToolEvent& e) = 0;
  virtual void End(const ViewToolEvent& e) = 0;
  virtual void Cancel() = 0;
  // The tool id the view's commands show as checked (0 for none of them).
  virtual int ToolId() const { return 0; }
  virtual bool UsesAxisLocks() const { return true; }
  virtual QCursor Cursor() const { return QCursor(Qt::ArrowCursor); }
};

}  // namespace kp
