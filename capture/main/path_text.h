#pragma once
// A path shown in a label of fixed width: while it does not fit, its leading folder names are
// replaced one after another by "..", and when none is left everything before the file name is
// dropped ("/home/ann/img/a.bmp" -> "/../ann/img/a.bmp" -> "/../../img/a.bmp" -> ... -> "a.bmp").
// A name without a folder that does not fit is kept whole.
#include <QString>

#include <functional>

class QLabel;

namespace kp::capture {

// measure gives the width of a text in the unit of width.
QString FitPathText(QString path, int width, const std::function<int(const QString&)>& measure);
// Sets the label's text to the path, fitted to the label's current width in the label's font.
void SetPathTextFitted(const QString& path, QLabel* control);

}  // namespace kp::capture
