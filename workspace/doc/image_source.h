#pragma once
// What a picture file held that its image window does not: pictures open cut
// to multiples of 32 pixels each way and with 8 bits per colour sample, so
// writing such a window back over its file would lose the rest for good.
// These helpers find that out when a file opens, say it, ask before Save
// writes over the file, and word why a file did not open at all.
//
// User-interface thread only.
#include <QSize>
#include <QString>

#include <optional>

class QWidget;

namespace kp {

class CKp9Doc;

// The picture file an image came from, when the image holds less of it.
struct SourceReduction {
  QString path;        // absolute
  QSize stored;        // as the file holds it
  int storedBits = 8;  // per colour sample in the file
  QSize opened;        // as the window holds it (8 bits per sample)
};

// For a picture just opened from `path` as an image of `opened` pixels: what
// was left out, or nothing when the image holds the whole picture.
std::optional<SourceReduction> FindSourceReduction(const QString& path, QSize opened);

// "cut from 2592 x 1944 to 2592 x 1920 pixels and reduced from 16 to 8 bits
// per sample" (only the parts that apply).
QString DescribeReduction(const SourceReduction& reduction);

// The status text shown when such a picture opens.
QString ReductionNotice(const SourceReduction& reduction);

enum class SaveOverSource { kWrite, kSaveAs, kCancel };
// Before Save writes `path`: when it is the file the document was cut from,
// asks (Yes writes over it, No saves under another name, Cancel saves
// nothing); otherwise kWrite without asking.
SaveOverSource AskBeforeSavingOverSource(QWidget* parent, const CKp9Doc& doc, const QString& path);

// After the document was written to `path`: when that is the file it was cut
// from, the file now holds what the window holds, and Save asks no more.
void ForgetSourceOnceWritten(CKp9Doc& doc, const QString& path);

// The message naming a file that did not open as an image, with the reason:
// unreadable, not a picture, too small (with its size) or damaged.
QString OpenFailureMessage(const QString& path);

}  // namespace kp
