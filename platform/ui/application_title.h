#pragma once
// The program's title as its message boxes show it: the caption of a box given none. It is the
// application's name until set; a program sets it where the two differ (the name is also the
// window class the desktop matches to the program's entry).
#include <QString>

namespace kp::ui {

void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

}  // namespace kp::ui
