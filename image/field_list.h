#pragma once
// The Field Group as the rest of the program reaches it: the list that owns
// the store and mirrors it with thumbnails implements this. Documents,
// views, compositions and dialogs use only this, never the list's widget.
//
// Every image handed out is a new copy owned by the caller; plane pointers
// into the store stay valid only until the group changes. User-interface
// thread, except that a multi-focus worker may read through Store() and
// GetImage while its modal dialog keeps every command that changes the
// group away.
#include <memory>

#include "image/field_group.h"
#include "image/planar_image.h"

namespace kp {

class CFieldList {
 public:
  virtual ~CFieldList() = default;
  virtual const CFieldGroup& Store() const = 0;
  // A copy of field n; null for a bad n.
  virtual std::unique_ptr<CPlanarImage> GetImage(int n) const = 0;
  // CFieldGroup::Replace under a wait cursor; on success a negative direction
  // also re-renders thumbnail n, and item n is selected.
  virtual int ReplaceImage(int n, CPlanarImage& image, int direction) = 0;
  // The same with CFieldGroup::ReplacePixels (colour planes only).
  virtual int CopyFieldPixels(int n, CPlanarImage& image, int direction) = 0;
  // Selects item n (0 <= n < capacity) alone and scrolls it into view.
  virtual void SelectItem(int n) = 0;
  // Appends a copy: its index, or -1 / -2 (full / no room) after the message.
  virtual int AddImage(const CPlanarImage& image) = 0;
  // Removes field 0; 0 when the group is empty.
  virtual int RemoveFirst() = 0;
  // Gives every field these intervals and magnification.
  virtual void SetCalibrationAll(double xInterval, double yInterval, double magnification) = 0;
};

}  // namespace kp
