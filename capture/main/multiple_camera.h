#pragma once
// The camera chooser shown at start-up when several supported cameras are attached: one line per
// serial number, the first selected. OK sets the chosen camera (1-based); Esc or the close box
// leave it as it was.
#include <QString>

#include <cstdint>
#include <string>

#include "platform/ui/dialog.h"

class QListWidget;

namespace kp::capture {

class CMultipleCamera : public kp::ui::CDialog {
 public:
  // serialList: decimal serial numbers separated by commas. chosen: written by OK.
  CMultipleCamera(const std::string& serialList, int32_t* chosen, QWidget* parent = nullptr);

  QListWidget* List() const { return m_list; }
  void OnOK();

 protected:
  void OnInitDialog() override;

 private:
  std::string m_serialList;
  int32_t* m_chosen;
  QListWidget* m_list;
};

}  // namespace kp::capture
