#pragma once
// The "Micrometer" dialog: edits one scale bar's length (in the calibration
// unit), whether its text shows and, from the last placed bar, its position
// and size. OK writes them into the bar; Cancel leaves it as it was.
#include <QDialog>

#include <string>

#include "measure/model/draw_obj.h"
#include "platform/ui/dialog.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace kp {

// The position edits of a stored bar rectangle (upward y): centre x, centre
// y counted downward, width (positive) and height.
struct MicrometerPosition {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const MicrometerPosition&) const = default;
};
MicrometerPosition PositionFromRect(const DrawRect& r);
DrawRect RectFromPosition(const MicrometerPosition& p);

// Dialog 227, translated by its id like every dialog of the application.
class CDlgMicrometer : public ui::CDialog {
 public:
  static constexpr int kResourceId = 227;
  enum Control {
    kLength = 1059, kUnit = 1381, kShowText = 1582, kUseLast = 1583, kX = 1586, kWidth = 1061,
    kY = 1588, kHeight = 1062, kLineFont = 1614
  };
  // stored: the last placed bar's rectangle (MICROMETER_POSITION).
  CDlgMicrometer(QWidget* parent, CDrawMicrometer& target, double micronsPerUnit, const std::string& unit,
                 const DrawRect& stored);
  void accept() override;
  // Kept between uses, like the dialog object it stands for.
  static bool& UseLastPosition();

 private:
  void EnablePosition();
  CDrawMicrometer& m_target;
  double m_micronsPerUnit;
  std::string m_unit;
  QCheckBox* m_show;
  QLineEdit* m_length;
  QCheckBox* m_useLast;
  QSpinBox *m_x, *m_y, *m_width, *m_height;
};

}  // namespace kp
