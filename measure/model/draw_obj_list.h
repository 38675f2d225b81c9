#pragma once
// The annotation objects of one document in drawing order (the first is the
// lowermost layer) and the subset the user has selected, in the order they
// were selected. The list owns its objects.
//
// Archive form: int32 object count, then each object's record (which starts
// with its type code). Loading appends to the objects already there and
// stops at a record it cannot read: an unknown type code has no length to
// skip it by, so nothing after it can be trusted. What was read before stays.
//
// The tags file keeps the live window's own objects between runs; its tags
// are dropped from what is written, never from the list in memory.
//
// Not thread-safe; the live document's list is changed and drawn under the
// document lock.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "measure/model/draw_obj.h"

class CArchive;

namespace kp {

class CDrawObjList {
 public:
  CDrawObjList();
  ~CDrawObjList();
  CDrawObjList(const CDrawObjList&) = delete;
  CDrawObjList& operator=(const CDrawObjList&) = delete;

  // Storing writes everything and returns true. Loading returns false at the
  // first archive error or unknown type code, keeping the objects before it.
  bool Serialize(CArchive& ar);

  enum class FileResult { kDone, kMissing, kFailed };
  // Appends the objects of a tags file. kMissing when there is none;
  // kFailed when it cannot be read whole (what was read is kept).
  FileResult LoadFile(const std::filesystem::path& path);
  // withoutTags first deletes every tag (types 11 to 17) from the list
  // itself; then writes what is left to path. An empty list writes nothing
  // and leaves an older file as it was. kFailed when writing fails.
  FileResult SaveFile(const std::filesystem::path& path, bool withoutTags);
  // "tags." plus the camera name reduced to a plain file name, in folder.
  static std::filesystem::path TagsFilePath(const std::filesystem::path& folder, const std::string& cameraName);

  const std::vector<std::unique_ptr<CDrawObj>>& Objects() const { return m_objects; }
  const std::vector<CDrawObj*>& Selection() const { return m_selection; }
  bool IsSelected(const CDrawObj* obj) const;
  bool IsEmpty() const { return m_objects.empty(); }

  CDrawObj* ObjectAt(int x, int y) const;
  bool Select(CDrawObj* obj, bool add);
  bool Deselect(CDrawObj* obj);
  bool SelectAll();
  bool SelectInRect(const DrawRect& rect);
  bool SelectNextAt(int x, int y);
  void ClearSelection() { m_selection.clear(); }

  // Appends on top; a tag replaces the list's tag of its type.
  CDrawObj* Add(std::unique_ptr<CDrawObj> obj, bool select);
  // Appends without the tag check (loading, cloning).
  void Append(std::unique_ptr<CDrawObj> obj);
  bool Remove(CDrawObj* obj);
  // Takes an object out of the list without deleting it (undo keeps it).
  std::unique_ptr<CDrawObj> Take(CDrawObj* obj);
  // Puts a taken object back at `index` (clamped).
  void Insert(std::size_t index, std::unique_ptr<CDrawObj> obj);
  int IndexOf(const CDrawObj* obj) const;
  DrawRect RemoveLast();
  bool RemoveByType(std::int32_t type);
  bool RemoveByKey(std::int32_t key);
  void RemoveTags();
  bool DeleteSelected();
  bool DeleteMeasureLabels();
  bool DuplicateSelection();
  bool CloneUserObjects(CDrawObjList& target) const;
  bool ApplyDefaultStyle();
  // Clones of every object (m/d scale, dx/dy origin) appended to target.
  void CloneAllTo(CDrawObjList& target, int m, int d, int dx, int dy) const;
  void Clear();

  bool CanMove() const;
  bool MoveToTop();
  bool MoveToBottom();
  bool MoveUp();
  bool MoveDown();

  // Handle 0: offset every selected object by (x, y); else move that handle to (x, y).
  bool MoveSelection(int x, int y, int handle);

  void RefreshTags();

 private:
  std::vector<std::unique_ptr<CDrawObj>> m_objects;
  std::vector<CDrawObj*> m_selection;
};

}  // namespace kp
