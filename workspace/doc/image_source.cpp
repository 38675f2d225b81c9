/*
 * Compares what a picture file stores with what was opened from it, and turns the difference into
 * texts and a question before saving. The finding made at opening is kept in the document; the
 * question reads it, and a finished write to the same file clears it. So the question has to come
 * before the write and the clearing after it.
 */
#include "workspace/doc/image_source.h"

#include <QFileInfo>

#include "image/image_files.h"
#include "platform/ui/message_box.h"
#include "workspace/doc/kp9_doc.h"

namespace kp {

namespace {

QString SizeText(QSize size) { return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()); }

// Canonical paths resolve links and relative parts but are empty for a file that does not exist;
// in that case the absolute paths are compared as text.
bool SameFile(const QString& a, const QString& b) {
  const QFileInfo fa(a), fb(b);
  const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
  if (!ca.isEmpty() && !cb.isEmpty()) return ca == cb;
  return fa.absoluteFilePath() == fb.absoluteFilePath();
}

}  // namespace

std::optional<SourceReduction> FindSourceReduction(const QString& path, QSize opened) {
  const PictureFileInfo info = ProbePictureFile(path.toStdString());
  if (info.problem != ImageFileProblem::kNone) return std::nullopt;
  const QSize stored(info.width, info.height);
  // Equal size alone is not enough: a 16-bit picture opened at full size still lost sample depth.
  // A 2592 x 1944 file opened as 2592 x 1920 is reported even at 8 bits.
  if (stored == opened && info.bitsPerSample <= 8) return std::nullopt;
  return SourceReduction{QFileInfo(path).absoluteFilePath(), stored, info.bitsPerSample, opened};
}

QString DescribeReduction(const SourceReduction& r) {
  QStringList parts;
  if (r.stored != r.opened) {
    parts << QStringLiteral("cut from %1 to %2 pixels").arg(SizeText(r.stored), SizeText(r.opened));
  }
  if (r.storedBits > 8) parts << QStringLiteral("reduced from %1 to 8 bits per sample").arg(r.storedBits);
  return parts.join(QStringLiteral(" and "));
}

QString ReductionNotice(const SourceReduction& r) {
  return QStringLiteral("%1: opened %2.").arg(QFileInfo(r.path).fileName(), DescribeReduction(r));
}

SaveOverSource AskBeforeSavingOverSource(QWidget* parent, const CKp9Doc& doc, const QString& path) {
  const std::optional<SourceReduction>& r = doc.SourceReductionInfo();
  if (!r || !SameFile(path, r->path)) return SaveOverSource::kWrite;
  const QString text =
      QStringLiteral(
          "%1\nwas opened %2. Saving over it replaces the picture in the file with this smaller one for good.\n\n"
          "Save over the file anyway? Choose No to save under another name.")
          .arg(r->path, DescribeReduction(*r));
  switch (kp::ui::MessageBox(parent, text, QString(), kp::ui::MB_YESNOCANCEL | kp::ui::MB_ICONWARNING)) {
    case kp::ui::IDYES:
      return SaveOverSource::kWrite;
    case kp::ui::IDNO:
      return SaveOverSource::kSaveAs;
    // An answer other than Yes or No counts as Cancel, so nothing is written.
    default:
      return SaveOverSource::kCancel;
  }
}

void ForgetSourceOnceWritten(CKp9Doc& doc, const QString& path) {
  const std::optional<SourceReduction>& r = doc.SourceReductionInfo();
  if (r && SameFile(path, r->path)) doc.SetSourceReduction(std::nullopt);
}

QString OpenFailureMessage(const QString& path) {
  const std::string file = path.toStdString();
  QString reason;
  switch (DiagnoseImageFile(file)) {
    case ImageFileProblem::kUnreadable:
      reason = QStringLiteral("The file is missing or cannot be read.");
      break;
    case ImageFileProblem::kNotAPicture:
      reason = QStringLiteral("It is not a picture in a format this program reads (BMP, JPEG, TIFF, PNG).");
      break;
    case ImageFileProblem::kTooSmall: {
      const PictureFileInfo info = ProbePictureFile(file);
      // The size is left out of the sentence when the probe gives no width.
      const QString size =
          info.width > 0 ? QStringLiteral(" (%1 x %2 pixels)").arg(info.width).arg(info.height) : QString();
      reason = QStringLiteral("The picture is too small%1: both sides need at least 32 pixels.").arg(size);
      break;
    }
    case ImageFileProblem::kDamaged:
    // Here the diagnosis found no problem although the open failed, so the text falls back to
    // damage.
    case ImageFileProblem::kNone:
      reason = QStringLiteral("The file is damaged: its picture cannot be read.");
      break;
  }
  return QStringLiteral("Failed to open image.\n%1\n%2").arg(path, reason);
}

}  // namespace kp
