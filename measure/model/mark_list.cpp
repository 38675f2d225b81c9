/*
 * Routes clicks, drags and finish gestures to the newest mark in m_marks, the only one still being
 * built. The first click creates a mark through CreateToolMark; later clicks feed it until it
 * reports that it is finished, and only then is its key made distinct. Selection and hit tests
 * work only while no tool is chosen. The marks can also be painted into a byte mask or streamed to
 * and from an archive.
 */
#include "measure/model/mark_list.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "measure/model/marks.h"
#include "platform/system/archive.h"

namespace kp {

CMarkList::CMarkList() = default;
CMarkList::~CMarkList() = default;

// OnLButtonDown feeds an unfinished mark whatever its type, so one left from the previous tool
// must go before the next click.
void CMarkList::SetTool(int tool) {
  m_tool = tool;
  DiscardUnfinished();
}

CPlaniMark* CMarkList::GetCurrent() const { return m_marks.empty() ? nullptr : m_marks.back().get(); }

void CMarkList::DropCurrent() {
  if (!m_marks.empty()) m_marks.pop_back();
}

void CMarkList::DiscardUnfinished() {
  if (!m_marks.empty() && !m_marks.back()->IsFinished()) DropCurrent();
}

// On a clash the new key goes past the highest one instead of into the first gap, so one pass is
// enough. With keys 100 and 101 in the list, a new mark with key 100 becomes 102. It looks only at
// the last mark, so call it after the mark is in the list.
void CMarkList::MakeKeyDistinct() {
  CPlaniMark* mark = GetCurrent();
  if (!mark || !mark->IsFinished()) return;
  const std::int32_t key = mark->Key();
  std::int32_t highest = 0;
  bool clash = false;
  for (size_t i = 0; i + 1 < m_marks.size(); ++i) {
    highest = std::max(highest, m_marks[i]->Key());
    clash = clash || m_marks[i]->Key() == key;
  }
  if (clash) mark->Rekey(std::max(key, highest) + 1);
}

int CMarkList::OnLButtonDown(int x, int y, int imageHeight, double scale, int flag, const MeasureContext& ctx) {
  CPlaniMark* current = GetCurrent();
  if (current && !current->IsFinished()) {
    // The second click ends a calibration whatever AddPoint finds, so this mark never stays in the
    // list.
    if (m_tool == kMarkCalibrator) {
      current->AddPoint(x, y, 1, ctx);
      DropCurrent();
      return 1;
    }
    // A profile needs an existing row: with a height of 100, only y from 0 to 99 is accepted.
    if (m_tool == kMarkProfiler && (y < 0 || y > imageHeight - 1)) {
      DropCurrent();
      return 0;
    }
    const int r = current->AddPoint(x, y, flag, ctx);
    // Zero means the mark still waits for points and stays as the newest one.
    if (r == 0) return 0;
    if (current->IsFinished()) {
      MakeKeyDistinct();
      return r;
    }
    DropCurrent();
    return 0;
  }
  if (std::unique_ptr<CPlaniMark> mark = CreateToolMark(m_tool, x, y, scale)) m_marks.push_back(std::move(mark));
  return 0;
}

bool CMarkList::OnMouseMove(int x, int y) {
  CPlaniMark* current = GetCurrent();
  if (!current || current->IsFinished() || !current->HasRubberBand()) return false;
  if (m_tool == kMarkTouch || m_tool == 0) return false;
  current->SetRubberBand(x, y);
  return true;
}

int CMarkList::FinishCurrent(const MeasureContext& ctx) {
  CPlaniMark* current = GetCurrent();
  if (!current || current->IsFinished()) return 0;
  const int r = current->Finish(ctx);
  if (r != 0) {
    MakeKeyDistinct();
    return r;
  }
  DropCurrent();
  return 0;
}

bool CMarkList::HitAny(int x, int y) const {
  if (m_tool != 0) return false;
  return std::any_of(m_marks.begin(), m_marks.end(), [x, y](const auto& m) { return m->HitTest(x, y); });
}

// All marks are cleared before the search, and the search stops at the first hit, so at most one
// ends up selected. A click that hits nothing still returns true if it cleared a selection.
bool CMarkList::SelectAt(int x, int y) {
  if (m_tool != 0) return false;
  bool before = false;
  for (auto& m : m_marks) {
    before = before || m->IsSelected();
    m->SetSelected(false);
  }
  bool now = false;
  for (auto& m : m_marks) {
    if (m->Select(x, y)) {
      now = true;
      break;
    }
  }
  return before || now;
}

bool CMarkList::HasSelection() const {
  return std::any_of(m_marks.begin(), m_marks.end(), [](const auto& m) { return m->IsSelected(); });
}

std::int32_t CMarkList::DeleteSelected() {
  auto it = std::find_if(m_marks.begin(), m_marks.end(), [](const auto& m) { return m->IsSelected(); });
  if (it == m_marks.end()) return 0;
  // The key is read first because erase destroys the mark.
  const std::int32_t key = (*it)->Key();
  m_marks.erase(it);
  return key;
}

void CMarkList::AddGrid(bool circular, int x, int y, int spacing, double scale, const MeasureContext& ctx) {
  if (spacing == 0) return;
  DiscardUnfinished();
  std::unique_ptr<CPlaniMark> grid;
  if (circular) {
    grid = std::make_unique<CCircleGrid>(x, y, scale);
  } else {
    grid = std::make_unique<CRectGrid>(x, y, scale);
  }
  // The second point lies one spacing away on both axes, so Spacing() gives back the same number:
  // origin (10, 20) with spacing 16 puts it at (26, 36).
  grid->AddPoint(x + spacing, y + spacing, 1, ctx);
  m_marks.push_back(std::move(grid));
  MakeKeyDistinct();
}

// Keys are not compared here; the mark keeps the one it came with.
void CMarkList::Append(std::unique_ptr<CPlaniMark> mark) {
  if (mark) m_marks.push_back(std::move(mark));
}

void CMarkList::DeleteAll() { m_marks.clear(); }

void CMarkList::DrawRegions(std::uint8_t* plane, int width, int height) const {
  if (!plane || width <= 0 || height <= 0) return;
  // The matrix wraps the caller's buffer without copying, so drawing writes straight into plane.
  cv::Mat mask(height, width, CV_8UC1, plane);
  mask.setTo(0);
  const cv::Scalar white(255);
  for (const auto& m : m_marks) {
    const auto& pts = m->Points();
    std::vector<cv::Point> outline;
    outline.reserve(pts.size());
    for (const MarkPoint& p : pts) outline.emplace_back(p.x, p.y);
    try {
      switch (m->TypeCode()) {
        case kMarkPolyline:
          if (!outline.empty()) cv::polylines(mask, outline, false, white);
          break;
        case kMarkPolygon:
          if (outline.size() >= 3) {
            cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{outline}, white);
            cv::polylines(mask, outline, true, white);
          }
          break;
        case kMarkCircle3:
          if (pts.size() >= 3) {
            // Nearly collinear points give a huge circle. For a 640 x 480 plane the radius must
            // stay below 4480, and the limits also keep the rounded values within int.
            if (auto c = CircleThrough(pts[0].x, pts[0].y, pts[1].x, pts[1].y, pts[2].x, pts[2].y)) {
              // Circles far larger than the picture add nothing inside it.
              if (c->r < 4.0 * (width + height) && std::fabs(c->cx) < 1e6 && std::fabs(c->cy) < 1e6) {
                cv::circle(mask, cv::Point(int(std::lround(c->cx)), int(std::lround(c->cy))), int(std::lround(c->r)),
                           white, 1);
              }
            }
          }
          break;
        default:
          break;
      }
    } catch (const cv::Exception&) {
      // A drawing OpenCV refuses leaves that mark out of the mask.
    }
  }
}

bool CMarkList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<std::int32_t>(m_marks.size());
    for (const auto& m : m_marks) m->Persist(ar);
    return true;
  }
  if (ar.Remaining() < 4) return true;  // a file without marks
  std::int32_t count = 0;
  ar >> count;
  // Every stored mark takes at least its type code and fixed fields.
  constexpr std::uint64_t kMinMarkBytes = 4 + 8 + 4 + 4 + 4 + 1 + 4 + 4 + 4;
  // The sign is tested first because the cast would turn a negative count into a huge one. Ten
  // marks need at least 370 remaining bytes.
  if (count < 0 || static_cast<std::uint64_t>(count) * kMinMarkBytes > ar.Remaining()) {
    throw CArchiveException(CArchiveException::genericException, "mark count out of range");
  }
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t type = 0;
    // The type code is read here because it decides which class reads the rest.
    ar >> type;
    std::unique_ptr<CPlaniMark> mark = CreateStoredMark(type);
    if (!mark) return false;
    mark->Persist(ar);
    // Added only after Persist returns, so an exception leaves no half-read mark in the list.
    m_marks.push_back(std::move(mark));
  }
  return true;
}

}  // namespace kp
