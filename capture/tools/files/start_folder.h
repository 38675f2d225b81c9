#pragma once
// Where the console's file questions open: always a folder the user can write. The program's own
// folder (read-only once installed) and the process's working folder are never offered by default.
// User-interface thread only.
#include <QStandardPaths>
#include <QString>

namespace kp::capture {

// The folder of `last` when `last` is an absolute path in an existing folder the user can write;
// else the user's `kind` folder (pictures, documents, videos) when it exists and can be written;
// else the home folder.
QString StartFolder(const QString& last, QStandardPaths::StandardLocation kind);

// The path a file question starts from for a remembered path or name: in StartFolder's folder,
// with the remembered file name; a pattern ("*.bmp") or no name leaves the name box empty (the
// folder alone, ending in '/').
QString StartPath(const QString& last, QStandardPaths::StandardLocation kind);

}  // namespace kp::capture
