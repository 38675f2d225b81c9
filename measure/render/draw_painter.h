#pragma once
// Draws annotation objects with a QPainter whose transform maps image pixels
// (y down) to the device, the same transform the marks use; the objects'
// upward y is flipped here. Sizes scale with the zoom, as the objects keep
// them in image pixels. Text is drawn upright.
#include <QColor>
#include <QFont>

#include "measure/model/draw_obj.h"

class QPainter;

namespace kp {

class CDrawObjList;

QColor ColorFromRef(COLORREF c);
COLORREF RefFromColor(const QColor& c);
// The object's font as a Qt font: its stored height is tenths of a point, at
// the screen's 96 pixels per inch, in image pixels.
QFont FontFromDraw(const DrawFont& font);
// One line's extent in the font, in image pixels.
TextExtent MeasureDrawText(const DrawFont& font, const std::string& line);

void DrawAnnotation(QPainter& painter, const CDrawObj& obj);
// The handles of a selected object: sunken 10 x 10 boxes.
void DrawAnnotationTracker(QPainter& painter, const CDrawObj& obj);
// Every visible object from the lowermost up; the handles of selected objects
// (also invisible ones) unless withoutTrackers.
void DrawAnnotations(QPainter& painter, const CDrawObjList& list, bool withoutTrackers);

}  // namespace kp
