#pragma once
// The OK and Cancel icon buttons (icons 175 and 176, 16 x 16) of the analysis application's small
// modal dialogs, right-aligned in a row and tied to the dialog's accept and reject.
class QDialog;
class QHBoxLayout;

namespace kp::analysis::res {

// kEnterAccepts: OK is the default button. kEnterIgnored: neither button takes Enter, so a
// value typed into a field is confirmed by Enter without closing the dialog.
enum class EnterKey { kEnterAccepts, kEnterIgnored };

QHBoxLayout* MakeOkCancelRow(QDialog* dialog, EnterKey enter = EnterKey::kEnterAccepts);

}  // namespace kp::analysis::res
