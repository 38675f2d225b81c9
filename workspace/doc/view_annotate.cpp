// The view's side of annotation objects: drawing them over the image and the
// Annotate menu's commands.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>

#include "image/image_history.h"
#include "image/planar_image.h"

#include "measure/render/draw_painter.h"
#include "resources/analysis/ids.h"
#include "workspace/doc/dib_pack.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/doc/workspace_host.h"
#include "workspace/model/settings.h"

namespace kp {

namespace res = kp::analysis::res;

namespace {

// The annotation styles and tag settings of the application's profile become
// the drawing model's, once, when the first view with an application opens.
void AdoptSettings(const CKp9Settings& settings) {
  static bool adopted = false;
  if (adopted) return;
  adopted = true;
  for (int i = 0; i < kStyleCount && i < kAnnotationStyles; ++i) {
    const AnnotationStyle& a = settings.annotation_styles[i];
    DrawStyle& d = DrawStyles()[i];
    d.round = a.round;
    d.shine = a.shine;
    d.line_width = a.line_width;
    d.line_style = a.line_style;
    d.line_color = a.line_color;
    d.fill_color = a.fill_color;
    d.head_width = a.arrow_head_width;
    d.head_style = a.arrow_head_style;
    d.tail_width = a.arrow_tail_width;
    d.tail_style = a.arrow_tail_style;
    d.text_color = a.text_color;
    d.text_bound = a.text_bound;
    d.text_align = a.text_align;
    DrawFont& f = d.font;
    f.height = a.font.height;
    f.width = a.font.width;
    f.escapement = a.font.escapement;
    f.orientation = a.font.orientation;
    f.weight = a.font.weight;
    f.italic = a.font.italic;
    f.underline = a.font.underline;
    f.strike_out = a.font.strike_out;
    f.char_set = a.font.char_set;
    f.out_precision = a.font.out_precision;
    f.clip_precision = a.font.clip_precision;
    f.quality = a.font.quality;
    f.pitch_and_family = a.font.pitch_and_family;
    f.SetFaceName(a.font.face_name);
  }
  const ProjectSettings& p = settings.project;
  TagSettings& t = DrawTagSettings();
  t.date_enable = p.date_enable;
  t.time_enable = p.time_enable;
  t.title_enable = p.title_enable;
  t.user_enable = p.user_enable;
  t.project_enable = p.project_enable;
  t.overlay_enable = p.overlay_enable;
  t.filename_enable = p.filename;
  t.project = p.project_string;
  t.title = p.title_string;
  t.user = p.user_string;
  t.date_format = p.date_format;
  t.time_format = p.time_format;
  t.full_path = p.full_path;
  t.hide_inactive = p.hide_inactive;
  t.tags_enabled = p.tags_enabled;
  t.logo_path = p.overlay_string;
  t.logo_width = p.logo_width;
  t.logo_height = p.logo_height;
  t.logo_pixels = p.logo_pixels;
}

}  // namespace

void CKp9View::PaintAnnotations(QPainter& p, bool withTrackers) {
  CKp9Doc* doc = GetKp9Doc();
  if (!doc || doc->Annotations().IsEmpty()) return;
  std::unique_lock<std::recursive_mutex> lock = LockLiveDocument();
  DrawAnnotations(p, doc->Annotations(), !withTrackers);
}

std::vector<std::uint8_t> CKp9View::MakeDib() {
  QImage flat = FlattenStillPicture();
  if (flat.isNull()) return {};
  const int w = flat.width(), h = flat.height();
  const QRect whole(0, 0, w, h);
  QRect region = m_region.normalized() & whole;
  if (region.isEmpty()) region = whole;
  // Sides are cut to multiples of 8, as for document copies; a shorter side stays whole.
  const int width = region.width() >= 8 ? region.width() / 8 * 8 : region.width();
  const int height = region.height() >= 8 ? region.height() / 8 * 8 : region.height();
  return PackDib(flat.constBits(), w, h, static_cast<int>(flat.bytesPerLine()), 3, region.left(), region.top(), width,
                 height);
}

bool CKp9View::CopyToClipboard() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  std::vector<std::uint8_t> dib = MakeDib();
  if (dib.empty()) return false;
  // The packed block read back as a bitmap file: what another program pastes.
  std::vector<std::uint8_t> file(14, 0);
  file[0] = 'B';
  file[1] = 'M';
  const std::uint32_t size = static_cast<std::uint32_t>(14 + dib.size()), offset = 14 + 40;
  for (int i = 0; i < 4; ++i) {
    file[2 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    file[10 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
  }
  file.insert(file.end(), dib.begin(), dib.end());
  QImage image;
  if (!image.loadFromData(file.data(), static_cast<int>(file.size()), "BMP")) return false;
  clipboard->setImage(image);
  return true;
}

void CKp9View::SelectDrawTool(int shape) {
  static const char* const pages[] = {"Welcome.htm",        "Annotate-Select.htm", "Line.htm",      "Rectangle.htm",
                                      "RoundRectangle.htm", "Ellipse.htm",         "Polygon.htm",   "Arrow.htm",
                                      "Text.htm",           "Micrometer.htm",      "Tag-Date.htm",  "Tag-Time.htm",
                                      "Tag-Project.htm",    "Tag-User.htm",        "Tag-Title.htm", "Tag-Filename.htm",
                                      "Tag-Overlay.htm"};
  if (CFrameHost* frame = m_app ? m_app->FrameHost() : nullptr) {
    frame->ShowHelpPage(QString::fromLatin1(shape >= 1 && shape <= 16 ? pages[shape] : pages[0]));
  }
  SetViewTool(nullptr);
  if (CKp9Doc* doc = GetKp9Doc()) doc->Marks().SetTool(0);
  if (shape == 0 || !GetMeasureUi().make_draw_tool) return;
  SetViewTool(GetMeasureUi().make_draw_tool(*this, shape));
}

void CKp9View::RegisterAnnotationCommands() {
  if (m_app) AdoptSettings(m_app->Settings());
  static constexpr std::pair<int, int> kTools[] = {
      {res::ID_DRAW_SELECT, 1},     {res::ID_DRAW_LINE, 2},    {res::ID_DRAW_RECT, 3},     {res::ID_DRAW_ROUND_RECT, 4},
      {res::ID_DRAW_ELLIPSE, 5},    {res::ID_DRAW_POLYGON, 6}, {res::ID_DRAW_ARROW, 7},    {res::ID_DRAW_TEXT, 8},
      {res::ID_DRAW_MICROMETER, 9}, {res::ID_TAG_DATE, 10},    {res::ID_TAG_TIME, 11},     {res::ID_TAG_PROJECT, 12},
      {res::ID_TAG_USER, 13},       {res::ID_TAG_TITLE, 14},   {res::ID_TAG_FILENAME, 15}, {res::ID_TAG_OVERLAY, 16}};
  for (auto [id, shape] : kTools) {
    OnCommand(id, [this, shape = shape] { SelectDrawTool(shape); });
    OnUpdateCommandUI(id, [this, shape = shape](kp::ui::CCmdUI& ui) {
      ui.Enable(GetMeasureUi().make_draw_tool != nullptr && GetKp9Doc() != nullptr);
      ui.SetCheck(MeasureToolId() == kDrawToolBase + shape ? 1 : 0);
    });
  }
  OnCommand(res::ID_EDIT_COPY, [this] { CopyToClipboard(); });
  OnUpdateCommandUI(res::ID_EDIT_COPY, [this](kp::ui::CCmdUI& ui) {
    ui.Enable(IsStill() && !(m_app && m_app->StillCaptureRunning()));
  });
  auto list = [this]() -> CDrawObjList* {
    CKp9Doc* doc = GetKp9Doc();
    return doc ? &doc->Annotations() : nullptr;
  };
  auto change = [this, list](const std::function<bool(CDrawObjList&)>& step, bool modifies) {
    CDrawObjList* l = list();
    if (!l) return;
    std::unique_lock<std::recursive_mutex> lock = LockLiveDocument();
    step(*l);
    lock = {};
    if (modifies)
      SetDocModifiedAndRedraw();
    else
      Redraw();
  };
  OnCommand(res::ID_DRAW_SELECT_ALL, [change] { change([](CDrawObjList& l) { return l.SelectAll(); }, false); });
  OnUpdateCommandUI(res::ID_DRAW_SELECT_ALL, [list](kp::ui::CCmdUI& ui) { ui.Enable(list() && !list()->IsEmpty()); });
  OnCommand(res::ID_DRAW_DELETE, [change] { change([](CDrawObjList& l) { return l.DeleteSelected(); }, true); });
  OnUpdateCommandUI(res::ID_DRAW_DELETE,
                    [list](kp::ui::CCmdUI& ui) { ui.Enable(list() && !list()->Selection().empty()); });
  const std::pair<int, bool (CDrawObjList::*)()> layers[] = {{res::ID_DRAW_TOP, &CDrawObjList::MoveToTop},
                                                             {res::ID_DRAW_BOTTOM, &CDrawObjList::MoveToBottom},
                                                             {res::ID_DRAW_UP, &CDrawObjList::MoveUp},
                                                             {res::ID_DRAW_DOWN, &CDrawObjList::MoveDown}};
  for (auto [id, move] : layers) {
    OnCommand(id, [change, move = move] { change([move](CDrawObjList& l) { return (l.*move)(); }, true); });
    OnUpdateCommandUI(id, [list](kp::ui::CCmdUI& ui) { ui.Enable(list() && list()->CanMove()); });
  }
}

}  // namespace kp
