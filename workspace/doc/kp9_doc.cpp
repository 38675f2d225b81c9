/*
 * Reads and writes image documents with their measurements, and runs the image processing commands
 * on them. A document file holds the image first and then the marks, annotations and results as
 * sections, whose readers and writers sit in one table shared by all documents. Each processing
 * command passes through RunStep, which changes the image history and then updates the views.
 * InstallDocumentClasses connects all this to the document template, whose file reader also
 * reports failures to the user.
 */
#include "workspace/doc/kp9_doc.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <array>

#include "image/image_files.h"
#include "image/image_history.h"
#include "image/planar_image.h"
#include "platform/system/archive.h"
#include "platform/ui/message_box.h"
#include "resources/analysis/ids.h"
#include "pellcam/pellcam.h"
#include "workspace/doc/workspace_host.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/model/settings.h"

namespace kp {

namespace res = kp::analysis::res;

namespace {

// The writer walks this table by index while ReadFile names the sections one by one, so the
// SectionId values must keep the order marks, annotations, results, or files would be read back in
// the wrong order.
std::array<CKp9Doc::Section, CKp9Doc::kSectionCount> MeasurementSections() {
  std::array<CKp9Doc::Section, CKp9Doc::kSectionCount> sections;
  // An unknown mark type ends the mark section where the later sections can
  // no longer be found: the read stops there.
  sections[CKp9Doc::kMarks] = {[](CKp9Doc& doc, CArchive& ar) { doc.Marks().Serialize(ar); },
                               [](CKp9Doc& doc, CArchive& ar) { return doc.Marks().Serialize(ar); }};
  // An unknown object type ends the annotation section the same way.
  sections[CKp9Doc::kAnnotations] = {[](CKp9Doc& doc, CArchive& ar) { doc.Annotations().Serialize(ar); },
                                     [](CKp9Doc& doc, CArchive& ar) { return doc.Annotations().Serialize(ar); }};
  sections[CKp9Doc::kResults] = {[](CKp9Doc& doc, CArchive& ar) { doc.Records().Serialize(ar); },
                                 [](CKp9Doc& doc, CArchive& ar) {
                                   // This reader reports success whatever happens inside; a
                                   // failure reaches ReadSection only as a CArchiveException.
                                   doc.Records().Serialize(ar);
                                   return true;
                                 }};
  return sections;
}

// Built on first use and then kept for the whole run, so a change made through SetSection applies
// to every document, including those already open.
std::array<CKp9Doc::Section, CKp9Doc::kSectionCount>& Sections() {
  static std::array<CKp9Doc::Section, CKp9Doc::kSectionCount> sections = MeasurementSections();
  return sections;
}

// A section's reader; a missing reader reads nothing and succeeds.
bool ReadSection(CKp9Doc& doc, CKp9Doc::SectionId id, CArchive& ar) {
  const CKp9Doc::Section& s = Sections()[id];
  if (!s.read) return true;
  try {
    return s.read(doc, ar);
  } catch (const CArchiveException&) {
    // A thrown archive error becomes an ordinary false, so damaged measurements do not stop the
    // image from opening.
    return false;
  }
}

// Shows the wait cursor for the lifetime of the object, so it is also restored when a step throws.
// Qt keeps override cursors on a stack, and m_set makes sure that only a cursor pushed here is
// popped.
class WaitCursor {
 public:
  WaitCursor() {
    // Without a QApplication, as in a run with no user interface, there is no cursor to set.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      m_set = true;
    }
  }
  ~WaitCursor() {
    if (m_set) QGuiApplication::restoreOverrideCursor();
  }

 private:
  bool m_set = false;
};

}  // namespace

CKp9Doc::CKp9Doc(CWorkspaceHost* app) : m_app(app) { RegisterProcessingCommands(); }

CKp9Doc::~CKp9Doc() = default;

void CKp9Doc::SetSection(SectionId id, Section section) { Sections()[id] = std::move(section); }

void CKp9Doc::MarkModified() {
  // The check keeps repeated changes from adding a second star. SetTitle also carries the new text
  // to the window frames.
  if (!GetTitle().endsWith(QStringLiteral(" *"))) SetTitle(GetTitle() + QStringLiteral(" *"));
  SetModifiedFlag(true);
}

bool CKp9Doc::WriteFile(const QString& path) const {
  CImageHistory* history = GetImageHistory();
  // The live document has no history and is turned away before the target path is opened.
  if (!history || !history->GetCurrent()) return false;
  CArchive ar(path.toStdString(), CArchive::store);
  if (!ar.IsOpen()) return false;
  try {
    if (!history->GetCurrent()->Serialize(ar)) {
      ar.Abort();
      return false;
    }
    // One Serialize serves both reading and writing, so the section writers take a non-const
    // document even though saving is const.
    CKp9Doc& self = const_cast<CKp9Doc&>(*this);
    for (const Section& s : Sections()) {
      if (s.write) s.write(self, ar);
    }
  } catch (const CArchiveException&) {
    ar.Abort();
    return false;
  }
  // The result of closing decides success, so callers must not treat the file as written before
  // this returns true.
  return ar.Close();
}

bool CKp9Doc::ReadFile(const QString& path, int slotCount) {
  CArchive ar(path.toStdString(), CArchive::load);
  if (!ar.IsOpen()) return false;
  std::unique_ptr<CImageHistory> history = LoadDocumentImage(slotCount, ar);
  if (!history) return false;
  // Installed only after the image has loaded; a failed load leaves the document's previous
  // history in place.
  SetImageHistory(std::move(history));
  // The || stops at the first section that fails, because the start of the next one is then
  // unknown. The function still returns true: the image is usable, and the flag lets the caller
  // warn.
  m_measurementsIncomplete =
      !ReadSection(*this, kMarks, ar) || !ReadSection(*this, kAnnotations, ar) || !ReadSection(*this, kResults, ar);
  return true;
}

void CKp9Doc::RunStep(const std::function<void(CImageHistory&)>& step) {
  CImageHistory* history = GetImageHistory();
  if (!history) return;
  {
    // The inner block ends the wait cursor before the views are updated.
    WaitCursor wait;
    step(*history);
  }
  // No view equals a null sender, so every view is updated, with the default kContent.
  UpdateAllViews(nullptr);
}

void CKp9Doc::RegisterProcessingCommands() {
  static const CKp9Settings defaults;
  // Settings are fetched each time a command runs, not when it is registered, so a changed
  // increment applies to the next command. The static defaults stand in when there is no host.
  auto settings = [this]() -> const CKp9Settings& { return m_app ? m_app->Settings() : defaults; };
  auto add = [this](int id, std::function<void(CImageHistory&)> step) {
    OnCommand(id, [this, step = std::move(step)] { RunStep(step); });
    // The commands are disabled while the document has no history, as in the live window; RunStep
    // checks again in case one is invoked anyway.
    OnUpdateCommandUI(id, [this](kp::ui::CCmdUI& ui) { ui.Enable(GetImageHistory() != nullptr); });
  };
  add(res::ID_ADJUST_MORE_INTENSITY,
      [settings](CImageHistory& h) { h.AdjustHsi(settings().increments.intensity, 0, 0); });
  add(res::ID_ADJUST_MORE_SATURATION,
      [settings](CImageHistory& h) { h.AdjustHsi(0, settings().increments.saturation, 0); });
  add(res::ID_ADJUST_MORE_HUE, [settings](CImageHistory& h) { h.AdjustHsi(0, 0, settings().increments.hue); });
  // The "less" commands negate the same increment: with an intensity increment of 5, more passes 5
  // and less passes -5.
  add(res::ID_ADJUST_LESS_INTENSITY,
      [settings](CImageHistory& h) { h.AdjustHsi(-settings().increments.intensity, 0, 0); });
  add(res::ID_ADJUST_LESS_SATURATION,
      [settings](CImageHistory& h) { h.AdjustHsi(0, -settings().increments.saturation, 0); });
  add(res::ID_ADJUST_LESS_HUE, [settings](CImageHistory& h) { h.AdjustHsi(0, 0, -settings().increments.hue); });
  add(res::ID_ENHANCE_FLATFIELD, [settings](CImageHistory& h) { h.FlatField(settings().still_ffc.radius); });
  add(res::ID_ENHANCE_DENOISE, [](CImageHistory& h) { h.Denoise(1, 1, 1); });
  add(res::ID_ENHANCE_BAD_PIXELS, [](CImageHistory& h) { h.RemoveBadPixels(1, 26); });
  add(res::ID_ENHANCE_UNSHARP, [settings](CImageHistory& h) {
    const UnsharpSettings& u = settings().unsharp;
    h.Unsharp(u.latitude, u.high, u.combine, u.radius);
  });
  add(res::ID_ENHANCE_MAX_CONTRAST, [](CImageHistory& h) { h.MaxContrast(); });
  add(res::ID_ENHANCE_SKETCH, [](CImageHistory& h) { h.Sketch(3, 0.5); });
  add(res::ID_ENHANCE_EDGE, [](CImageHistory& h) { h.EdgeEnhance(); });
  add(res::ID_ENHANCE_EQUALIZE, [](CImageHistory& h) { h.Equalize(); });
  add(res::ID_ENHANCE_AMPLITUDE, [](CImageHistory& h) { h.RevealTexture(); });
  add(res::ID_ENHANCE_DARKFIELD, [](CImageHistory& h) { h.Darkfield(1); });
  add(res::ID_ENHANCE_MONOCHROME, [](CImageHistory& h) { h.Monochrome(2); });
  add(res::ID_ENHANCE_NEGATIVE, [](CImageHistory& h) { h.Negative(); });
  // This table comes from the host, so without one the command is not registered at all.
  if (m_app) {
    add(res::ID_ADJUST_LUT, [app = m_app](CImageHistory& h) { h.ApplyCameraLut(app->LiveLut()); });
  }
}

bool ReadDocumentByExtension(CKp9Doc& doc, const QString& path, int slotCount) {
  const QFileInfo info(path);
  const QString full = info.absoluteFilePath();
  // The suffix is compared in lower case, so "KPF" also takes the document path; other suffixes go
  // to OpenImageFile.
  if (info.suffix().toLower() == QStringLiteral("kpf")) {
    if (!doc.ReadFile(full, slotCount)) return false;
  } else {
    std::string title, documentPath;
    std::unique_ptr<CImageHistory> history = OpenImageFile(title, slotCount, full.toStdString(), documentPath);
    if (!history) return false;
    // The size has to be taken before the history is moved into the document, which leaves this
    // pointer null.
    const QSize opened(history->GetCurrent()->GetWidth(), history->GetCurrent()->GetHeight());
    doc.SetImageHistory(std::move(history));
    // Files with the "meg" suffix are not checked, so no reduction is recorded for them and saving
    // over one raises no question.
    if (info.suffix().toLower() != QStringLiteral("meg")) doc.SetSourceReduction(FindSourceReduction(full, opened));
  }
  // Path and title are set only after a successful read.
  doc.SetPathName(full);
  doc.SetTitle(full);
  return true;
}

void InstallDocumentClasses(CWorkspaceHost& app) {
  CMultiDocTemplate* t = app.DocTemplate();
  if (!t) return;
  // The factories hold the host by reference, so it must outlive their use by the template.
  t->SetFactories([&app] { return std::make_unique<CKp9Doc>(&app); },
                  [&app](CDocument* doc, QWidget* parent) -> CView* { return new CKp9View(&app, doc, parent); },
                  [&app](CDocument& doc, const QString& path) {
                    auto* kdoc = dynamic_cast<CKp9Doc*>(&doc);
                    if (!kdoc) return false;
                    if (!ReadDocumentByExtension(*kdoc, path, LoadStepCount())) {
                      // The file is named with the reason it did not open.
                      const bool document = QFileInfo(path).suffix().toLower() == QStringLiteral("kpf");
                      kp::ui::MessageBox(
                          (app.FrameHost() ? app.FrameHost()->HostWindow() : nullptr),
                          document ? QStringLiteral("Failed to open document.\n") + path : OpenFailureMessage(path),
                          QString(), kp::ui::MB_OK | kp::ui::MB_ICONERROR);
                      return false;
                    }
                    if (kdoc->MeasurementsIncomplete()) {
                      // The image and the marks before the damage are shown.
                      kp::ui::MessageBox(
                          (app.FrameHost() ? app.FrameHost()->HostWindow() : nullptr),
                          QStringLiteral("Some measurements of this document could not be read.\n") + path, QString(),
                          kp::ui::MB_OK | kp::ui::MB_ICONWARNING);
                    }
                    if (const CImageHistory* h = kdoc->GetImageHistory()) {
                      // Done inside the reader because the template creates the frame only after
                      // the reader has returned.
                      app.SetNewWindowSize(QSize(h->GetCurrent()->GetWidth(), h->GetCurrent()->GetHeight()));
                    }
                    return true;
                  });
}

}  // namespace kp
