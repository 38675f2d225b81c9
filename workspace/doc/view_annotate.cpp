// The view's side of annotation objects: drawing them over the image and the
// Annotate menu's commands.
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "image/image_history.h"
#include "image/planar_image.h"

#include "measure/render/draw_painter.h"
#include "resources/analysis/ids.h"
#include "workspace/doc/annotation_settings.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/doc/workspace_host.h"
#include "workspace/model/settings.h"

namespace kp {

namespace res = kp::analysis::res;

// Draws annotation objects over the picture and binds the annotation commands to the document's
// object list. Painting, labels and the list commands hold the lock from LockLiveDocument while
// they draw or change objects; commands that reach into other documents take the host's document
// lock themselves. The handlers set up by RegisterAnnotationCommands run later, so they look up
// the document or its list afresh each time, make the change under the lock and repaint once it is
// released. Tool commands pass through SelectDrawTool, which gets the tool from a factory in
// GetMeasureUi().
void CKp9View::PaintAnnotations(QPainter& p, bool withTrackers) {
  CKp9Doc* doc = GetKp9Doc();
  if (!doc || doc->Annotations().IsEmpty()) return;
  std::unique_lock<std::recursive_mutex> lock = LockLiveDocument();
  // The last argument is the inverse of withTrackers, so printing, which passes false, hands true
  // to DrawAnnotations.
  DrawAnnotations(p, doc->Annotations(), !withTrackers);
}

// Marks go down first, so annotations lie over them. The save and restore keep pen, transform or
// clip changes made by PaintMarks from reaching the annotations.
void CKp9View::PaintPrintOverlay(QPainter& p) {
  p.save();
  PaintMarks(p, false);
  p.restore();
  PaintAnnotations(p, false);
}

void CKp9View::AddLabel(QPointF imagePoint, const std::string& text, std::int32_t key) {
  CKp9Doc* doc = GetKp9Doc();
  if (!doc) return;
  // Annotation objects keep y negated. Floor picks the pixel holding the point: (12.7, 30.2)
  // becomes x 12, y -30, and an x of -0.5 becomes -1 where a plain cast would give 0.
  const int x = static_cast<int>(std::floor(imagePoint.x())), y = -static_cast<int>(std::floor(imagePoint.y()));
  auto label = std::make_unique<CDrawText>(DrawRect{x, y, x, y}, kStyleMeasure);
  label->AddLine(text);
  label->m_key = key;
  // The box starts as a single point, so it can be sized only after its text line is in place.
  label->RecalcSize(MeasureDrawText);
  // The label is built before the lock is taken, which keeps the hold down to the insertion
  // itself.
  std::unique_lock<std::recursive_mutex> lock = LockLiveDocument();
  doc->Annotations().Add(std::move(label), false);
}

// Returns the first document that qualifies, or null when there is no application, no template or
// no live window; callers must test for null.
CKp9Doc* CKp9View::LiveDocument() const {
  CMultiDocTemplate* docs = m_app ? m_app->DocTemplate() : nullptr;
  if (!docs) return nullptr;
  for (CDocument* d : docs->GetDocuments()) {
    // The live document is the one without an image history.
    if (auto* doc = dynamic_cast<CKp9Doc*>(d); doc && !doc->GetImageHistory()) return doc;
  }
  return nullptr;
}

void CKp9View::SelectDrawTool(int shape) {
  static const char* const pages[] = {"Welcome.htm",        "Annotate-Select.htm", "Line.htm",      "Rectangle.htm",
                                      "RoundRectangle.htm", "Ellipse.htm",         "Polygon.htm",   "Arrow.htm",
                                      "Text.htm",           "Micrometer.htm",      "Tag-Date.htm",  "Tag-Time.htm",
                                      "Tag-Project.htm",    "Tag-User.htm",        "Tag-Title.htm", "Tag-Filename.htm",
                                      "Tag-Overlay.htm"};
  if (CFrameHost* frame = m_app ? m_app->FrameHost() : nullptr) {
    // The shape number indexes the page table directly: 7 opens Arrow.htm, while 0 or anything
    // above 16 falls back to the first page. A new shape needs an entry at its own index and a
    // wider range here.
    frame->ShowHelpPage(QString::fromLatin1(shape >= 1 && shape <= 16 ? pages[shape] : pages[0]));
  }
  // The old view tool and the marks tool are both ended before the next tool is made, so two tools
  // never compete for the mouse. Shape 0 stops after this, which makes it the way to leave
  // drawing.
  SetViewTool(nullptr);
  if (CKp9Doc* doc = GetKp9Doc()) doc->Marks().SetTool(0);
  if (shape == 0 || !GetMeasureUi().make_draw_tool) return;
  SetViewTool(GetMeasureUi().make_draw_tool(*this, shape));
}

void CKp9View::RegisterAnnotationCommands() {
  // The numbers must agree with the page table in SelectDrawTool, and they are also what the tool
  // factory receives.
  static constexpr std::pair<int, int> kTools[] = {
      {res::ID_DRAW_SELECT, 1},     {res::ID_DRAW_LINE, 2},    {res::ID_DRAW_RECT, 3},     {res::ID_DRAW_ROUND_RECT, 4},
      {res::ID_DRAW_ELLIPSE, 5},    {res::ID_DRAW_POLYGON, 6}, {res::ID_DRAW_ARROW, 7},    {res::ID_DRAW_TEXT, 8},
      {res::ID_DRAW_MICROMETER, 9}, {res::ID_TAG_DATE, 10},    {res::ID_TAG_TIME, 11},     {res::ID_TAG_PROJECT, 12},
      {res::ID_TAG_USER, 13},       {res::ID_TAG_TITLE, 14},   {res::ID_TAG_FILENAME, 15}, {res::ID_TAG_OVERLAY, 16}};
  for (auto [id, shape] : kTools) {
    OnCommand(id, [this, shape = shape] { SelectDrawTool(shape); });
    OnUpdateCommandUI(id, [this, shape = shape](kp::ui::CCmdUI& ui) {
      ui.Enable(GetMeasureUi().make_draw_tool != nullptr && GetKp9Doc() != nullptr);
      // The running tool reports its shape offset by kDrawToolBase, so the rectangle entry is
      // checked when MeasureToolId() equals kDrawToolBase + 3.
      ui.SetCheck(MeasureToolId() == kDrawToolBase + shape ? 1 : 0);
    });
  }
  auto help = [this](const char* page) {
    if (CFrameHost* frame = m_app ? m_app->FrameHost() : nullptr) frame->ShowHelpPage(QString::fromLatin1(page));
  };
  OnCommand(res::ID_EDIT_COPY, [this] { CopyToClipboard(); });
  OnUpdateCommandUI(res::ID_EDIT_COPY,
                    [this](kp::ui::CCmdUI& ui) { ui.Enable(GetKp9Doc() != nullptr && PictureReadable()); });
  // Gives null when the view has no document of this type; the update rules below test it before
  // asking anything of the list.
  auto list = [this]() -> CDrawObjList* {
    CKp9Doc* doc = GetKp9Doc();
    return doc ? &doc->Annotations() : nullptr;
  };
  // Runs one list operation under the lock. Pass modifies as true for edits to the objects, which
  // mark the document as changed, and false for selection changes, which only need a repaint.
  auto change = [this, list](const std::function<bool(CDrawObjList&)>& step, bool modifies) {
    CDrawObjList* l = list();
    if (!l) return;
    std::unique_lock<std::recursive_mutex> lock = LockLiveDocument();
    step(*l);
    // Assigning an empty lock releases the mutex here, so the repaint does not run with it held.
    lock = {};
    if (modifies)
      SetDocModifiedAndRedraw();
    else
      Redraw();
  };
  OnCommand(res::ID_DRAW_SELECT_ALL, [change, help] {
    help("Annotate-SelectAll.htm");
    change([](CDrawObjList& l) { return l.SelectAll(); }, false);
  });
  OnUpdateCommandUI(res::ID_DRAW_SELECT_ALL, [list](kp::ui::CCmdUI& ui) { ui.Enable(list() && !list()->IsEmpty()); });
  OnCommand(res::ID_DRAW_DELETE, [change, help] {
    help("Annotate-Delete.htm");
    change([](CDrawObjList& l) { return l.DeleteSelected(); }, true);
  });
  OnUpdateCommandUI(res::ID_DRAW_DELETE,
                    [list](kp::ui::CCmdUI& ui) { ui.Enable(list() && !list()->Selection().empty()); });
  // One row per stacking command; the member pointer lets a single loop register all of them.
  struct Layer {
    int id;
    bool (CDrawObjList::*move)();
    const char* page;
  };
  static constexpr Layer layers[] = {{res::ID_DRAW_TOP, &CDrawObjList::MoveToTop, "Annotate-Uppermost.htm"},
                                     {res::ID_DRAW_BOTTOM, &CDrawObjList::MoveToBottom, "Annotate-Lowermost.htm"},
                                     {res::ID_DRAW_UP, &CDrawObjList::MoveUp, "Annotate-Upper.htm"},
                                     {res::ID_DRAW_DOWN, &CDrawObjList::MoveDown, "Annotate-Lower.htm"}};
  for (const Layer& layer : layers) {
    const int id = layer.id;
    OnCommand(id, [change, help, layer] {
      help(layer.page);
      change([layer](CDrawObjList& l) { return (l.*layer.move)(); }, true);
    });
    OnUpdateCommandUI(id, [list](kp::ui::CCmdUI& ui) { ui.Enable(list() && list()->CanMove()); });
  }

  // Properties: the default styles; every document's selected objects take them.
  OnCommand(res::ID_DRAW_PROPERTIES, [this] {
    // A false result leaves the settings and every document as they were.
    if (!GetMeasureUi().default_draw_properties || !GetMeasureUi().default_draw_properties(*this)) return;
    if (m_app) StoreAnnotationSettings(m_app->Settings());
    CMultiDocTemplate* docs = m_app ? m_app->DocTemplate() : nullptr;
    // Without a template only this view's own document is handled; a null entry fails the cast
    // below and is skipped.
    std::vector<CDocument*> all = docs ? docs->GetDocuments() : std::vector<CDocument*>{GetDocument()};
    for (CDocument* d : all) {
      auto* doc = dynamic_cast<CKp9Doc*>(d);
      if (!doc) continue;
      std::unique_lock<std::recursive_mutex> lock;
      // Only a document without an image history is shared with the live thread, so still pictures
      // go through with an empty lock.
      if (!doc->GetImageHistory() && m_app && m_app->DocumentLock())
        lock = std::unique_lock<std::recursive_mutex>(*m_app->DocumentLock());
      doc->Annotations().ApplyDefaultStyle();
      lock = {};
      // A live picture takes the new style without being marked as modified.
      if (doc->GetImageHistory()) doc->MarkModified();
      doc->UpdateAllViews(nullptr);
    }
  });
  OnUpdateCommandUI(res::ID_DRAW_PROPERTIES,
                    [](kp::ui::CCmdUI& ui) { ui.Enable(GetMeasureUi().default_draw_properties != nullptr); });

  // Project: the tag settings, with the live window's objects held still meanwhile.
  OnCommand(res::ID_DRAW_PROJECT, [this] {
    if (!GetMeasureUi().project) return;
    // The dialog edits a copy, so a false result leaves the stored project untouched. With no
    // application the copy is built from the current tag settings.
    ProjectSettings project = m_app ? m_app->Settings().project : ProjectFromTagSettings(DrawTagSettings(), {});
    std::unique_lock<std::recursive_mutex> lock;
    if (LiveDocument() && m_app && m_app->DocumentLock())
      lock = std::unique_lock<std::recursive_mutex>(*m_app->DocumentLock());
    if (!GetMeasureUi().project(*this, project)) return;
    if (m_app) m_app->Settings().project = project;
    TagSettingsFromProject(project, DrawTagSettings());
    lock = {};
    CMultiDocTemplate* docs = m_app ? m_app->DocTemplate() : nullptr;
    // Tag settings are not kept per document, so the views of every open document are refreshed.
    for (CDocument* d : docs ? docs->GetDocuments() : std::vector<CDocument*>{GetDocument()})
      d->UpdateAllViews(nullptr);
  });
  OnUpdateCommandUI(res::ID_DRAW_PROJECT, [](kp::ui::CCmdUI& ui) { ui.Enable(GetMeasureUi().project != nullptr); });

  // Duplicate on Live Image: this picture's own objects (not the labels) onto the live picture.
  OnCommand(res::ID_DRAW_DUPLICATE_LIVE, [this] {
    CKp9Doc* live = LiveDocument();
    CKp9Doc* doc = GetKp9Doc();
    // The source must differ from the target, or the list would be cloned into itself.
    if (!live || !doc || live == doc) return;
    std::unique_lock<std::recursive_mutex> lock;
    if (m_app && m_app->DocumentLock()) lock = std::unique_lock<std::recursive_mutex>(*m_app->DocumentLock());
    doc->Annotations().CloneUserObjects(live->Annotations());
    lock = {};
    live->UpdateAllViews(nullptr);
  });
  OnUpdateCommandUI(res::ID_DRAW_DUPLICATE_LIVE, [this](kp::ui::CCmdUI& ui) {
    CKp9Doc* live = LiveDocument();
    ui.Enable(live != nullptr && live != GetKp9Doc());
  });
}

}  // namespace kp
