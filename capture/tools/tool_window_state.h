#pragma once
// What the main dialog reads of its tool windows to set its menu items.

namespace kp::capture {

class IBitmapOverlayState {
 public:
  virtual ~IBitmapOverlayState() = default;
  // The dialog's "Use bitmap overlay" box.
  virtual bool UseOverlayChecked() const = 0;
};

}  // namespace kp::capture
