/*
 * Keeps the annotation objects in a vector of owning pointers whose order is the layering, and the
 * selection as raw pointers to some of them. An object that is destroyed or handed out has to
 * leave the selection as well, or the selection would keep a dangling pointer: Take sees to this
 * for one object, while the bulk removers filter the selection before the objects. Hit tests run
 * from the back of the vector, so the topmost object wins. Loading and storing leave each record's
 * content to the object's own Persist.
 */
#include "measure/model/draw_obj_list.h"

#include <algorithm>
#include <system_error>

#include "platform/system/archive.h"

namespace kp {

CDrawObjList::CDrawObjList() = default;
CDrawObjList::~CDrawObjList() = default;

bool CDrawObjList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<std::int32_t>(m_objects.size());
    for (const auto& obj : m_objects) obj->Persist(ar);
    return true;
  }
  try {
    std::int32_t count = 0;
    ar >> count;
    if (count < 0) return false;
    for (std::int32_t i = 0; i < count; ++i) {
      std::int32_t type = 0;
      // Reading the type here moves the archive past it, so a loading Persist starts at the key,
      // although a storing Persist writes the type itself.
      ar >> type;
      std::unique_ptr<CDrawObj> obj = CDrawObj::CreateForLoad(type);
      if (!obj) return false;
      obj->Persist(ar);
      // Added only after its record is read whole: if Persist throws, the half-read object is
      // destroyed and never enters the list.
      m_objects.push_back(std::move(obj));
    }
  } catch (const CArchiveException&) {
    return false;
  }
  return true;
}

CDrawObjList::FileResult CDrawObjList::LoadFile(const std::filesystem::path& path) {
  std::error_code ec;
  // With an error code passed, a failed query returns false instead of throwing, so it too is
  // reported as kMissing.
  if (!std::filesystem::exists(path, ec)) return FileResult::kMissing;
  CArchive ar(path, CArchive::load);
  if (!ar.IsOpen()) return FileResult::kFailed;
  return Serialize(ar) ? FileResult::kDone : FileResult::kFailed;
}

CDrawObjList::FileResult CDrawObjList::SaveFile(const std::filesystem::path& path, bool withoutTags) {
  // Done before the empty test, so a list holding nothing but tags opens no file. The tags stay
  // removed even if the write fails later.
  if (withoutTags) RemoveTags();
  // Nothing to keep writes nothing: an existing file stays as it was.
  if (m_objects.empty()) return FileResult::kDone;
  CArchive ar(path, CArchive::store);
  if (!ar.IsOpen()) return FileResult::kFailed;
  // Archive exceptions become kFailed here, whereas the storing branch of Serialize lets them
  // through to its caller.
  try {
    ar << static_cast<std::int32_t>(m_objects.size());
    for (const auto& obj : m_objects) obj->Persist(ar);
  } catch (const CArchiveException&) {
    ar.Abort();
    return FileResult::kFailed;
  }
  return ar.Close() ? FileResult::kDone : FileResult::kFailed;
}

// Works byte by byte, independent of the locale: "Cam/1:A" gives "tags.Cam_1_A". An empty name
// also counts as dots alone and gives "tags.camera".
std::filesystem::path CDrawObjList::TagsFilePath(const std::filesystem::path& folder, const std::string& cameraName) {
  std::string name;
  for (char c : cameraName) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                 c == ' ' || c == '.';
    name += plain ? c : '_';
  }
  // Dots alone could name the folder or its parent.
  if (name.find_first_not_of('.') == std::string::npos) name = "camera";
  return folder / ("tags." + name);
}

bool CDrawObjList::IsSelected(const CDrawObj* obj) const {
  return std::find(m_selection.begin(), m_selection.end(), obj) != m_selection.end();
}

int CDrawObjList::IndexOf(const CDrawObj* obj) const {
  for (size_t i = 0; i < m_objects.size(); ++i)
    if (m_objects[i].get() == obj) return static_cast<int>(i);
  return -1;
}

CDrawObj* CDrawObjList::ObjectAt(int x, int y) const {
  // Intersects takes a rectangle, so the point becomes a box one pixel wide and high.
  DrawRect probe{x, y, x + 1, y + 1};
  for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it)
    if ((*it)->Intersects(probe)) return it->get();
  return nullptr;
}

// With add false the selection is cleared first, so an object that was already selected ends up as
// the only one and the result is true. A null obj then simply clears the selection and returns
// false.
bool CDrawObjList::Select(CDrawObj* obj, bool add) {
  if (!add) m_selection.clear();
  if (!obj || IsSelected(obj)) return false;
  m_selection.push_back(obj);
  return true;
}

bool CDrawObjList::Deselect(CDrawObj* obj) {
  auto it = std::find(m_selection.begin(), m_selection.end(), obj);
  if (it == m_selection.end()) return false;
  m_selection.erase(it);
  return true;
}

bool CDrawObjList::SelectAll() {
  m_selection.clear();
  for (const auto& obj : m_objects) m_selection.push_back(obj.get());
  return !m_objects.empty();
}

// Adds to the selection and never clears it; a caller that wants a fresh one calls ClearSelection
// first.
bool CDrawObjList::SelectInRect(const DrawRect& rect) {
  bool any = false;
  for (const auto& obj : m_objects) {
    if (obj->IsInside(rect) && !IsSelected(obj.get())) {
      m_selection.push_back(obj.get());
      any = true;
    }
  }
  return any;
}

// Steps down through the objects under a point. With objects 0, 2 and 3 of four under it and
// nothing selected, repeated calls select 3, 2, 0 and then 3 again.
bool CDrawObjList::SelectNextAt(int x, int y) {
  DrawRect probe{x, y, x + 1, y + 1};
  int n = static_cast<int>(m_objects.size());
  int s = -1;
  for (int i = n - 1; i >= 0; --i) {
    if (m_objects[i]->Intersects(probe) && IsSelected(m_objects[i].get())) {
      s = i;
      break;
    }
  }
  if (s < 0) {
    for (int i = n - 1; i >= 0; --i) {
      if (m_objects[i]->Intersects(probe)) {
        m_selection.push_back(m_objects[i].get());
        return true;
      }
    }
    return false;
  }
  auto swapTo = [&](int i) {
    Deselect(m_objects[s].get());
    m_selection.push_back(m_objects[i].get());
    return true;
  };
  for (int i = s - 1; i >= 0; --i)
    if (m_objects[i]->Intersects(probe)) return swapTo(i);
  // Nothing below was hit, so the search wraps to the top and stops above s. An object alone under
  // the point stays selected and the result is false.
  for (int i = n - 1; i > s; --i)
    if (m_objects[i]->Intersects(probe)) return swapTo(i);
  return false;
}

CDrawObj* CDrawObjList::Add(std::unique_ptr<CDrawObj> obj, bool select) {
  // Runs before the new object is stored, otherwise the search could find the new tag itself. obj
  // must not be null, as its type is read here.
  if (IsTagType(obj->m_type)) RemoveByType(obj->m_type);
  m_selection.clear();
  CDrawObj* raw = obj.get();
  if (select) m_selection.push_back(raw);
  m_objects.push_back(std::move(obj));
  return raw;
}

void CDrawObjList::Append(std::unique_ptr<CDrawObj> obj) { m_objects.push_back(std::move(obj)); }

// Ownership passes to the caller. A pointer that is not in the list gives null and leaves the
// selection alone.
std::unique_ptr<CDrawObj> CDrawObjList::Take(CDrawObj* obj) {
  int i = IndexOf(obj);
  if (i < 0) return nullptr;
  Deselect(obj);
  std::unique_ptr<CDrawObj> taken = std::move(m_objects[i]);
  m_objects.erase(m_objects.begin() + i);
  return taken;
}

// Does not select the object. To restore the old layer, note IndexOf before calling Take; an index
// past the end, such as 9 in a list of 4, puts the object on top.
void CDrawObjList::Insert(std::size_t index, std::unique_ptr<CDrawObj> obj) {
  index = std::min(index, m_objects.size());
  m_objects.insert(m_objects.begin() + static_cast<std::ptrdiff_t>(index), std::move(obj));
}

// Take's result is a temporary, so the object is destroyed within this statement and obj must not
// be used afterwards.
bool CDrawObjList::Remove(CDrawObj* obj) { return Take(obj) != nullptr; }

DrawRect CDrawObjList::RemoveLast() {
  if (m_objects.empty()) return {};
  // Copied now, because the object is gone after Take.
  DrawRect r = m_objects.back()->m_rect;
  Take(m_objects.back().get());
  return r;
}

// Removes the lowermost match only. Returning at once matters, since Remove erases from the vector
// being looped over.
bool CDrawObjList::RemoveByType(std::int32_t type) {
  for (const auto& obj : m_objects)
    if (obj->m_type == type) return Remove(obj.get());
  return false;
}

bool CDrawObjList::RemoveByKey(std::int32_t key) {
  for (const auto& obj : m_objects)
    if (obj->m_key == key) return Remove(obj.get());
  return false;
}

void CDrawObjList::RemoveTags() {
  // The selection goes first: its test reads m_type through the raw pointers, which needs the
  // objects still alive.
  std::erase_if(m_selection, [](CDrawObj* o) { return IsTagType(o->m_type); });
  std::erase_if(m_objects, [](const std::unique_ptr<CDrawObj>& o) { return IsTagType(o->m_type); });
}

bool CDrawObjList::DeleteSelected() {
  // Loops over a copy because Remove also erases from m_selection through Take.
  std::vector<CDrawObj*> selected = m_selection;
  for (CDrawObj* obj : selected) Remove(obj);
  m_selection.clear();
  return true;
}

bool CDrawObjList::DeleteMeasureLabels() {
  bool any = std::any_of(m_objects.begin(), m_objects.end(), [](const auto& o) { return o->m_key != 0; });
  if (!any) return false;
  std::erase_if(m_selection, [](CDrawObj* o) { return o->m_key != 0; });
  std::erase_if(m_objects, [](const std::unique_ptr<CDrawObj>& o) { return o->m_key != 0; });
  return true;
}

// The clones go on top, unscaled and unshifted, while the originals stay selected. Growing
// m_objects moves only the owning pointers, so the selected addresses remain valid.
bool CDrawObjList::DuplicateSelection() {
  for (CDrawObj* obj : m_selection) m_objects.push_back(obj->CloneScaled(1, 1, 0, 0));
  return !m_selection.empty();
}

bool CDrawObjList::CloneUserObjects(CDrawObjList& target) const {
  bool any = false;
  for (const auto& obj : m_objects) {
    // A key other than 0 marks a measurement's label, the same test DeleteMeasureLabels uses.
    if (obj->m_key != 0) continue;
    target.m_objects.push_back(obj->CloneScaled(1, 1, 0, 0));
    any = true;
  }
  return any;
}

// target must be another list, because appending to the vector being looped over would invalidate
// the loop.
void CDrawObjList::CloneAllTo(CDrawObjList& target, int m, int d, int dx, int dy) const {
  for (const auto& obj : m_objects) target.m_objects.push_back(obj->CloneScaled(m, d, dx, dy));
}

bool CDrawObjList::ApplyDefaultStyle() {
  // The entry is only a request: tags, the micrometer and the overlay override LoadStyle and use
  // their own entries.
  for (CDrawObj* obj : m_selection) obj->LoadStyle(kStyleGraphics);
  return !m_objects.empty();
}

void CDrawObjList::Clear() {
  m_selection.clear();
  m_objects.clear();
}

// Exactly one selected object and at least one other to pass. The four moves rely on this when
// they take front() and its index.
bool CDrawObjList::CanMove() const { return m_selection.size() == 1 && m_objects.size() > 1; }

bool CDrawObjList::MoveToTop() {
  if (!CanMove()) return false;
  CDrawObj* obj = m_selection.front();
  int i = IndexOf(obj);
  // Rotating keeps the order of the others, which a swap would not: A B C D with B selected
  // becomes A C D B.
  std::rotate(m_objects.begin() + i, m_objects.begin() + i + 1, m_objects.end());
  return true;
}

bool CDrawObjList::MoveToBottom() {
  if (!CanMove()) return false;
  int i = IndexOf(m_selection.front());
  // Here A B C D with C selected becomes C A B D.
  std::rotate(m_objects.begin(), m_objects.begin() + i, m_objects.begin() + i + 1);
  return true;
}

bool CDrawObjList::MoveUp() {
  if (!CanMove()) return false;
  int i = IndexOf(m_selection.front());
  // At the top already, nothing changes and the result is still true.
  if (i + 1 < static_cast<int>(m_objects.size())) std::swap(m_objects[i], m_objects[i + 1]);
  return true;
}

bool CDrawObjList::MoveDown() {
  if (!CanMove()) return false;
  int i = IndexOf(m_selection.front());
  if (i > 0) std::swap(m_objects[i], m_objects[i - 1]);
  return true;
}

bool CDrawObjList::MoveSelection(int x, int y, int handle) {
  for (CDrawObj* obj : m_selection) {
    if (handle == 0) {
      DrawRect r = obj->m_rect;
      // Goes through SetRect instead of assigning m_rect, because polygons override it.
      obj->SetRect({r.left + x, r.top + y, r.right + x, r.bottom + y});
    } else {
      obj->MoveHandleTo(handle, x, y);
    }
  }
  return !m_selection.empty();
}

void CDrawObjList::RefreshTags() {
  for (const auto& obj : m_objects) obj->RefreshTag();
}

}  // namespace kp
