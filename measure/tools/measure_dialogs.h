#pragma once
// The measuring dialogs. Each edits plain values (the caller's copy) and
// hands them back on OK only, so Cancel leaves the caller's values as they
// were. Control ids are the resource's, for the localisation service.
#include <QColor>

#include "measure/model/calibration.h"
#include "measure/model/cell_count_options.h"
#include "measure/model/grid_options.h"
#include "measure/model/measure_options.h"
#include "platform/ui/dialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QPushButton;

namespace kp {
class CColourPicker;
}

namespace kp {

// "Micrometer Calibration" (143): the known length of a two-click
// calibration and its unit.
class CDlgScalerTest : public kp::ui::CDialog {
 public:
  explicit CDlgScalerTest(QWidget* parent = nullptr);
  TwoClickCalibration values;
  void accept() override;
  // The unit choice (index into UnitChoices()): sets the unit fields.
  void ChooseUnit(int index);

 protected:
  void OnInitDialog() override;

 private:
  void Show();
  void Take();
  QLineEdit *m_length, *m_magnification, *m_linear, *m_square, *m_microns;
  QComboBox* m_units;
};

// "System Micrometer" (139): the calibration block; only the magnification
// and the two apply choices are editable.
class CDlgScaler : public kp::ui::CDialog {
 public:
  explicit CDlgScaler(QWidget* parent = nullptr);
  CalibrationBlock values;
  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  QLineEdit *m_interval, *m_linear, *m_microns, *m_square, *m_magnification;
  QCheckBox *m_openImages, *m_fieldGroup;
};

// "Grid Options" (224).
class CDlgGrid : public kp::ui::CDialog {
 public:
  explicit CDlgGrid(QWidget* parent = nullptr);
  GridOptions values;
  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  void Take();
  void Show();
  QRadioButton *m_rect, *m_circle, *m_pixel, *m_metric;
  QLineEdit *m_x, *m_y, *m_spacing;
};

// "Measure Options" (210). OK with decimal places outside 0..15 keeps the
// dialog open.
class CDlgMeasureOptions : public kp::ui::CDialog {
 public:
  explicit CDlgMeasureOptions(QWidget* parent = nullptr);
  MeasureOptions values;
  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  QCheckBox* m_annotation;
  QLineEdit* m_decimals;
  QComboBox* m_notation;
  QCheckBox* m_segments;
  struct Row {
    std::string* prefix;
    int* report;  // null: no switch of its own
    QLineEdit* edit;
    QCheckBox* box;
  };
  std::vector<Row> m_rows;
};

// "Cell Count Options" (243): tolerances, closing, font size and the
// nucleus, boundary and index colours (entries 1, 3, 4 of the count colour
// table, written on OK).
class CDlgEnterCellCount : public kp::ui::CDialog {
 public:
  explicit CDlgEnterCellCount(QWidget* parent = nullptr);
  CellCountOptions values;
  QColor colours[3];
  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  QSpinBox *m_red, *m_green, *m_blue, *m_closing, *m_font;
  CColourPicker* m_buttons[3];
};

}  // namespace kp
