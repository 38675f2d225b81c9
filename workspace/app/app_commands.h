#pragma once
// The application's own commands that open files, work on the live
// look-up table and close all image windows. Registered once on the
// application object after its document template exists.
//
// User-interface thread only.
#include <QString>
#include <QStringList>

namespace kp {

class CKp9App;

void RegisterAppCommands(CKp9App& app);

// File Open: the open dialog with multiple selection; every chosen path is
// opened in the dialog's order. Returns the paths chosen (empty on Cancel).
QStringList OnFileOpen(CKp9App& app);

}  // namespace kp
