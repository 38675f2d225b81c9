#pragma once
// The drawing tools on the image view: one tool object serves every shape
// (1 select, 2 line, 3 rectangle, 4 round rectangle, 5 ellipse, 6 polygon,
// 7 arrow, 8 text, 9 micrometer, 10..15 the tags, 16 the logo overlay) and turns into the
// select tool after one object is made, as the user expects.
//
// Select: press on a handle of the single selected object resizes it; on an
// object moves the selection (Shift adds, Ctrl duplicates first, Ctrl+Shift
// walks down the stack); on empty space starts a net selection. Double-click
// opens the single selected object's property sheet, Shift+double-click
// deselects, a double-click elsewhere ends annotation drawing.
// Shapes, text, tags, logo: press and drag; objects too small are dropped.
// Polygon: each press adds a point, dragging draws freehand, double-click ends.
//
// Points: the view's image pixels (y down) become the objects' upward y.
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "measure/model/draw_obj.h"
#include "workspace/doc/view_tool.h"

namespace kp {

class CKp9View;
class CDrawObjList;

// What the tool borrows from the application: the property sheet, and the
// scale bar's start values and dialog.
struct AnnotateUi {
  // Runs the property sheet of an object; true on OK.
  std::function<bool(CKp9View&, CDrawObj&)> edit;
  // Sets a new bar's length and scale from the calibration.
  std::function<void(CKp9View&, CDrawMicrometer&)> prepare_bar;
  // Runs the micrometer dialog on a bar; true on OK (the bar's place and
  // length are then remembered).
  std::function<bool(CKp9View&, CDrawMicrometer&)> run_bar;
};

class CDrawTool : public CViewTool {
 public:
  enum Mode { kNone = 0, kNet = 1, kMove = 2, kSize = 3 };
  CDrawTool(CKp9View& view, int shape, AnnotateUi ui);
  void Begin(const ViewToolEvent& e) override;
  void Continue(const ViewToolEvent& e) override;
  void End(const ViewToolEvent& e) override;
  void Cancel() override;
  int ToolId() const override;
  bool UsesAxisLocks() const override { return false; }
  QCursor Cursor() const override;

  int Shape() const { return m_shape; }
  Mode CurrentMode() const { return m_mode; }
  // What the select tool's pointer is over while no button is down.
  enum Hover { kOverNothing = 0, kOverObject = 268, kOverHandle = 269 };
  Hover CurrentHover() const { return m_hover; }

 private:
  CDrawObjList* List() const;
  void Redraw();
  void Modified();
  void SelectPress(const ViewToolEvent& e);
  void SelectDoubleClick(const ViewToolEvent& e);
  void SelectDrag();
  void TrackHover(DrawPoint p);
  void CreatePress();
  void CreateRelease();
  void PolygonPress();
  void PolygonDoubleClick();
  void ToSelect();

  CKp9View& m_view;
  int m_shape;
  AnnotateUi m_ui;
  Mode m_mode = kNone;
  int m_handle = 0;
  int m_cursorKind = 0;
  DrawPoint m_down, m_last;
  CDrawObj* m_making = nullptr;
  Hover m_hover = kOverNothing;
};

}  // namespace kp
