#pragma once
// The OK and Cancel icon buttons (icons 175 and 176, 16 x 16) of the small
// modal camera dialogs, right-aligned in a row and tied to the dialog's
// accept and reject.
class QDialog;
class QHBoxLayout;

namespace kp::acquire {

QHBoxLayout* MakeOkCancelRow(QDialog* dialog);

}  // namespace kp::acquire
