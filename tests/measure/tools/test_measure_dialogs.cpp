// The measuring dialogs driven through their controls: values come back on
// OK only, ranges are enforced as the options require.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include "image/render.h"
#include "measure/tools/measure_dialogs.h"
#include "workspace/controls/pickers.h"
#include "platform/system/profile.h"
#include "platform/ui/message_box.h"

namespace kp {
namespace {

// Finds a control by its numeric id and casts it to the Qt class the test expects. qobject_cast
// gives null when the class differs, and callers use the result at once, so id and class must both
// match the dialog.
template <typename T>
T* Control(QWidget* dialog, int id) {
  return qobject_cast<T*>(kp::ui::FindControl(dialog, id));
}

// Runs `act` on the dialog once it is shown modally, then returns exec()'s result.
int Exec(QDialog& dialog, std::function<void()> act) {
  // The timer is queued first because exec() blocks until the dialog closes. The event loop inside
  // exec() then runs `act`, which must end by closing the dialog, or the call would not return.
  QTimer::singleShot(0, [act = std::move(act)] { act(); });
  return dialog.exec();
}

TEST(MeasureOptionsDialog, SixteenDecimalPlacesKeepTheDialogOpen) {
  kp::ui::RecordingMessageBoxes boxes;
  // One answer is queued because one message is expected: the 16 raises it and the later 4 does
  // not.
  boxes.answers.push_back(kp::ui::IDOK);
  CDlgMeasureOptions dialog;
  dialog.values.number_of_decimal_places = 3;
  const int result = Exec(dialog, [&dialog] {
    Control<QLineEdit>(&dialog, 1348)->setText(QStringLiteral("16"));
    dialog.accept();
    // The refused accept() returns with the dialog still open, so the same run can correct the
    // field and accept again.
    EXPECT_TRUE(dialog.isVisible());
    Control<QLineEdit>(&dialog, 1348)->setText(QStringLiteral("4"));
    Control<QComboBox>(&dialog, 1598)->setCurrentIndex(1);
    Control<QLineEdit>(&dialog, 1364)->setText(QStringLiteral("Dist "));
    Control<QCheckBox>(&dialog, 1368)->setChecked(false);
    dialog.accept();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(boxes.texts.size(), 1);
  EXPECT_EQ(dialog.values.number_of_decimal_places, 4);
  EXPECT_EQ(dialog.values.decimal_notation, 1);
  EXPECT_EQ(dialog.values.caliper, "Dist ");
  EXPECT_EQ(dialog.values.generate_length_total, 0);
  // The test leaves the average setting alone, so it keeps the 1 it starts with.
  EXPECT_EQ(dialog.values.generate_length_average, 1);
  // The two-point circle's row is hidden but kept.
  EXPECT_FALSE(Control<QLineEdit>(&dialog, 1584)->isVisible());
}

TEST(GridDialog, MetricValuesAreStoredInPixels) {
  CDlgGrid dialog;
  // At half a millimetre per pixel, typed lengths are divided by 0.5: the origin 10, 20 is stored
  // as 20, 40 and the spacing 8 as 16.
  dialog.values.units_per_pixel = 0.5;
  dialog.values.unit_text = "mm";
  const int result = Exec(dialog, [&dialog] {
    EXPECT_TRUE(Control<QRadioButton>(&dialog, 1458)->isChecked());  // always opens in pixels
    EXPECT_EQ(Control<QRadioButton>(&dialog, 1459)->text(), QStringLiteral("mm"));
    Control<QRadioButton>(&dialog, 1459)->click();
    Control<QLineEdit>(&dialog, 1052)->setText(QStringLiteral("10"));
    Control<QLineEdit>(&dialog, 1053)->setText(QStringLiteral("20"));
    Control<QLineEdit>(&dialog, 1462)->setText(QStringLiteral("8"));
    dialog.accept();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dialog.values.origin_x[0], 20);
  EXPECT_EQ(dialog.values.origin_y[0], 40);
  EXPECT_EQ(dialog.values.spacing[0], 16);
}

TEST(GridDialog, UseMouseWithCircularClosesAsCancelledWithTheChoice) {
  CDlgGrid dialog;
  dialog.values.image_width = 1001;
  dialog.values.image_height = 755;
  const int result = Exec(dialog, [&dialog] {
    Control<QRadioButton>(&dialog, 1457)->click();
    Control<QPushButton>(&dialog, 1467)->click();  // Center
    // Half of the odd width 1001 is 500.5, and the field shows the whole number 500.
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1052)->text(), QStringLiteral("500"));
    // This button closes the dialog by itself: the run calls neither accept() nor reject().
    Control<QPushButton>(&dialog, 1497)->click();
  });
  EXPECT_EQ(result, QDialog::Rejected);
  // Rejected alone does not mean that the user gave up. A caller has to look at use_mouse too,
  // since the circular type chosen above is stored on this way out.
  EXPECT_TRUE(dialog.values.use_mouse);
  EXPECT_EQ(dialog.values.type, GridOptions::kCircular);
}

TEST(CalibrationDialog, ChoosingInchWritesInAndIn2) {
  CDlgScalerTest dialog;
  const int result = Exec(dialog, [&dialog] {
    EXPECT_EQ(Control<QComboBox>(&dialog, 1389)->currentIndex(), -1);  // nothing chosen at first
    Control<QLineEdit>(&dialog, 1057)->setText(QStringLiteral("0.5"));
    dialog.ChooseUnit(3);
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1342)->text(), QStringLiteral("in"));
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1057)->text(), QStringLiteral("0.5"));  // typed length kept
    dialog.accept();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dialog.values.linear_unit, "in");
  EXPECT_EQ(dialog.values.square_unit, "in2");
  // An inch is 25.4 mm, or 25400 microns. The length stays 0.5 in the chosen unit and is not
  // turned into microns.
  EXPECT_DOUBLE_EQ(dialog.values.microns_per_unit, 25400.0);
  EXPECT_DOUBLE_EQ(dialog.values.length, 0.5);
}

TEST(CellCountDialog, TypedValuesAreBroughtIntoTheirRanges) {
  CDlgEnterCellCount dialog;
  const int result = Exec(dialog, [&dialog] {
    // QSpinBox::setValue clamps to the box's range, so 150 becomes 100, -3 becomes 0 and 2 becomes
    // 5 before accept() reads them.
    Control<QSpinBox>(&dialog, 1551)->setValue(150);
    Control<QSpinBox>(&dialog, 1548)->setValue(-3);
    Control<QSpinBox>(&dialog, 1563)->setValue(2);
    dialog.accept();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dialog.values.tolerance_red, 100);
  EXPECT_EQ(dialog.values.closing, 0);
  EXPECT_EQ(dialog.values.font_size, 5);
}

TEST(CellCountDialog, SpinRangesAndTheColourPickers) {
  CDlgEnterCellCount dialog;
  const struct {
    int id, lo, hi;
  } ranges[] = {{1551, 0, 100}, {1552, 0, 100}, {1553, 0, 100}, {1548, 0, 31}, {1563, 5, 95}};
  // The ranges are read before the dialog is shown, so they must already be set once the
  // constructor returns.
  for (const auto& r : ranges) {
    EXPECT_EQ(Control<QSpinBox>(&dialog, r.id)->minimum(), r.lo) << r.id;
    EXPECT_EQ(Control<QSpinBox>(&dialog, r.id)->maximum(), r.hi) << r.id;
  }
  const int result = Exec(dialog, [&dialog] {
    for (int id : {1539, 1540, 1541}) {
      ASSERT_NE(dynamic_cast<CColourPicker*>(kp::ui::FindControl(&dialog, id)), nullptr) << id;
    }
    // Id 1540 is the second of the three pickers, so its colour is expected in colours[1].
    dynamic_cast<CColourPicker*>(kp::ui::FindControl(&dialog, 1540))->SetColour(0x00FF00);  // green, as COLORREF
    dialog.accept();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dialog.colours[1], QColor(0, 255, 0));
}

}  // namespace
}  // namespace kp
