#pragma once
// Draws measurement marks with a QPainter whose transform maps image pixels
// to the device (the view sets it once; printing sets its own). Lengths the
// marks keep constant on screen (caliper ticks, the counting circles and
// numbers, the circular grid's rings) are converted through that transform.
//
// The caller selects the pen (the measurement style) before drawing; the
// profile's curves use their own pens. A selected mark is drawn inverting
// what lies under it, which needs a raster paint device (QImage, the view's
// back buffer).
#include <QColor>
#include <QImage>
#include <QPen>
#include <QSize>

#include <cstdint>

class QPainter;

namespace kp {

class CMarkList;
class CPlaniMark;

// The displayed 24-bit picture the profile samples: rows of blue, green, red
// bytes without padding, first row first. A buffer smaller than the image
// (the live view) is addressed as ((x - x_offset) / divisor, (y - y_offset) /
// divisor).
struct MarkPixelSource {
  const std::uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int x_offset = 0;
  int y_offset = 0;
  int divisor = 1;
};

// The pen marks are drawn with: a colour reference 0x00BBGGRR and a width
// (at least 1), cosmetic so that it keeps its width at every zoom.
QPen MarkPen(std::uint32_t colourRef, int width);

// One mark; `source` may be null (printing): the profile then draws nothing.
void DrawMark(QPainter& painter, const CPlaniMark& mark, QSize imageSize, const MarkPixelSource* source);
// Every mark, oldest first.
void DrawMarks(QPainter& painter, const CMarkList& marks, QSize imageSize, const MarkPixelSource* source);

}  // namespace kp
