#pragma once
// The measuring tools on the image view: one tool per measuring-tool code
// drives the document's mark list with the view's points (the pixel under
// the cursor), collects the results of each finished mark, and ends itself
// where the tool is one-shot (calibration, grids by mouse, the profile).
//
//   left press      a click: the mark's first or next point (flag 1)
//   left drag       grids and the profile move their rubber band; polyline,
//                   freehand area and polygon add a dragged point (flag 0)
//   left release    grids and the profile take their second point and end;
//                   the freehand area finishes
//   move, no button the rubber band follows the mouse
//   right double    the finish gesture; with nothing to finish the tool ends
//
// The cell count (code 200) works on the image's overlay mask: left click the
// colour wand (Ctrl: connected), right click erase (Ctrl: erase and re-split),
// right double-click counts and records the count and the cells' area.
#include <functional>
#include <memory>

#include "measure/model/calibration.h"
#include "workspace/controls/tool_cursors.h"
#include "workspace/doc/view_tool.h"

class QWidget;

namespace kp {

class CKp9View;

// Asks for the known length of a two-click calibration; false on Cancel.
using CalibrationPrompt = std::function<bool(QWidget* parent, TwoClickCalibration& entered)>;

class CMeasureTool : public CViewTool {
 public:
  // code: 10, 20, 21, 100..108. prompt runs the calibration dialog.
  CMeasureTool(CKp9View& view, int code, CalibrationPrompt prompt);
  void Begin(const ViewToolEvent& e) override;
  void Continue(const ViewToolEvent& e) override;
  void End(const ViewToolEvent& e) override;
  void Cancel() override;
  int ToolId() const override { return m_code; }
  QCursor Cursor() const override;

 private:
  // A point to the mark list; true when a mark was finished.
  bool Feed(const ViewToolEvent& e, int flag);
  void Calibrated();
  void Done();

  CKp9View& m_view;
  int m_code;
  CalibrationPrompt m_prompt;
  bool m_calibrated = false;  // the last calibrator click was confirmed
};

class CCellCountTool : public CViewTool {
 public:
  // Shows the overlay's outlines while the tool is current.
  explicit CCellCountTool(CKp9View& view);
  void Begin(const ViewToolEvent& e) override;
  void Continue(const ViewToolEvent&) override {}
  void End(const ViewToolEvent&) override {}
  void Cancel() override {}
  int ToolId() const override { return 200; }
  QCursor Cursor() const override { return ToolCursor(ToolCursorResource(200)); }

 private:
  void Count();
  CKp9View& m_view;
};

// The white-balance point (code 11) on a still image: one click balances the
// image on the clicked pixel (90 %) and ends the tool. The live camera's area
// white balance comes with the camera window.
class CWhiteBalanceTool : public CViewTool {
 public:
  explicit CWhiteBalanceTool(CKp9View& view) : m_view(view) {}
  void Begin(const ViewToolEvent& e) override;
  void Continue(const ViewToolEvent&) override {}
  void End(const ViewToolEvent&) override {}
  void Cancel() override {}
  int ToolId() const override { return 11; }
  QCursor Cursor() const override { return ToolCursor(ToolCursorResource(11)); }

 private:
  CKp9View& m_view;
};

// The tool of a code, or null for codes that make none.
std::unique_ptr<CViewTool> MakeMeasureTool(CKp9View& view, int code, CalibrationPrompt prompt);

}  // namespace kp
