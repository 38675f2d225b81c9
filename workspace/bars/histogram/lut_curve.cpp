/*
 * Converts curve fractions to whole plot units and back, and keeps dragged points inside the plot
 * and apart.
 */
#include "workspace/bars/histogram/lut_curve.h"

namespace kp {

bool IsValidLutSet(const std::array<LutCurve, 3>& curves) {
  // A NaN fails both comparisons and so makes the set invalid.
  auto unit = [](float f) { return f >= 0.0f && f <= 1.0f; };
  for (const LutCurve& c : curves) {
    if (!unit(c.x1) || !unit(c.y1) || !unit(c.x2) || !unit(c.y2)) return false;
    if (!(c.x2 - c.x1 > 0.05f)) return false;
  }
  return true;
}

void CLutCurvePoints::SetFromCurve(const LutCurve& c) {
  // Truncation makes the round trip inexact: 0.5 becomes 63, which StoreInto turns into about
  // 0.496.
  p1x = static_cast<int>(c.x1 * 127.0f);
  p1y = static_cast<int>(c.y1 * 127.0f);
  p2x = static_cast<int>(c.x2 * 127.0f);
  p2y = static_cast<int>(c.y2 * 127.0f);
}

// Leaves c.invert alone, so callers must pass a curve that already holds the right flag.
void CLutCurvePoints::StoreInto(LutCurve& c) const {
  constexpr float kUnit = 1.0f / 127.0f;
  c.x1 = p1x * kUnit;
  c.y1 = p1y * kUnit;
  c.x2 = p2x * kUnit;
  c.y2 = p2y * kUnit;
}

CLutCurvePoints::Drag CLutCurvePoints::Press(int x) const {
  if (x < p1x) return kPoint1;
  if (x > p2x) return kPoint2;
  return kBoth;
}

void CLutCurvePoints::Move(Drag drag, int dx, int dy) {
  if (drag == kPoint1 || drag == kBoth) {
    const int x = p1x + dx, y = p1y + dy;
    // A refused step is dropped whole, not shortened: with p2x at 100 and p1x at 80, dx 4 reaches
    // 84 but dx 5 leaves 80. x and y are tested apart, so a point stopped in one still slides in
    // the other.
    if (x >= 0 && x + kMinGap <= p2x) p1x = x;
    if (y >= 0 && y < kPlot) p1y = y;
  }
  if (drag == kPoint2 || drag == kBoth) {
    const int x = p2x + dx, y = p2y + dy;
    if (x - kMinGap >= p1x && x < kPlot) p2x = x;
    if (y >= 0 && y < kPlot) p2y = y;
  }
}

}  // namespace kp
