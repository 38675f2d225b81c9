/*
 * Checks that the print options dialog shows the options it is given and writes them back only on
 * an accepted OK. Tests set m_options before show(), edit the controls by number, then press 1 for
 * OK or 2 for Cancel and compare m_options.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include "platform/ui/message_box.h"
#include "workspace/dialogs/dlg_option_print.h"

namespace kp {
namespace {

QLineEdit* EditOf(QWidget* d, int id) { return qobject_cast<QLineEdit*>(kp::ui::FindControl(d, id)); }
void Press(QWidget* d, int id) { qobject_cast<QAbstractButton*>(kp::ui::FindControl(d, id))->click(); }

TEST(PrintOptionsDialog, OpensWithTheOptionsAndOkTakesTheEdits) {
  CDlgOptionPrint dlg;
  dlg.m_options.zoom = 1.5;  // a stored ZOOM_PERCENTAGE of 150
  dlg.show();
  EXPECT_EQ(EditOf(&dlg, CDlgOptionPrint::kZoom)->text(), "1.5");
  EXPECT_TRUE(qobject_cast<QAbstractButton*>(kp::ui::FindControl(&dlg, CDlgOptionPrint::kFit))->isChecked());
  // Three decimals on purpose: a field that rounded to two would give 1.26 and fail the comparison
  // below.
  EditOf(&dlg, CDlgOptionPrint::kZoom)->setText("1.257");
  EditOf(&dlg, CDlgOptionPrint::kX)->setText("12");
  Press(&dlg, CDlgOptionPrint::kCap);
  qobject_cast<QComboBox*>(kp::ui::FindControl(&dlg, CDlgOptionPrint::kUnit))->setCurrentIndex(1);
  Press(&dlg, 1);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_DOUBLE_EQ(dlg.m_options.zoom, 1.257);
  EXPECT_EQ(dlg.m_options.x, 12);
  EXPECT_EQ(dlg.m_options.alignment, 1);
  EXPECT_EQ(dlg.m_options.unit, 1);
}

TEST(PrintOptionsDialog, CancelAndBadEntriesChangeNothing) {
  kp::ui::RecordingMessageBoxes boxes;
  CDlgOptionPrint dlg;
  dlg.show();
  // Text that is no number makes OK show one message and stay open, so Cancel is still needed to
  // close the dialog.
  EditOf(&dlg, CDlgOptionPrint::kY)->setText("ten");
  Press(&dlg, CDlgOptionPrint::kAll);
  Press(&dlg, 1);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(boxes.texts.size(), 1);
  Press(&dlg, 2);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.m_options, PrintOptions{});
}

}  // namespace
}  // namespace kp
