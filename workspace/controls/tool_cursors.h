#pragma once
// The cursors of the measuring tools, by their cursor resource numbers:
// 145 calibration, 146 white-balance point and cell count, 147 profile,
// 148 counting, 149 angle, 150 polyline, 151 circle from 3 points,
// 152 freehand area, 153 caliper, 155 polygon, 225 rectangular grid,
// 226 circular grid. Each is a thin cross with its hot spot on the centre
// and a small sign of the tool below right of it, so the tool in hand can
// be told by the cursor. An unknown number gives the arrow.
// User-interface thread only (the cursors are made once and kept).
#include <QCursor>

namespace kp {

QCursor ToolCursor(int resourceId);
// The cursor resource of a measuring-tool code (10, 11, 20, 21, 100..107,
// 200); 0 for a tool that keeps the default cursor (108) or no tool.
int ToolCursorResource(int toolCode);

}  // namespace kp
