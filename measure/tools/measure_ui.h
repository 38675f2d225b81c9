#pragma once
// What the measuring tools and dialogs give the application: the view's
// measuring tools and dialogs, and the two option commands of the
// application. Dialogs open on the given parent and change the application
// only on OK.
#include "workspace/doc/kp9_view.h"

class QWidget;

namespace kp {

class CWorkspaceHost;

// The tools and dialogs for every image view (CKp9View::SetMeasureUi).
CKp9View::MeasureUi MakeMeasureUi();

// "Measure Options...": the dialog on the application's measure options.
void RunMeasureOptions(CWorkspaceHost& host, QWidget* parent);
// "Cell Count Options...": profile section CELL and the count colours.
void RunCellCountOptions(QWidget* parent);

}  // namespace kp
