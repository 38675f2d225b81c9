/*
 * Turns mouse events on the image view into edits of the document's annotation list. Begin picks a
 * handler by shape; the handler leaves a mode and a handle number that Continue uses to move or
 * resize and End clears or completes. A new object enters the list at the press with no extent, is
 * dragged out like a resize, and is kept or removed at the release; a polygon instead grows over
 * several presses until a double-click. The list owns the objects and m_making just points at the
 * unfinished one. Edits to the list happen under the live document lock.
 */
#include "measure/tools/annotate_tool.h"

#include "measure/model/draw_obj_list.h"
#include "measure/render/draw_painter.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/doc/kp9_view.h"

namespace kp {

namespace {

// Image pixel (40, 25) becomes the object point (40, -25).
DrawPoint ImagePoint(const ViewToolEvent& e) { return {e.PixelX(), -e.PixelY()}; }

// The cursor follows the mode a press or release leaves behind.
struct CursorRefresh {
  CKp9View& view;
  // Working from the destructor covers every early return and runs after the handler has set the
  // final mode.
  ~CursorRefresh() { view.RefreshToolCursor(); }
};

std::int32_t TagTypeOfShape(int shape) {
  switch (shape) {
    case 10:
      return kDrawDate;
    case 11:
      return kDrawTime;
    case 12:
      return kDrawProject;
    case 13:
      return kDrawUser;
    case 14:
      return kDrawTitle;
    case 15:
      return kDrawFileName;
    default:
      // CreatePress takes zero as "not a tag" and tries the next kind.
      return 0;
  }
}

int RectShapeOfTool(int shape) {
  switch (shape) {
    case 2:
      return kShapeLine;
    case 3:
      return kShapeRect;
    case 4:
      return kShapeRoundRect;
    case 5:
      return kShapeEllipse;
    case 7:
      return kShapeArrow;
    default:
      // Negative, so that a shape constant of zero would still count as a match in CreatePress.
      return -1;
  }
}

}  // namespace

CDrawTool::CDrawTool(CKp9View& view, int shape, AnnotateUi ui)
    : m_view(view), m_shape(shape), m_ui(std::move(ui)) {}

// The id follows the current shape, so it changes to the select tool's once ToSelect has run.
int CDrawTool::ToolId() const { return CKp9View::kDrawToolBase + m_shape; }

CDrawObjList* CDrawTool::List() const {
  // Null when the view shows another kind of document or none; the event handlers then do nothing.
  CKp9Doc* doc = dynamic_cast<CKp9Doc*>(m_view.GetDocument());
  return doc ? &doc->Annotations() : nullptr;
}

void CDrawTool::Redraw() { m_view.Redraw(); }

void CDrawTool::Modified() { m_view.SetDocModifiedAndRedraw(); }

QCursor CDrawTool::Cursor() const {
  if (m_shape == 1) {
    switch (m_mode) {
      case kNet:
        return QCursor(Qt::CrossCursor);
      case kMove:
        return QCursor(Qt::SizeAllCursor);
      case kSize:
        switch (m_cursorKind) {
          case 0:
            return QCursor(Qt::SizeAllCursor);
          case 1:
            return QCursor(Qt::SizeFDiagCursor);
          case 2:
            return QCursor(Qt::SizeVerCursor);
          case 3:
            return QCursor(Qt::SizeBDiagCursor);
          case 4:
            return QCursor(Qt::SizeHorCursor);
          case 5:
            return QCursor(Qt::PointingHandCursor);  // the round rectangle's corner handle
          default:
            return QCursor(Qt::ArrowCursor);
        }
      default:
        // With no drag under way the pointer shows what TrackHover last found.
        switch (m_hover) {
          case kOverObject:
            return QCursor(Qt::OpenHandCursor);
          case kOverHandle:
            return QCursor(Qt::DragMoveCursor);
          default:
            return QCursor(Qt::ArrowCursor);
        }
    }
  }
  if (m_shape >= 10) return QCursor(Qt::UpArrowCursor);
  return QCursor(Qt::CrossCursor);
}

void CDrawTool::Begin(const ViewToolEvent& e) {
  if (e.button != Qt::LeftButton) return;
  const CursorRefresh refresh{m_view};
  // Both start at the press, so the first move's offset is measured from there.
  m_down = m_last = ImagePoint(e);
  if (e.doubleClick) {
    // The select test must come first: PolygonDoubleClick sets the shape to 1, and in the other
    // order the same double-click would also be handled as a selection.
    if (m_shape == 1) SelectDoubleClick(e);
    if (m_shape == 6) PolygonDoubleClick();
    return;
  }
  if (m_shape == 1) {
    SelectPress(e);
  } else if (m_shape == 6) {
    PolygonPress();
  } else {
    CreatePress();
  }
}

void CDrawTool::TrackHover(DrawPoint p) {
  CDrawObjList* list = List();
  if (!list) return;
  auto lock = m_view.LockLiveDocument();
  const CDrawObj* under = list->ObjectAt(p.x, p.y);
  int handle = 0;
  // Handles count just for a single selected object, the same condition under which SelectPress
  // starts a resize.
  if (list->Selection().size() == 1) handle = list->Selection().front()->HitTest(p.x, p.y, true);
  Hover hover = kOverNothing;
  if (under || handle != 0)
    hover = (!under || (list->IsSelected(under) && handle != 0)) ? kOverHandle : kOverObject;
  // The lock is released before the view is called to refresh the cursor.
  lock = {};
  if (hover == m_hover) return;
  m_hover = hover;
  m_view.RefreshToolCursor();
}

void CDrawTool::SelectPress(const ViewToolEvent& e) {
  CDrawObjList* list = List();
  if (!list) return;
  auto lock = m_view.LockLiveDocument();
  m_mode = kNone;
  m_handle = 0;
  m_cursorKind = 0;
  // Handles are tried before objects, so a handle lying over another object still resizes.
  if (list->Selection().size() == 1) {
    CDrawObj* only = list->Selection().front();
    int n = only->HitTest(m_down.x, m_down.y, true);
    if (n != 0) {
      m_handle = n;
      m_cursorKind = only->GetHandleCursor(n);
      m_mode = kSize;
      return;
    }
  }
  const bool shift = e.modifiers & Qt::ShiftModifier, ctrl = e.modifiers & Qt::ControlModifier;
  if (CDrawObj* o = list->ObjectAt(m_down.x, m_down.y)) {
    m_mode = kMove;
    bool changed = false;
    if (!ctrl) {
      // Pressing an object that is already selected leaves the selection alone, so a group can be
      // dragged by any of its members.
      if (!list->IsSelected(o)) changed = list->Select(o, shift);
    } else if (!shift) {
      changed = list->DuplicateSelection();
    } else {
      changed = list->SelectNextAt(m_down.x, m_down.y);
    }
    if (changed) Redraw();
  }
  if (m_mode == kNone) {
    // Shift keeps the present selection while a net is drawn.
    if (!shift) {
      list->Select(nullptr, false);
      Redraw();
    }
    m_mode = kNet;
  }
}

void CDrawTool::SelectDoubleClick(const ViewToolEvent& e) {
  CDrawObjList* list = List();
  if (!list) return;
  auto lock = m_view.LockLiveDocument();
  if (e.modifiers & Qt::ShiftModifier) {
    if (list->Deselect(list->ObjectAt(m_down.x, m_down.y))) Redraw();
  } else if (list->Selection().size() == 1) {
    // The sheet's result is kept whatever the user chose; the text box refits.
    CDrawObj* obj = list->Selection().front();
    // A scale bar has its own dialog, while the logo overlay has no sheet to open. The size is
    // recalculated because an edit can change the text or font.
    if (obj->m_type == kDrawMicrometer && m_ui.run_bar) {
      m_ui.run_bar(m_view, static_cast<CDrawMicrometer&>(*obj));
      obj->RecalcSize(MeasureDrawText);
      lock = {};
      Modified();
    } else if (m_ui.edit && obj->m_type != kDrawOverlay) {
      m_ui.edit(m_view, *obj);
      obj->RecalcSize(MeasureDrawText);
      lock = {};
      Modified();
    }
  } else {
    // Reached with none or several objects selected. A plain first press on empty space has
    // already emptied the selection, so double-clicking there ends up here.
    m_mode = kNone;
    lock = {};
    m_view.DropViewTool();
    Redraw();
    return;
  }
  m_mode = kNone;
  m_handle = 0;
  m_cursorKind = 0;
}

void CDrawTool::SelectDrag() {
  CDrawObjList* list = List();
  if (!list) return;
  auto lock = m_view.LockLiveDocument();
  switch (m_mode) {
    // Moves are done in Continue, which knows the previous point.
    case kMove:
      break;
    case kSize:
      // With a handle number MoveSelection gets the pointer's position; Continue passes handle 0
      // and an offset to move whole objects.
      list->MoveSelection(m_last.x, m_last.y, m_handle);
      lock = {};
      Modified();
      break;
    default:
      break;
  }
}

void CDrawTool::Continue(const ViewToolEvent& e) {
  // Taken before m_last is overwritten, for the move offset below.
  DrawPoint previous = m_last;
  if (!(e.buttons & Qt::LeftButton)) {
    // Between presses the polygon's last point follows the pointer with no button down.
    if (m_shape == 6 && m_making && m_mode == kSize) {
      m_last = ImagePoint(e);
      SelectDrag();
    }
    if (m_shape == 1) TrackHover(ImagePoint(e));
    return;
  }
  m_last = ImagePoint(e);
  CDrawObjList* list = List();
  if (!list) return;
  if (m_shape == 6 && m_making) {
    auto lock = m_view.LockLiveDocument();
    auto* poly = static_cast<CDrawPoly*>(m_making);
    poly->AddPoint(m_last);
    // Handles are numbered from 1, so the point count names the newest point, which then follows
    // the pointer.
    m_handle = static_cast<int>(poly->Points().size());
    lock = {};
    Modified();
    return;
  }
  if (m_mode == kMove) {
    auto lock = m_view.LockLiveDocument();
    // A pointer going from (10, -5) to (13, -9) shifts the selection by (3, -4).
    list->MoveSelection(m_last.x - previous.x, m_last.y - previous.y, 0);
    lock = {};
    Modified();
  } else if (m_mode == kSize) {
    SelectDrag();
  } else if (m_mode == kNet) {
    Redraw();
  }
}

void CDrawTool::End(const ViewToolEvent& e) {
  if (e.button != Qt::LeftButton) return;
  // A creating tool hands over to the select tool here: its cursor too.
  const CursorRefresh refresh{m_view};
  m_last = ImagePoint(e);
  CDrawObjList* list = List();
  if (!list) return;
  if (m_shape == 1) {
    auto lock = m_view.LockLiveDocument();
    if (m_mode == kNet) {
      DrawRect band{m_down.x, m_down.y, m_last.x, m_last.y};
      if (list->SelectInRect(band)) Redraw();
      Redraw();
    } else if (m_mode == kMove || m_mode == kSize) {
      lock = {};
      Modified();
    }
    m_mode = kNone;
    m_handle = 0;
    m_cursorKind = 0;
    return;
  }
  if (m_shape == 6) return;  // the polygon ends on the double-click
  // Null when the press created nothing.
  if (m_making) CreateRelease();
}

void CDrawTool::CreatePress() {
  CDrawObjList* list = List();
  if (!list) return;
  // Starts with no extent; the drag gives it its size.
  DrawRect at{m_down.x, m_down.y, m_down.x, m_down.y};
  std::unique_ptr<CDrawObj> obj;
  if (int shape = RectShapeOfTool(m_shape); shape >= 0) {
    auto rect = std::make_unique<CDrawRect>(at, kStyleGraphics);
    rect->m_shape = shape;
    obj = std::move(rect);
  } else if (m_shape == 8) {
    obj = std::make_unique<CDrawText>(at, kStyleText);
  } else if (m_shape == 9) {
    auto bar = std::make_unique<CDrawMicrometer>(at);
    if (m_ui.prepare_bar) m_ui.prepare_bar(m_view, *bar);
    obj = std::move(bar);
  } else if (std::int32_t tag = TagTypeOfShape(m_shape)) {
    obj = MakeDrawTag(tag, at);
  } else if (m_shape == 16) {
    obj = std::make_unique<CDrawOverlay>(at);
  } else {
    // An unknown shape leaves m_making null, so the release has nothing to finish.
    return;
  }
  auto lock = m_view.LockLiveDocument();
  m_making = list->Add(std::move(obj), true);
  // From here Continue treats creation as a resize by handle 1.
  m_mode = kSize;
  m_handle = 1;
  lock = {};
  Redraw();
}

void CDrawTool::CreateRelease() {
  CDrawObjList* list = List();
  CDrawObj* obj = m_making;
  // The tool becomes the select tool before any dialog opens, so events arriving meanwhile find no
  // object in the making.
  m_making = nullptr;
  ToSelect();
  auto lock = m_view.LockLiveDocument();
  // The object may have left the list during the drag. Its pointer is compared here before it is
  // dereferenced.
  if (list->IndexOf(obj) < 0) return;
  if (obj->m_type == kDrawMicrometer) {
    // Cancel drops the new bar and leaves no tool active.
    if (m_ui.run_bar && m_ui.run_bar(m_view, static_cast<CDrawMicrometer&>(*obj))) {
      obj->RecalcSize(MeasureDrawText);
    } else {
      list->Remove(obj);
      lock = {};
      m_view.DropViewTool();
      Redraw();
      return;
    }
  } else if (obj->m_type == kDrawText) {
    // Text: the sheet at once; a cancelled sheet or one left without text
    // leaves no empty text object behind.
    auto* text = static_cast<CDrawText*>(obj);
    // A click without a drag still gives the text a box to start from.
    text->EnsureMinSize(16, 16);
    const bool ok = m_ui.edit && m_ui.edit(m_view, *text);
    if (!ok || text->Lines().empty()) {
      list->Remove(obj);
    } else {
      text->RecalcSize(MeasureDrawText);
    }
  } else if (IsTagType(obj->m_type) && obj->m_type != kDrawOverlay) {
    // Tags take their size from their text, so a plain click is enough. The logo overlay is sized
    // by the drag and goes through the size check below.
    obj->RecalcSize(MeasureDrawText);
  } else if (obj->IsValidSize()) {
    if (auto* rect = dynamic_cast<CDrawRect*>(obj)) rect->ResetRoundness();
  } else {
    list->Remove(obj);
  }
  lock = {};
  Modified();
}

void CDrawTool::PolygonPress() {
  CDrawObjList* list = List();
  if (!list) return;
  auto lock = m_view.LockLiveDocument();
  if (!m_making) {
    auto poly = std::make_unique<CDrawPoly>(DrawRect{m_down.x, m_down.y, m_down.x, m_down.y});
    // The first press adds its point twice: one stays as the start, the other, added below, is the
    // end that follows the pointer.
    poly->AddPoint(m_down);
    m_making = list->Add(std::move(poly), true);
  }
  auto* poly = static_cast<CDrawPoly*>(m_making);
  poly->AddPoint(m_last);
  m_mode = kSize;
  // Later presses fix the current end and add a new one to drag.
  m_handle = static_cast<int>(poly->Points().size());
  lock = {};
  Modified();
}

void CDrawTool::PolygonDoubleClick() {
  CDrawObjList* list = List();
  // With no polygon begun the tool stays the polygon tool.
  if (!list || !m_making) return;
  auto lock = m_view.LockLiveDocument();
  // Removal comes before m_making is cleared, as the pointer is still needed to name the object.
  if (!m_making->IsValidSize()) list->Remove(m_making);
  m_making = nullptr;
  lock = {};
  Modified();
  ToSelect();
}

void CDrawTool::ToSelect() {
  // Leaves m_making alone; both callers have cleared it first.
  m_shape = 1;
  m_mode = kNone;
  m_handle = 0;
  m_cursorKind = 0;
}

void CDrawTool::Cancel() {
  // An unfinished polygon stays as drawn so far, like after a double-click.
  if (m_shape == 6 && m_making) PolygonDoubleClick();
  // Other unfinished objects stay in the list too; with the pointer gone, a later release no
  // longer completes them.
  m_making = nullptr;
  m_mode = kNone;
}

}  // namespace kp
