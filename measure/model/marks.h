#pragma once
// The mark classes. Each finishes, measures and hits as described with it;
// see plani_mark.h for the point-list convention. Values are in the unit of
// the context at finishing: lengths pixels x f, areas pixels^2 x f^2 with
// f = scale / micrometres per unit.
#include <optional>
#include <vector>

#include "measure/model/plani_mark.h"

namespace kp {

// Two clicks on a known length; the context's calibrate step runs on the
// second click when the clicks differ. Never stored, never selected.
class CCalibrator : public CPlaniMark {
 public:
  CCalibrator(int x, int y, double scale) : CPlaniMark(kMarkCalibrator, x, y, scale) {}
  CCalibrator() : CPlaniMark(kMarkCalibrator) {}
  // Always non-zero after the second click: the list deletes the mark.
  int AddPoint(int x, int y, int flag, const MeasureContext& ctx) override;
  int MinimumPoints() const override { return 2; }

 protected:
  std::unique_ptr<CPlaniMark> CloneEmpty() const override { return std::make_unique<CCalibrator>(); }
};

// Grids: P0 the origin, spacing d = max(|dx|, |dy|) to P1. No records.
class CGridMark : public CPlaniMark {
 public:
  using CPlaniMark::CPlaniMark;
  // Finishes on the second point when it differs from the origin.
  int AddPoint(int x, int y, int flag, const MeasureContext& ctx) override;
  int MinimumPoints() const override { return 2; }
  int Spacing() const;
};

// The rectangular grid's lines along one axis inside 0 .. extent - 1: from
// the origin onward while below the extent, then from origin - spacing back
// to 0.
std::vector<int> GridLinePositions(int origin, int spacing, int extent);

class CRectGrid : public CGridMark {
 public:
  CRectGrid(int x, int y, double scale) : CGridMark(kMarkRectGrid, x, y, scale) {}
  CRectGrid() : CGridMark(kMarkRectGrid) {}
  bool HitTest(int x, int y) const override;

 protected:
  std::unique_ptr<CPlaniMark> CloneEmpty() const override { return std::make_unique<CRectGrid>(); }
};

class CCircleGrid : public CGridMark {
 public:
  CCircleGrid(int x, int y, double scale) : CGridMark(kMarkCircleGrid, x, y, scale) {}
  CCircleGrid() : CGridMark(kMarkCircleGrid) {}
  bool HitTest(int x, int y) const override;

 protected:
  std::unique_ptr<CPlaniMark> CloneEmpty() const override { return std::make_unique<CCircleGrid>(); }
};

// Red, green and blue along one image row (the y of the last point).
class CProfiler : public CPlaniMark {
 public:
  CProfiler(int x, int y, double scale) : CPlaniMark(kMarkProfiler, x, y, scale) {}
  CProfiler() : CPlaniMark(kMarkProfiler) {}
  // Button up: moves the rubber band to (x, y) and finishes.
  int AddPoint(int x, int y, int flag, const MeasureContext& ctx) override;
  bool HitTest(int x, int y) const override;
  int MinimumPoints() const override { return 1; }
  int Row() const { return m_points.back().y; }

 protected:
  std::unique_ptr<CPlaniMark> CloneEmpty() const override { return std::make_unique<CProfiler>(); }
};

// Counting: numbered clicks; the last point repeats the last click.
class CTouch : public CPlaniMark {
 public:
  CTouch(int x, int y, double scale);
  CTouch() : CPlaniMark(kMarkTouch) {}
  int Finish(const MeasureContext& ctx) override;
  bool HitTest(int x, int y) const override;
  bool HasRubberBand() const override { return false; }

 protected:
  std::unique_ptr<CPlaniMark> CloneEmpty() const override { return std::make_unique<CTouch>(); }
};

class CAngle : public CPlaniMark {
 public:
  CAngle(int x, int y, double scale);
  CAngle() : CPlaniMark(kMarkAngle) {}
  int AddPoint(int x, int y, int flag, const MeasureContext& ctx) override;
  bool HitTest(int x, int y) const override;
  int MinimumPoints() const override { return 3; }

 protected:
  std::unique_ptr<CPlaniMark> CloneEmpty() const override { return std::make_unique<CAngle>(); }
};

class CPolyline : public CPlaniMark {
 public:
  CPolyline(int x, int y, double scale);
  CPolyline() : CPlaniMark(kMarkPolyline) {}
  int Finish(const MeasureContext& ctx) override;
  bool HitTest(int x, int y) const override;
  int MinimumPoints() const override { return 2; }

 protected:
  std::unique_ptr<CPlaniMark> CloneEmpty() const override { return std::make_unique<CPolyline>(); }
};

class CPolygon : public CPlaniMark {
 public:
  CPolygon(int x, int y, double scale);
  CPolygon() : CPlaniMark(kMarkPolygon) {}
  int Finish(const MeasureContext& ctx) override;
  bool HitTest(int x, int y) const override;
  int MinimumPoints() const override { return 3; }

 protected:
  std::unique_ptr<CPlaniMark> CloneEmpty() const override { return std::make_unique<CPolygon>(); }
};

// The circle through three points.
class CCircle3 : public CPlaniMark {
 public:
  CCircle3(int x, int y, double scale);
  CCircle3() : CPlaniMark(kMarkCircle3) {}
  int AddPoint(int x, int y, int flag, const MeasureContext& ctx) override;
  bool HitTest(int x, int y) const override;
  int MinimumPoints() const override { return 3; }

 protected:
  std::unique_ptr<CPlaniMark> CloneEmpty() const override { return std::make_unique<CCircle3>(); }
};

struct CircleGeometry {
  double cx = 0, cy = 0, r = 0;
};
// The circle through a, b, c; none when the three are collinear.
std::optional<CircleGeometry> CircleThrough(double ax, double ay, double bx, double by, double cx, double cy);

// The circle whose radius is the horizontal distance between the two points,
// on the second point's side of the first.
class CCircle2 : public CPlaniMark {
 public:
  CCircle2(int x, int y, double scale);
  CCircle2() : CPlaniMark(kMarkCircle2) {}
  int AddPoint(int x, int y, int flag, const MeasureContext& ctx) override;
  bool HitTest(int x, int y) const override;
  int MinimumPoints() const override { return 2; }
  // Centre and radius from P0 and P1 (any coordinates, e.g. mapped ones).
  static CircleGeometry Geometry(double x0, double y0, double x1, double y1);

 protected:
  std::unique_ptr<CPlaniMark> CloneEmpty() const override { return std::make_unique<CCircle2>(); }
};

class CCaliper : public CPlaniMark {
 public:
  CCaliper(int x, int y, double scale);
  CCaliper() : CPlaniMark(kMarkCaliper) {}
  int AddPoint(int x, int y, int flag, const MeasureContext& ctx) override;
  bool HitTest(int x, int y) const override;
  int MinimumPoints() const override { return 2; }

 protected:
  std::unique_ptr<CPlaniMark> CloneEmpty() const override { return std::make_unique<CCaliper>(); }
};

}  // namespace kp
