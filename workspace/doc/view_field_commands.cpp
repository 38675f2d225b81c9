// The view's Field Group commands: browsing the group in the window and the
// multi-focus composition into the window's image. Both change the image as
// one undoable step, so the user's picture is always one Undo away.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <memory>

#include "image/compose/multi_focus.h"
#include "image/dialogs/dlg_combine.h"
#include "image/dialogs/dlg_efi_visual.h"
#include "image/field_list.h"
#include "image/image_history.h"
#include "resources/analysis/ids.h"
#include "platform/ui/message_box.h"
#include "workspace/controls/file_dialog.h"
#include "workspace/controls/localisation.h"
#include "workspace/model/settings.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/doc/workspace_host.h"

namespace kp {

namespace res = kp::analysis::res;

namespace {

// Browses the field list in the window, corrects its fields by the window's picture, and builds
// multi-focus and colour composites. Browsing and multi-focus write into a new history step
// between BeginStep and EndStep, leaving the user's picture in the step before. Both first compare
// width, height and channels through SameFormat, so that a field is copied only into a buffer of
// its own shape. Colour composition leaves the source picture alone and opens its result as a new
// document.
bool SameFormat(const CPlanarImage& image, int w, int h, int c) {
  return image.GetWidth() == w && image.GetHeight() == h && image.GetChannels() == c;
}

}  // namespace

void CKp9View::RegisterFieldGroupCommands() {
  // Null for a live window or a view without a document. The pointer belongs to the history, so it
  // is fetched again for every command and not kept across steps.
  auto current = [this]() -> CPlanarImage* {
    CImageHistory* h = IsStill() && GetDocument() ? GetDocument()->GetImageHistory() : nullptr;
    return h ? h->GetCurrent() : nullptr;
  };
  auto fields = [this]() -> CFieldList* { return m_app ? m_app->FieldList() : nullptr; };

  auto browseEnabled = [current, fields](kp::ui::CCmdUI& ui) {
    const CPlanarImage* image = current();
    const CFieldList* list = fields();
    int w = 0, h = 0, c = 0;
    // Browsing needs one common format for the whole list and the same format in the window, since
    // the fields are copied into the window's picture.
    ui.Enable(image && list && list->Store().GetCommonSize(w, h, c) && SameFormat(*image, w, h, c));
  };
  OnCommand(res::ID_FIELD_PREVIOUS, [this] { ShowFieldEntry(-1); });
  OnUpdateCommandUI(res::ID_FIELD_PREVIOUS, browseEnabled);
  OnCommand(res::ID_FIELD_NEXT, [this] { ShowFieldEntry(1); });
  OnUpdateCommandUI(res::ID_FIELD_NEXT, browseEnabled);

  // The window's picture into the Field Group: whole, split into its colour
  // planes, or as the reference every field is corrected by. The list tells
  // of a full or exhausted store itself.
  OnCommand(res::ID_FIELD_APPEND, [current, fields] {
    const CPlanarImage* image = current();
    CFieldList* list = fields();
    if (image && list) list->AddImage(*image);
  });
  OnUpdateCommandUI(res::ID_FIELD_APPEND, [current, fields](kp::ui::CCmdUI& ui) { ui.Enable(current() && fields()); });
  OnCommand(res::ID_FIELD_SPLIT, [current, fields] {
    const CPlanarImage* image = current();
    CFieldList* list = fields();
    // Repeats the update rule's test, because the loop below asks for planes 0, 1 and 2.
    if (!image || !list || image->GetChannels() != 3) return;
    for (int plane = 0; plane < 3; ++plane) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      std::unique_ptr<CPlanarImage> channel = image->ExtractChannel(plane);
      // The wait cursor covers only the extraction, so a message from AddImage appears under the
      // normal cursor.
      QGuiApplication::restoreOverrideCursor();
      // A negative result means the plane was not stored. The loop stops there, and planes already
      // added stay in the list.
      if (!channel || list->AddImage(*channel) < 0) break;
    }
  });
  OnUpdateCommandUI(res::ID_FIELD_SPLIT, [current, fields](kp::ui::CCmdUI& ui) {
    const CPlanarImage* image = current();
    ui.Enable(image && fields() && image->GetChannels() == 3);
  });
  // Each field corrected by the window's picture and stored back in its place.
  auto correctAll = [current, fields](int (CPlanarImage::*correct)(const CPlanarImage&)) {
    const CPlanarImage* image = current();
    CFieldList* list = fields();
    if (!image || !list) return;
    for (int i = 0; i < list->Store().GetCount(); ++i) {
      std::unique_ptr<CPlanarImage> field = list->GetImage(i);
      // The loop works on an image it owns and writes it back only if the correction succeeded; a
      // field that cannot be read or corrected keeps its stored pixels.
      if (field && ((*field).*correct)(*image)) list->ReplaceImage(i, *field, -1);
    }
  };
  OnCommand(res::ID_FIELD_SUBTRACT, [correctAll] { correctAll(&CPlanarImage::Subtract); });
  OnUpdateCommandUI(res::ID_FIELD_SUBTRACT, [current, fields](kp::ui::CCmdUI& ui) {
    const CPlanarImage* image = current();
    const CFieldList* list = fields();
    ui.Enable(image && list && list->Store().AllMatch(*image));
  });
  OnCommand(res::ID_FIELD_DIVIDE, [correctAll] { correctAll(&CPlanarImage::Divide); });
  OnUpdateCommandUI(res::ID_FIELD_DIVIDE, [current, fields](kp::ui::CCmdUI& ui) {
    const CPlanarImage* image = current();
    const CFieldList* list = fields();
    ui.Enable(image && list && list->Store().AllMatchSize(*image));
  });

  OnCommand(res::ID_FIELD_COLOR_COMPOSITION, [this] { RunColorComposition(); });
  OnUpdateCommandUI(res::ID_FIELD_COLOR_COMPOSITION,
                    [current](kp::ui::CCmdUI& ui) { ui.Enable(current() != nullptr); });

  OnCommand(res::ID_FIELD_MULTI_FOCUS, [this] { RunMultiFocus(); });
  OnUpdateCommandUI(res::ID_FIELD_MULTI_FOCUS, [current, fields](kp::ui::CCmdUI& ui) {
    const CPlanarImage* image = current();
    const CFieldList* list = fields();
    int w = 0, h = 0, c = 0;
    // Every field of the image's format: a slice of another size would end the run half way.
    ui.Enable(image && list && list->Store().AllSameSize(2) && list->Store().GetFieldSize(0, w, h, c) &&
              SameFormat(*image, w, h, c));
  });
}

void CKp9View::ShowFieldEntry(int step) {
  CKp9Doc* doc = GetKp9Doc();
  CFieldList* list = m_app ? m_app->FieldList() : nullptr;
  CImageHistory* history = doc && IsStill() ? doc->GetImageHistory() : nullptr;
  if (!doc || !list || !history) return;
  const int n = list->Store().GetCount();
  if (n == 0) return;
  // The list may have become shorter since the last visit, so the remembered position is first
  // brought into range. With 5 fields left, a position of 8 becomes 4.
  int position = std::clamp(doc->FieldPosition(), 0, n - 1);
  // Stepping wraps at both ends: with 5 fields, next from 4 goes to 0 and previous from 0 goes to
  // 4.
  position = step < 0 ? (position == 0 ? n - 1 : position - 1) : (position == n - 1 ? 0 : position + 1);
  int w = 0, h = 0, c = 0;
  // Checked before BeginStep, so a field of another format leaves no step behind.
  if (!list->Store().GetFieldSize(position, w, h, c) || !SameFormat(*history->GetCurrent(), w, h, c)) return;
  // The field's pixels go into a new step, never over the user's image.
  if (!history->BeginStep()) return;
  const int copied = list->CopyFieldPixels(position, *history->GetTarget(), 1);
  // Ends the step whether or not the copy worked, so that BeginStep is always paired.
  history->EndStep();
  if (!copied) return;
  doc->SetFieldPosition(position);
  doc->UpdateAllViews(nullptr);
  // Positions count from zero and titles from one, so position 0 reads "Field-1".
  doc->SetTitle(QStringLiteral("Field-%1").arg(position + 1));
}

void CKp9View::RunMultiFocus() {
  CKp9Doc* doc = GetKp9Doc();
  CFieldList* list = m_app ? m_app->FieldList() : nullptr;
  CImageHistory* history = doc && IsStill() ? doc->GetImageHistory() : nullptr;
  if (!doc || !list || !history) return;
  int w = 0, h = 0, c = 0;
  // Fusion needs at least two fields, and field 0 has to match the window because it becomes the
  // starting composite.
  if (list->Store().GetCount() < 2 || !list->Store().GetFieldSize(0, w, h, c) ||
      !SameFormat(*history->GetCurrent(), w, h, c)) {
    return;
  }
  // Field 0, and then the growing composite, live in one new step.
  const QString title = doc->GetTitle();
  if (!history->BeginStep()) return;
  // The last argument sets the direction: 1 fills the new step from field 0, whereas the
  // correction loop passes -1 to store into the list.
  const int loaded = list->ReplaceImage(0, *history->GetTarget(), 1);
  history->EndStep();
  if (!loaded) {
    // Removes the step just made, so a failed load leaves the user's picture current.
    history->Undo();
    return;
  }
  doc->UpdateAllViews(nullptr);
  doc->SetTitle(QStringLiteral("Field-1"));

  // The dialog and the progress hook both use this job by reference. It is declared before the
  // dialog and so is destroyed after it.
  MultiFocusJob job;
  CDlgEfiVisual::ViewHooks hooks;
  hooks.progress = [this, doc, list, &job](int slice, int) {
    CImageHistory* h = doc->GetImageHistory();
    // The views are refreshed only when a finished result was actually taken into the current
    // image.
    if (h && TakeMultiFocusResult(job, *h->GetCurrent())) doc->UpdateAllViews(nullptr);
    list->SelectItem(slice);
    doc->SetTitle(QStringLiteral("Field-%1-Fused").arg(slice + 1));
  };
  hooks.done = [doc] {
    doc->SetTitle(QStringLiteral("MFC *"));
    doc->SetModifiedFlag(true);
  };
  // The title is captured by value, as it was before the first field replaced it. A stop after
  // slice 0 leaves the partly fused picture in place, still one Undo away from the original.
  hooks.stopped = [doc, title](int slice, bool) {
    // Nothing was merged: the user's image and title come back.
    if (slice == 0 && doc->GetImageHistory()) {
      doc->GetImageHistory()->Undo();
      doc->UpdateAllViews(nullptr);
      doc->SetTitle(title);
    }
  };
  CDlgEfiVisual dialog(
      job, *list,
      [](unsigned id) {
        QString text;
        LangLoadString(id, text);
        return text;
      },
      std::move(hooks), this);
  // Runs until the dialog closes, which keeps the locals captured by the hooks alive throughout.
  dialog.exec();
}

void CKp9View::RunColorComposition() {
  CKp9Doc* doc = GetKp9Doc();
  CImageHistory* history = doc && IsStill() ? doc->GetImageHistory() : nullptr;
  if (!doc || !history) return;
  const CPlanarImage& image = *history->GetCurrent();
  const int w = image.GetWidth(), h = image.GetHeight();
  double xInterval = 1.0, yInterval = 1.0, magnification = 100.0;
  // Read from the source picture so that the composite can carry the same calibration.
  image.GetCalibration(xInterval, yInterval, magnification);
  const QString title = doc->GetTitle();
  doc->SetTitle(QStringLiteral("Color Composition Preview"));

  // Shared by the dialog and the paint callback by reference, so it must outlive both uses; the
  // callback is cleared below before this goes out of scope.
  CCombinePreview preview(w, h);
  SetPreviewPainter([&preview](QPainter& p, QSize client) {
    if (preview.width <= 0 || preview.height <= 0) return;
    // QImage wraps the buffer without copying it, so it is used only within this call. The
    // explicit stride of width * 3 is needed because the rows are packed, while QImage would
    // otherwise assume rows aligned to four bytes.
    const QImage pixels(preview.display.data(), preview.width, preview.height, preview.width * 3,
                        QImage::Format_BGR888);
    QSize target(preview.width, preview.height);
    target.scale(client, Qt::KeepAspectRatio);
    // Centres the scaled picture: a 400 x 300 preview in a 1000 x 600 client grows to 800 x 600
    // and starts at (100, 0).
    const QPoint at((client.width() - target.width()) / 2, (client.height() - target.height()) / 2);
    p.drawImage(QRect(at, target), pixels);
  });
  bool accepted = false;
  {
    CDlgCombine dialog(
        &preview, m_app ? m_app->FieldList() : nullptr, [this] { InvalidatePreview(); }, this);
    dialog.SetPathAsker([this](bool save) {
      CFileDialogEx files(!save, QStringLiteral("CCL"), QString(),
                          save ? OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT : OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                          QStringLiteral("Lookup Table (*.CCL)|*.CCL||"), this);
      // An empty path tells the dialog that the file choice was cancelled.
      return files.DoModal() == kp::ui::IDOK ? files.GetPathName() : QString();
    });
    accepted = dialog.exec() == QDialog::Accepted;
  }
  // Must run on both outcomes, since a later repaint would otherwise reach a preview that no
  // longer exists.
  SetPreviewPainter({});
  doc->SetTitle(title);
  if (accepted && m_app) {
    auto composite = std::make_unique<CPlanarImage>();
    // The composite takes the source's width and height with three channels, and the composed
    // buffer is read before the preview is destroyed.
    composite->Create(w, h, 3, preview.composed.data(), xInterval, yInterval, magnification);
    m_app->OpenImageAsDocument(std::make_unique<CImageHistory>(LoadStepCount(), std::move(composite)),
                               QStringLiteral("Color Composite"));
  }
}

}  // namespace kp
