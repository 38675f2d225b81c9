/*
 * Turns mouse events on a view into measuring marks, cell counts and white balance.
 * MakeMeasureTool() chooses the tool for a command code. The mark tool feeds presses, drags and
 * releases to the document's mark list, and when the list reports a finished mark the view
 * harvests it and the views are updated. The cell count tool edits a colour selection in the image
 * history until a right double-click counts it, and the white balance tool acts on one click.
 */
#include "measure/tools/measure_tool.h"

#include <QGuiApplication>

#include "image/image_history.h"
#include "image/planar_image.h"
#include "measure/model/cell_count_options.h"
#include "measure/model/mark_list.h"
#include "platform/system/profile.h"
#include "workspace/controls/tool_cursors.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/doc/workspace_host.h"

namespace kp {

namespace {

// Tools that end with their mark, and those that drag their second point.
bool DragsSecondPoint(int code) { return code == kMarkRectGrid || code == kMarkCircleGrid || code == kMarkProfiler; }
// These tools also collect points while the mouse moves with the left button held, so an outline
// can be drawn freehand.
bool AddsDraggedPoints(int code) {
  return code == kMarkPolyline || code == kMarkPolygon || code == kToolPolygonByClicks;
}

int ImageHeight(const CKp9View& view) { return view.ImageSize().height(); }

}  // namespace

// Constructing the tool already switches the document's mark list to this code. Done() and
// Cancel() set it back to 0.
CMeasureTool::CMeasureTool(CKp9View& view, int code, CalibrationPrompt prompt)
    : m_view(view), m_code(code), m_prompt(std::move(prompt)) {
  if (CKp9Doc* doc = m_view.GetKp9Doc()) doc->Marks().SetTool(code);
}

QCursor CMeasureTool::Cursor() const {
  const int resource = ToolCursorResource(m_code);
  return resource != 0 ? ToolCursor(resource) : QCursor(Qt::ArrowCursor);
}

// Passes one point to the mark list and returns true when that point completes the mark. Presses
// and releases come with flag 1, points collected during a drag with flag 0.
bool CMeasureTool::Feed(const ViewToolEvent& e, int flag) {
  CKp9Doc* doc = m_view.GetKp9Doc();
  if (!doc) return false;
  MeasureContext ctx = m_view.MakeMeasureContext();
  m_calibrated = false;
  if (m_code == kMarkCalibrator) {
    // Receives the measured distance in pixels and asks the user for the real length. Without a
    // host or a prompt, or when the prompt returns false, the host's calibration stays as it is.
    ctx.calibrate = [this](double pixels) {
      CWorkspaceHost* host = m_view.Host();
      TwoClickCalibration entered;
      if (!host || !m_prompt || !m_prompt(&m_view, entered)) return;
      m_calibrated = ApplyTwoClickCalibration(host->Calibration(), entered, pixels);
    };
  }
  // Continue() already holds this lock when it calls Feed(), so the lock must allow the same
  // thread to take it twice.
  const auto lock = m_view.LockLiveDocument();
  return doc->Marks().OnLButtonDown(e.PixelX(), e.PixelY(), ImageHeight(m_view), m_view.MarkScale(), flag, ctx) != 0;
}

void CMeasureTool::Calibrated() {
  // Confirmed or not, the still image takes the application's calibration
  // (a cancelled dialog left the block as it was).
  CWorkspaceHost* host = m_view.Host();
  // Only a still image is given the calibration here; for a live view history stays null and the
  // step is skipped.
  CImageHistory* history = m_view.IsStill() ? m_view.GetDocument()->GetImageHistory() : nullptr;
  if (host && history) {
    const CalibrationBlock& block = host->Calibration();
    history->SetCalibration(block.sampling_interval, block.sampling_interval, block.magnification);
  }
  // The size is shown last, so it is worked out after the new calibration has reached the image.
  Done();
  m_view.ShowImageSize();
}

void CMeasureTool::Done() {
  if (CKp9Doc* doc = m_view.GetKp9Doc()) doc->Marks().SetTool(0);
  m_view.DropViewTool();
}

void CMeasureTool::Begin(const ViewToolEvent& e) {
  CKp9Doc* doc = m_view.GetKp9Doc();
  if (!doc) return;
  if (e.button == Qt::RightButton) {
    // A single right click does nothing. A right double-click finishes the current mark, for
    // example an open polyline, and if there is nothing to finish it ends the tool.
    if (!e.doubleClick) return;
    const MeasureContext ctx = m_view.MakeMeasureContext();
    auto lock = m_view.LockLiveDocument();
    if (doc->Marks().FinishCurrent(ctx) != 0) {
      m_view.HarvestMark(true);
      doc->UpdateAllViews(nullptr);
    } else {
      Done();
    }
    return;
  }
  if (e.button != Qt::LeftButton) return;
  // The calibrator's two clicks leave no result to harvest, so it branches off to Calibrated(),
  // which also ends the tool. Other marks leave the tool active for the next one.
  const bool finished = Feed(e, 1);
  if (m_code == kMarkCalibrator) {
    if (finished) Calibrated();
    return;
  }
  if (finished) {
    m_view.HarvestMark(false);
    doc->UpdateAllViews(nullptr);
  }
}

void CMeasureTool::Continue(const ViewToolEvent& e) {
  CKp9Doc* doc = m_view.GetKp9Doc();
  if (!doc) return;
  const auto lock = m_view.LockLiveDocument();
  // With the left button down, grid and profile tools move their second point and the outline
  // tools add points; the remaining tools ignore the movement. With no left button, the mark being
  // built follows the pointer.
  if (e.buttons & Qt::LeftButton) {
    if (DragsSecondPoint(m_code)) {
      if (doc->Marks().OnMouseMove(e.PixelX(), e.PixelY())) m_view.Redraw();
    } else if (AddsDraggedPoints(m_code)) {
      Feed(e, 0);
      m_view.Redraw();
    }
    return;
  }
  if (doc->Marks().OnMouseMove(e.PixelX(), e.PixelY())) m_view.Redraw();
}

void CMeasureTool::End(const ViewToolEvent& e) {
  CKp9Doc* doc = m_view.GetKp9Doc();
  if (!doc || e.button != Qt::LeftButton) return;
  if (DragsSecondPoint(m_code)) {
    // The press fed the first point and this release feeds the second: a drag from (10, 10) to
    // (50, 40) gives the mark those two points.
    if (Feed(e, 1)) {
      m_view.HarvestMark(false);
      doc->UpdateAllViews(nullptr);
    }
    // Runs even if the mark was not completed, so these tools last for one drag.
    Done();
  } else if (m_code == kMarkPolygon) {
    // A polygon is closed as soon as the button is released. A polyline or a polygon made by
    // clicks stays open here and waits for the right double-click in Begin().
    auto lock = m_view.LockLiveDocument();
    if (doc->Marks().FinishCurrent(m_view.MakeMeasureContext()) != 0) {
      m_view.HarvestMark(false);
      doc->UpdateAllViews(nullptr);
    }
  }
}

// Resets the mark list only; unlike Done() it does not ask the view to drop the tool.
void CMeasureTool::Cancel() {
  if (CKp9Doc* doc = m_view.GetKp9Doc()) doc->Marks().SetTool(0);
}

CCellCountTool::CCellCountTool(CKp9View& view) : m_view(view) {
  CKp9Doc* doc = m_view.GetKp9Doc();
  if (CImageHistory* history = doc ? doc->GetImageHistory() : nullptr) {
    history->SetOverlayFlags(2);
    m_view.UpdateGeometry();
  }
}

void CCellCountTool::Begin(const ViewToolEvent& e) {
  CKp9Doc* doc = m_view.GetKp9Doc();
  CImageHistory* history = doc ? doc->GetImageHistory() : nullptr;
  if (!history) return;
  // The options are loaded again on each press, so changed tolerances in the profile apply from
  // the next click.
  const CellCountOptions cell = CellCountOptions::Load(kp::sys::AppProfile());
  const bool ctrl = (e.modifiers & Qt::ControlModifier) != 0;
  if (e.button == Qt::LeftButton && !e.doubleClick) {
    if (ctrl) {
      history->WandSelectConnected(1, cell.tolerance_red, cell.tolerance_green, cell.tolerance_blue, e.PixelX(),
                                   e.PixelY());
    } else {
      history->WandSelectGlobal(1, cell.tolerance_red, cell.tolerance_green, cell.tolerance_blue, e.PixelX(),
                                e.PixelY());
    }
    doc->UpdateAllViews(nullptr);
  } else if (e.button == Qt::RightButton && e.doubleClick) {
    // The double-click is tested before the plain right press; in the other order it would erase a
    // region instead of counting.
    Count();
  } else if (e.button == Qt::RightButton) {
    if (ctrl) {
      history->EraseRegionResplit(e.PixelX(), e.PixelY(), cell.closing);
    } else {
      history->EraseRegion(e.PixelX(), e.PixelY());
    }
    doc->UpdateAllViews(nullptr);
  }
}

void CCellCountTool::Count() {
  CKp9Doc* doc = m_view.GetKp9Doc();
  CImageHistory* history = doc->GetImageHistory();
  const CellCountOptions cell = CellCountOptions::Load(kp::sys::AppProfile());
  const int count = history->CountCells(cell.closing);
  history->SetOverlayFlags(12);
  m_view.AddResult({kCommandCellCount, kParameterNumber, double(count), " ", 0});
  double magnification = 0, width = 0, height = 0;
  history->GetPhysicalSize(magnification, width, height);
  CWorkspaceHost* host = m_view.Host();
  // Without a host the factor 1 leaves the area in square micrometres, which agrees with the "um2"
  // used as the unit below.
  const double perUnit = host ? host->Calibration().microns_per_unit : 1.0;
  // A unit of 0 micrometres gives an area of 0 rather than a division by zero.
  const double area = perUnit > 0 ? width * height / (perUnit * perUnit) : 0.0;
  const std::string unit = host ? host->Calibration().square_unit : std::string("um2");
  // The area is the selected share of the image area. With 200 by 100 micrometres and 10
  // micrometres per unit, the image has 20000 / 100 = 200 square units, and a fraction of 0.25
  // reports 50.
  m_view.AddResult({kCommandCellCount, kParameterArea, history->GetCurrent()->MaskAreaFraction() * area, unit, 0});
  doc->UpdateAllViews(nullptr);
  m_view.DropViewTool();
}

void CWhiteBalanceTool::Begin(const ViewToolEvent& e) {
  if (e.button != Qt::LeftButton || e.doubleClick) return;
  CKp9Doc* doc = m_view.GetKp9Doc();
  if (CImageHistory* history = doc ? doc->GetImageHistory() : nullptr) {
    // Override cursors form a stack, so this call needs its matching restore below; an early
    // return between them would leave the wait cursor on.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    history->WhiteBalanceAt(e.PixelX(), e.PixelY(), 90);
    QGuiApplication::restoreOverrideCursor();
    doc->UpdateAllViews(nullptr);
  }
  m_view.DropViewTool();  // one click per selection
}

// Returns null for an unknown code and for white balance on a view that is not still, so the
// caller has to check. The prompt goes to the mark tool only.
std::unique_ptr<CViewTool> MakeMeasureTool(CKp9View& view, int code, CalibrationPrompt prompt) {
  switch (code) {
    case 10:
    case 20:
    case 21:
    case 100:
    case 101:
    case 102:
    case 103:
    case 104:
    case 105:
    case 106:
    case 107:
    case 108:
      return std::make_unique<CMeasureTool>(view, code, std::move(prompt));
    case 200:
      return std::make_unique<CCellCountTool>(view);
    case 11:
      if (view.IsStill()) return std::make_unique<CWhiteBalanceTool>(view);
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace kp
