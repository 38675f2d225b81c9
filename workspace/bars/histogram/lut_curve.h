#pragma once
// The curve editor's geometry, apart from its window: the two control points
// of one channel's curve in plot units (0..127, y upwards), which point a
// press grabs, how a drag moves them within their limits, and the validity
// rule every written curve set must pass.
#include <array>

namespace kp {

// One channel's curve as the look-up table keeps it: (x1, y1)-(x2, y2).
struct LutCurve {
  float x1 = 0, y1 = 0, x2 = 1, y2 = 1;
  int invert = 0;
};

// Every value within 0..1 and x2 - x1 > 0.05 (float), for all three curves.
bool IsValidLutSet(const std::array<LutCurve, 3>& curves);

class CLutCurvePoints {
 public:
  static constexpr int kPlot = 128;   // side of the plot
  static constexpr int kMinGap = 16;  // closest the points come in x

  enum Drag { kNone = 0, kPoint1 = 1, kPoint2 = 2, kBoth = 3 };

  // Fractions to plot units: trunc(f x 127).
  void SetFromCurve(const LutCurve& c);
  // Plot units to fractions: i x (1/127).
  void StoreInto(LutCurve& c) const;

  // A press at plot-relative x: left of point 1 grabs it, right of point 2
  // grabs that, between them both.
  Drag Press(int x) const;
  // Moves the grabbed points by (dx, dy), dy upwards; each coordinate that
  // would leave its limits stays where it is.
  void Move(Drag drag, int dx, int dy);

  int p1x = 0, p1y = 0, p2x = 127, p2y = 127;
};

}  // namespace kp
