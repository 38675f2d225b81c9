// The view's measuring side: the tool commands, results and their bar, grids
// by command, deleting and clearing marks, and the region mask the marks
// give the statistics.
#include <QPainter>

#include <algorithm>

#include "image/image_history.h"
#include "image/planar_image.h"
#include "measure/model/mark_list.h"
#include "measure/render/mark_painter.h"
#include "resources/analysis/ids.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/doc/live_view.h"
#include "pellcam/pellcam.h"
#include "workspace/doc/workspace_host.h"
#include "workspace/model/settings.h"

namespace kp {

namespace res = kp::analysis::res;

namespace {

// One set of hooks serves all views. It is built on first use, so its members start out empty
// until SetMeasureUi runs, and the commands below test for that.
CKp9View::MeasureUi& Ui() {
  static CKp9View::MeasureUi ui;
  return ui;
}

// The measuring commands and the tool codes they select.
constexpr std::pair<int, int> kToolCommands[] = {
    {res::ID_MEASURE_CALIBRATE, 10},   {res::ID_MEASURE_LIGHT_DENSITY, 100}, {res::ID_MEASURE_COUNTING, 101},
    {res::ID_MEASURE_ANGLE, 102},      {res::ID_MEASURE_POLYLINE, 103},      {res::ID_MEASURE_CIRCLE3, 104},
    {res::ID_MEASURE_AREA, 105},       {res::ID_MEASURE_CALIPER, 106},       {res::ID_MEASURE_POLYGON, 107},
    {res::ID_MEASURE_CELL_COUNT, 200}, {res::ID_AREA_WHITE_BALANCE, 11},
};

}  // namespace

// Replaces the whole set rather than merging, so a hook left empty in the argument disables its
// command. The registered handlers call Ui() each time they run, so views created earlier use the
// new hooks too.
void CKp9View::SetMeasureUi(MeasureUi ui) { Ui() = std::move(ui); }
const CKp9View::MeasureUi& CKp9View::GetMeasureUi() { return Ui(); }

int CKp9View::MeasureToolId() const { return m_viewTool ? m_viewTool->ToolId() : 0; }

// Switches tools in a fixed order: help page, removal of the old tool, reset of the mark list's
// tool, then the new tool. Code 0 stops after the reset and leaves the view without a tool; it
// matches no table entry, so the help shows Welcome.htm, while 104 shows Circle.htm.
void CKp9View::SelectMeasureTool(int code) {
  static const std::pair<int, const char*> pages[] = {
      {10, "Calibrate.htm"}, {11, "ColorBalance.htm"},   {20, "Grid-Rect.htm"}, {21, "Grid-Disk.htm"},
      {100, "Profile.htm"},  {101, "Counting.htm"},      {102, "Angle.htm"},    {103, "Polyline.htm"},
      {104, "Circle.htm"},   {105, "AreaPerimeter.htm"}, {106, "Caliper.htm"},  {107, "AreaPerimeter-Polygon.htm"},
      {108, "Circle2.htm"},  {200, "Cell-Count.htm"}};
  if (CFrameHost* frame = m_app ? m_app->FrameHost() : nullptr) {
    const char* page = "Welcome.htm";
    for (auto [c, p] : pages) {
      if (c == code) page = p;
    }
    frame->ShowHelpPage(QString::fromLatin1(page));
  }
  SetViewTool(nullptr);
  if (CKp9Doc* doc = GetKp9Doc()) doc->Marks().SetTool(0);
  // On a live view the white balance has its own tool and does not depend on make_tool. Code 11 on
  // a still image falls through to make_tool like the other codes.
  if (code == 11 && m_live) {
    SetViewTool(MakeLiveWhiteBalanceTool());
    return;
  }
  if (code == 0 || !Ui().make_tool) return;
  SetViewTool(Ui().make_tool(*this, code));
}

// A still image answers with the x calibration stored in its own history, so its marks keep their
// scale when the application's calibration changes. Other views follow the application's current
// sampling interval, or 1.0 without an application.
double CKp9View::MarkScale() const {
  if (IsStill()) {
    double x = 0, y = 0, magnification = 0;
    GetDocument()->GetImageHistory()->GetCalibration(x, y, magnification);
    return x;
  }
  return m_app ? m_app->Calibration().sampling_interval : 1.0;
}

// Without an application the context keeps the defaults of MeasureContext.
MeasureContext CKp9View::MakeMeasureContext() const {
  MeasureContext ctx;
  if (m_app) {
    const CalibrationBlock& block = m_app->Calibration();
    ctx.microns_per_unit = block.microns_per_unit;
    ctx.linear_unit = block.linear_unit;
    ctx.square_unit = block.square_unit;
    ctx.options = m_app->Settings().measure_options;
  }
  return ctx;
}

// The caller must keep the returned object for as long as it needs the lock, since destroying it
// unlocks. Where LiveLock gives null, the result owns no mutex and callers need no special case.
std::unique_lock<std::recursive_mutex> CKp9View::LockLiveDocument() const {
  if (std::recursive_mutex* m = LiveLock()) return std::unique_lock<std::recursive_mutex>(*m);
  return {};
}

void CKp9View::SetDocModifiedAndRedraw() {
  if (IsStill()) {
    if (CKp9Doc* doc = GetKp9Doc()) doc->MarkModified();
  }
  if (GetDocument()) GetDocument()->UpdateAllViews(nullptr);
}

// The document's record list is the master and the result bar follows it: without a frame the
// record is still kept, without a document it is dropped. A cell-count number replaces its
// predecessor; other records are appended. The area record takes the append path, so it has to
// arrive after its number, which would otherwise remove it.
void CKp9View::AddResult(const MEASUREITEMINFO& record) {
  CKp9Doc* doc = GetKp9Doc();
  if (!doc) return;
  CFrameHost* frame = m_app ? m_app->FrameHost() : nullptr;
  CMeasureRecordList& records = doc->Records();
  if (record.command == kCommandCellCount && record.parameter == kParameterNumber) {
    // A new count replaces the earlier count and its area.
    const std::vector<MEASUREITEMINFO>& list = records.Records();
    // Gives the end iterator when nothing matches; the copying loop never compares equal to that,
    // so a first count removes nothing.
    auto first = [&list](std::int32_t parameter) {
      return std::find_if(list.begin(), list.end(), [parameter](const MEASUREITEMINFO& r) {
        return r.command == kCommandCellCount && r.parameter == parameter;
      });
    };
    // The survivors and the new record are collected here before RemoveAll, because the iterators
    // refer to the list being rebuilt. For example, distance, count 12, area 300 followed by a new
    // count 15 becomes distance, count 15.
    CMeasureRecordList kept;
    const auto count = first(kParameterNumber), area = first(kParameterArea);
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it != count && it != area) kept.Append(*it);
    }
    kept.Append(record);
    records.RemoveAll();
    for (const MEASUREITEMINFO& r : kept.Records()) records.Append(r);
    // Rows have gone from the middle of the list, so the bar is refilled; appending the last
    // record would leave the old count showing.
    if (frame) frame->ShowResults(records);
    return;
  }
  records.Append(record);
  if (frame) frame->AppendLastResult(records);
}

// Turns the current mark into results: its own records first, then its label, then optionally one
// record per value. Does nothing without a current mark.
void CKp9View::HarvestMark(bool segments) {
  CKp9Doc* doc = GetKp9Doc();
  const CPlaniMark* mark = doc ? doc->Marks().GetCurrent() : nullptr;
  if (!mark) return;
  for (int i = 0; i < mark->RecordCount(); ++i) AddResult(mark->Record(i));
  // The label carries the mark's key, by which the delete command later finds and removes it.
  if (!mark->Label().empty()) AddLabel(QPointF(m_lastX, m_lastY), mark->Label(), mark->Key());
  const bool option = !m_app || m_app->Settings().measure_options.generate_segment != 0;
  // The segment records borrow unit and time from record 0, hence the test for at least one
  // record. A mark with three values adds three distance records here, filed under the polyline
  // command whatever the mark's kind.
  if (segments && option && mark->RecordCount() > 0) {
    for (double v : mark->Values()) {
      MEASUREITEMINFO r;
      r.command = kCommandPolyline;
      r.parameter = kParameterDistance;
      r.value = v;
      r.unit = mark->Record(0).unit;
      r.time = mark->Record(0).time;
      AddResult(r);
    }
  }
  if (IsStill()) doc->MarkModified();
}

// Kind 1 gives the circular grid, any other value the rectangular one. Origin and spacing come
// from the stored settings, so a caller with new values must store them first.
void CKp9View::AddGrid(int kind) {
  CKp9Doc* doc = GetKp9Doc();
  if (!doc) return;
  GridSettings grid;
  if (m_app) grid = m_app->Settings().grid;
  const bool circular = kind == 1;
  std::unique_lock<std::recursive_mutex> lock = LockLiveDocument();
  doc->Marks().AddGrid(circular, circular ? grid.circular_x : grid.rectangular_x,
                       circular ? grid.circular_y : grid.rectangular_y,
                       circular ? grid.circular_spacing : grid.rectangular_spacing, MarkScale(), MakeMeasureContext());
  // Assigning an empty lock releases the mutex before the views are updated.
  lock = {};
  SetDocModifiedAndRedraw();
}

// The pixel source only points at the view's display buffer, which must stay valid until DrawMarks
// returns. Its size is passed separately from the image size because the two are separate members.
void CKp9View::PaintMarks(QPainter& p, bool withPixels) {
  CKp9Doc* doc = GetKp9Doc();
  if (!doc || !doc->Marks().HasMarks()) return;
  // The measurement style's pen; cyan without an application.
  if (m_app) {
    const AnnotationStyle& style = m_app->Settings().annotation_styles[3];
    p.setPen(MarkPen(style.line_color, style.line_width));
  } else {
    p.setPen(MarkPen(0xFFFF00, 1));
  }
  MarkPixelSource source;
  source.bits = m_bits;
  source.width = m_bitsWidth;
  source.height = m_bitsHeight;
  DrawMarks(p, doc->Marks(), QSize(m_imageWidth, m_imageHeight), withPixels ? &source : nullptr);
}

// Draws the marks' regions straight into the current image's segment mask, at that image's own
// size.
void CKp9View::RefreshRegionMask() {
  CKp9Doc* doc = GetKp9Doc();
  CImageHistory* history = doc ? doc->GetImageHistory() : nullptr;
  if (!history || !history->GetCurrent()) return;
  CPlanarImage& image = *history->GetCurrent();
  doc->Marks().DrawRegions(image.GetSegmentMask(), image.GetWidth(), image.GetHeight());
}

void CKp9View::RegisterMeasureCommands() {
  auto hasDoc = [this] { return GetKp9Doc() != nullptr; };
  for (auto [id, code] : kToolCommands) {
    // The init-capture copies the code, since a structured binding cannot be captured directly in
    // C++17. The handlers also hold this view's pointer, so they must not outlive it.
    OnCommand(id, [this, code = code] { SelectMeasureTool(code); });
    // The live camera's white balance and cell count are not offered here.
    const bool stillOnly = code == 200 || code == 11;
    OnUpdateCommandUI(id, [this, code = code, stillOnly](kp::ui::CCmdUI& ui) {
      // On a live view the white balance is offered for colour cameras only. The camera pointer is
      // used only once LiveCameraCommandsEnabled has returned true, so that test must imply an
      // application and a connected camera.
      if (code == 11 && m_live) {
        ui.Enable(LiveCameraCommandsEnabled() && m_app->Camera()->IsColorCamera());
        ui.SetCheck(MeasureToolId() == code ? 1 : 0);
        return;
      }
      // Code 200 is therefore disabled on a live view, while 100 is available there as soon as
      // make_tool is set.
      ui.Enable(Ui().make_tool && (!stillOnly || IsStill()));
      ui.SetCheck(MeasureToolId() == code ? 1 : 0);
    });
  }
  OnCommand(res::ID_MEASURE_GRID_LINES, [this] { AddGrid(0); });
  OnCommand(res::ID_MEASURE_GRID_CIRCLES, [this] { AddGrid(1); });
  OnUpdateCommandUI(res::ID_MEASURE_GRID_LINES, [hasDoc](kp::ui::CCmdUI& ui) { ui.Enable(hasDoc()); });
  OnUpdateCommandUI(res::ID_MEASURE_GRID_CIRCLES, [hasDoc](kp::ui::CCmdUI& ui) { ui.Enable(hasDoc()); });

  OnCommand(res::ID_MEASURE_GRID_OPTIONS, [this] {
    SelectMeasureTool(0);
    GridOptions options;
    GridSettings stored;
    if (m_app) stored = m_app->Settings().grid;
    options.origin_x[0] = stored.rectangular_x;
    options.origin_y[0] = stored.rectangular_y;
    options.spacing[0] = stored.rectangular_spacing;
    options.origin_x[1] = stored.circular_x;
    options.origin_y[1] = stored.circular_y;
    options.spacing[1] = stored.circular_spacing;
    options.image_width = m_imageWidth;
    options.image_height = m_imageHeight;
    const double perUnit = m_app ? m_app->Calibration().microns_per_unit : 1.0;
    // Microns per pixel divided by microns per unit: 0.5 with a unit of 1000 microns gives 0.0005.
    // A unit size that is not positive gives 0 instead of a division by zero.
    options.units_per_pixel = perUnit > 0 ? MarkScale() / perUnit : 0.0;
    if (m_app) options.unit_text = m_app->Calibration().linear_unit;
    // What the dialog read is stored however it closes (a type switch reads
    // the texts into the type left).
    const bool ok = Ui().grid_options(*this, options);
    // This must come before AddGrid below, which reads the grid from the settings and not from the
    // options.
    if (m_app) {
      GridSettings& g = m_app->Settings().grid;
      g.rectangular_x = options.origin_x[0];
      g.rectangular_y = options.origin_y[0];
      g.rectangular_spacing = options.spacing[0];
      g.circular_x = options.origin_x[1];
      g.circular_y = options.origin_y[1];
      g.circular_spacing = options.spacing[1];
    }
    // Accepting places the grid at once from the stored numbers; closing with use_mouse set starts
    // the matching grid tool instead. Otherwise no grid is added and no tool stays selected.
    if (ok) {
      AddGrid(options.type == GridOptions::kCircular ? 1 : 0);
    } else if (options.use_mouse) {
      SelectMeasureTool(options.type == GridOptions::kCircular ? kMarkCircleGrid : kMarkRectGrid);
    }
  });
  OnUpdateCommandUI(res::ID_MEASURE_GRID_OPTIONS,
                    [hasDoc](kp::ui::CCmdUI& ui) { ui.Enable(hasDoc() && Ui().grid_options != nullptr); });

  OnCommand(res::ID_MEASURE_CLEAR, [this] {
    CKp9Doc* doc = GetKp9Doc();
    if (!doc) return;
    {
      // One hold covers all three lists, so a thread taking the same lock never finds them half
      // cleared. It ends before the bar and the views are updated.
      const auto lock = LockLiveDocument();
      doc->Annotations().DeleteMeasureLabels();
      doc->Records().RemoveAll();
      doc->Marks().DeleteAll();
    }
    if (CFrameHost* frame = m_app ? m_app->FrameHost() : nullptr) frame->ClearResults();
    doc->UpdateAllViews(nullptr);
    SelectMeasureTool(0);
  });
  OnUpdateCommandUI(res::ID_MEASURE_CLEAR, [this](kp::ui::CCmdUI& ui) {
    CKp9Doc* doc = GetKp9Doc();
    ui.Enable(doc && (doc->Marks().HasMarks() || doc->Records().HasRecords()));
  });

  OnCommand(res::ID_MEASURE_DELETE_SELECTED, [this] {
    CKp9Doc* doc = GetKp9Doc();
    if (!doc) return;
    {
      const auto lock = LockLiveDocument();
      const std::int32_t key = doc->Marks().DeleteSelected();
      // The key ties a mark to its labels and results; with key 0 both are left alone.
      if (key != 0) doc->Annotations().RemoveByKey(key);
      // Every result of the mark goes with it, its segment records included.
      if (key != 0 && doc->Records().RemoveAllByKey(key) > 0) {
        if (CFrameHost* frame = m_app ? m_app->FrameHost() : nullptr) frame->ShowResults(doc->Records());
      }
    }
    SetDocModifiedAndRedraw();
  });
  OnUpdateCommandUI(res::ID_MEASURE_DELETE_SELECTED, [this](kp::ui::CCmdUI& ui) {
    CKp9Doc* doc = GetKp9Doc();
    ui.Enable(doc && doc->Marks().HasSelection());
  });

  // Refilling the bar from the document restores the order in which the records are stored; the
  // records themselves do not change.
  OnCommand(res::ID_MEASURE_UNSORT, [this] {
    CKp9Doc* doc = GetKp9Doc();
    if (CFrameHost* frame = m_app ? m_app->FrameHost() : nullptr; frame && doc) frame->ShowResults(doc->Records());
  });
  OnCommand(res::ID_MEASURE_EXCEL, [this] {
    // The return value can be ignored because ExportResults reports a failed write to the user
    // itself.
    if (CFrameHost* frame = m_app ? m_app->FrameHost() : nullptr) frame->ExportResults();
  });
  for (int id : {res::ID_MEASURE_UNSORT, res::ID_MEASURE_EXCEL}) {
    OnUpdateCommandUI(id, [this](kp::ui::CCmdUI& ui) {
      CKp9Doc* doc = GetKp9Doc();
      ui.Enable(doc && doc->Records().HasRecords());
    });
  }

  OnCommand(res::ID_ADJUST_MAGNIFICATION, [this] {
    if (Ui().magnification_and_units) Ui().magnification_and_units(*this);
    // The dialog may have changed the calibration, so the displayed size is refreshed afterwards.
    ShowImageSize();
  });
  OnUpdateCommandUI(res::ID_ADJUST_MAGNIFICATION,
                    [](kp::ui::CCmdUI& ui) { ui.Enable(Ui().magnification_and_units != nullptr); });
}

}  // namespace kp
