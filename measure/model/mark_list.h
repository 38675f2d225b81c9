#pragma once
// A document's measurement marks, oldest first, and the measuring tool that
// makes new ones. The list turns the view tool's clicks (image pixels) into
// mark operations and reports when a mark has just been finished so that its
// results and label can be collected.
//
// Only the newest mark can be unfinished. Keys of the marks in one list are
// distinct: a mark finished within the same second as another gets the next
// free second, so deleting one never removes another's results or label.
//
// Archive form: int32 mark count, then each mark in Persist's form. Loading
// stops at an unknown type code (the calibrator's included).
//
// No lock of its own: the live document's list is changed and drawn under
// the document lock.
#include <cstdint>
#include <memory>
#include <vector>

#include "measure/model/plani_mark.h"

class CArchive;

namespace kp {

class CMarkList {
 public:
  CMarkList();
  ~CMarkList();
  CMarkList(const CMarkList&) = delete;
  CMarkList& operator=(const CMarkList&) = delete;

  // The current measuring tool (0 none); an unfinished newest mark is
  // discarded.
  void SetTool(int tool);
  int Tool() const { return m_tool; }

  // A click (flag 1) or a dragged point (flag 0) at image pixel (x, y).
  // imageHeight bounds the profile row; scale is micrometres per pixel for a
  // new mark. Non-zero when a mark has just been finished (or, for the
  // calibrator, completed and deleted).
  int OnLButtonDown(int x, int y, int imageHeight, double scale, int flag, const MeasureContext& ctx);
  // Moves the newest unfinished mark's rubber band; true when it moved.
  bool OnMouseMove(int x, int y);
  // The finish gesture: non-zero when the newest mark is now finished; a mark
  // that cannot finish is discarded.
  int FinishCurrent(const MeasureContext& ctx);
  // The newest mark, or null.
  CPlaniMark* GetCurrent() const;

  // Without a tool: true when any mark is hit.
  bool HitAny(int x, int y) const;
  // Without a tool: selects the oldest mark hit, clearing every other
  // selection; true when a mark was selected before or is now.
  bool SelectAt(int x, int y);
  // Deletes the first selected mark and returns its key; 0 when none.
  std::int32_t DeleteSelected();
  bool HasSelection() const;
  // A grid at origin (x, y) with the spacing (image pixels); nothing for a
  // spacing of 0.
  void AddGrid(bool circular, int x, int y, int spacing, double scale, const MeasureContext& ctx);
  // Appends a finished mark as it is (copies of documents); null is skipped.
  void Append(std::unique_ptr<CPlaniMark> mark);
  void DeleteAll();
  bool HasMarks() const { return !m_marks.empty(); }
  int GetCount() const { return static_cast<int>(m_marks.size()); }
  const std::vector<std::unique_ptr<CPlaniMark>>& Marks() const { return m_marks; }

  // The marks' regions in a width x height plane (rows of width bytes, first
  // row first): 255 inside a polygon, on a polyline and on a three-point
  // circle's outline, 0 elsewhere. The statistics of the marked region are
  // taken over it.
  void DrawRegions(std::uint8_t* plane, int width, int height) const;

  // Storing writes every mark. Loading appends and returns false when it
  // stopped at an unknown type code (the rest of the section unread); a
  // damaged mark throws CArchiveException, keeping the marks read before it.
  bool Serialize(CArchive& ar);

 private:
  void DiscardUnfinished();
  void DropCurrent();
  // Gives the newest mark a key no other mark holds.
  void MakeKeyDistinct();

  std::vector<std::unique_ptr<CPlaniMark>> m_marks;
  int m_tool = 0;
};

}  // namespace kp
