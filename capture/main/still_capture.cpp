// Capture Image and the commands around the last still: Save Image As, Open Image and the viewer's
// position.
#include <QApplication>
#include <QCursor>
#include <QImage>

#include <algorithm>
#include <climits>
#include <cstring>

#include "capture/main/main_dialog.h"
#include "capture/main/preview.h"
#include "capture/main/progress_dialogs.h"
#include "capture/main/snapshot_viewer.h"
#include "capture/model/camera_rules.h"
#include "capture/model/current_settings.h"
#include "capture/model/exposure_control.h"
#include "capture/model/image_saver.h"
#include "capture/model/long_exposure.h"
#include "capture/model/mode_table.h"
#include "capture/model/still_processing.h"
#include "capture/model/still_rules.h"
#include "capture/tools/bitmap_overlay_dlg.h"
#include "capture/tools/engines/flat_field.h"
#include "capture/tools/files/auto_save_dlg.h"
#include "capture/tools/files/saver_ui.h"
#include "resources/capture/ids.h"

namespace kp::capture {

namespace {

// The bottom-row-first 24-bit image as a display picture, top row first.
QImage DisplayImage(const std::vector<uint8_t>& rgb24, int32_t w, int32_t h) {
  int32_t bpl = 0;
  std::vector<uint8_t> rows = DisplayRows(rgb24.data(), w, h, &bpl);
  // This QImage only points into rows, which is destroyed on return, so the deep copy below is the
  // one picture that may leave the function.
  QImage view(rows.data(), w, h, bpl, QImage::Format_BGR888);
  return view.copy();  // owns its pixels
}

}  // namespace

// Made on first use and kept by the dialog, so later calls return the same object. ImageSaver
// passes it to the saver it makes, and OnSaveImageAs sets the question's parent window on it.
ISaverUi* CMyDialog::SaverUi() {
  if (!m_saverUi) m_saverUi = std::make_unique<CSaverUi>(this);
  return m_saverUi.get();
}

// The saver's pointer lives in the shared settings record, not in the dialog. A saver already
// stored there is returned as it is; the interface object is passed only to one made here.
CImageSaver* CMyDialog::ImageSaver() {
  CurrentSettingsRecord& s = CurrentSettings();
  if (!s.imageSaver) s.imageSaver = new CImageSaver(SaverUi());
  return s.imageSaver;
}

CViewSnapshotDlg* CMyDialog::SnapshotViewer() const { return CurrentSettings().snapshotViewer; }

// ---- the controller's still capture: the windows it needs ----

bool CMyDialog::CommitExposure(bool alternate) {
  return alternate ? CommitAlternateExposureFields() : CommitExposureFields();
}

void CMyDialog::HoldFlatField(bool hold) {
  if (CFlatField* ff = FlatFieldEngine()) ff->Pause(hold ? 1 : 0);
}

KORCAM_WINDOW CMyDialog::PreviewWindow() { return static_cast<KORCAM_WINDOW>(Preview()); }

// Qt keeps override cursors on a stack, so each call with true needs exactly one later call with
// false. A missing one leaves the wait cursor showing over the whole application.
void CMyDialog::SetBusy(bool busy) {
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

// Runs take under an optional progress window and returns true if the context was marked
// cancelled. The Progress given to take points at a local context, so take must not keep it after
// returning. The context is declared before the window, which also holds its address, so the
// window is destroyed first.
bool CMyDialog::RunWithProgress(bool show, bool abortEnabled, const std::function<void(const Progress&)>& take) {
  CaptureProgressContext context;
  context.camera = CurrentSettings().camera;
  context.abortEnabled = abortEnabled ? 1 : 0;
  std::unique_ptr<CKoProgress> progress;
  if (show) progress = std::make_unique<CKoProgress>(&context, this);
  RunWhileShowing(progress.get(), [&] { take(Progress{&OnCaptureProgress, &context}); });
  return context.cancelled.load() != 0;
}

// The signal is declared before the dialog that holds its address and so outlives it. Both are
// locals: take may use the two pointers only until it returns.
void CMyDialog::RunLongExposure(const std::function<void(ILongExposureUi*, CancelSignal*)>& take) {
  CancelSignal cancel;
  CWaitDialog wait(QStringLiteral("Long Exposure Capture"), QStringLiteral("Preparing for capture..."), &cancel, this);
  RunWhileShowing(&wait, [&] { take(&wait, &cancel); });
}

void CMyDialog::BlendCaptureOverlay(LastStill& still) {
  CBitmapOverlayDlg* overlay = BitmapOverlayDialog();
  if (!overlay || !overlay->IsCaptureChecked()) return;
  const int32_t w = still.outWidth, h = still.outHeight;
  // Counts colour components, not pixels or bytes: a 640 x 480 still gives 921600 for both blends,
  // although the 16-bit buffer takes twice as many bytes. The sides are converted first so that
  // the product is computed unsigned.
  const uint32_t samples = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 3;
  if (still.is16Bit)
    overlay->Engine().BlendFrame16(reinterpret_cast<uint16_t*>(still.rgb48.data()), samples, w, h, KORCAM_PIXEL_RGB48);
  // The 24-bit image is blended for 16-bit stills too, because it is the one ShowStill displays.
  overlay->Engine().BlendFrame(still.rgb24.data(), samples, w, h, KORCAM_PIXEL_RGB24);
}

// Shows the last still, reusing the viewer in the settings record or making one there. Zoom is
// applied again after each new image. Placing comes after both because it works from the viewer's
// current size.
void CMyDialog::ShowStill() {
  CurrentSettingsRecord& s = CurrentSettings();
  CViewSnapshotDlg* viewer = s.snapshotViewer;
  if (!viewer) {
    viewer = new CViewSnapshotDlg(s.viewerX, s.viewerY, s.viewerZoom, QString::fromStdString(s.cameraTitle), this);
    viewer->EventSnapshotDlgClosed.Hook(this, &CMyDialog::OnSnapshotDlgClosed);
    viewer->SetSaveHandler([this](QWidget* parent) { OnSaveImageAs(parent); });
    s.snapshotViewer = viewer;
  }
  viewer->SetImage(DisplayImage(s.still.rgb24, s.still.outWidth, s.still.outHeight));
  viewer->ApplyZoom(viewer->GetZoom());
  PlaceViewerFirstTime(viewer);
  viewer->show();
}

void CMyDialog::PlaceViewerFirstTime(CViewSnapshotDlg* viewer) {
  const CurrentSettingsRecord& s = CurrentSettings();
  // The mark sits on the viewer itself, so a viewer made later is placed afresh. It is set before
  // the kept position is examined, so each viewer gets only one attempt.
  if (viewer->property("kp_placed").toBool()) return;
  viewer->setProperty("kp_placed", true);
  // No place kept yet (the built-in settings put it at the desktop's corner, where the main dialog
  // and the preview are): where it covers neither, or at least not the main dialog.
  if (s.viewerX != 0 || s.viewerY != 0) return;
  // The main dialog's frame thickness is added to the viewer's size, so the place found has room
  // for borders and title bar. With a frame of 416 x 339 around a 400 x 300 dialog, 16 and 39 are
  // added.
  const QPoint at = FreePlaceFor(viewer->size() + (frameGeometry().size() - size()), viewer);
  // An x of INT_MIN means there is no place to use, and the viewer stays where it is.
  if (at.x() != INT_MIN) viewer->MoveTo(at.x(), at.y());
}

void CMyDialog::OnSaveImageAs(QWidget* parent) {
  // The window whose menu was used owns the file question.
  auto* ui = static_cast<CSaverUi*>(SaverUi());
  ui->SetParent(parent);
  // The parent is set only around this call and cleared afterwards, so no pointer to a window that
  // may close stays behind. An empty result leaves the viewer's title as it was.
  const std::string saved = m_controller.SaveImageAs();
  ui->SetParent(nullptr);
  if (CViewSnapshotDlg* v = SnapshotViewer(); v && !saved.empty()) v->SetTitleFile(QString::fromStdString(saved));
}

void CMyDialog::OnOpenImage() { m_controller.OpenImage(); }

// ---- the controller's Open Image: the viewer ----

bool CMyDialog::CreateSnapshotViewer(int32_t clientWidth, int32_t clientHeight) {
  CurrentSettingsRecord& s = CurrentSettings();
  auto* viewer = new CViewSnapshotDlg(s.viewerX, s.viewerY, s.viewerZoom, QString::fromStdString(s.cameraTitle), this);
  viewer->SetSaveHandler([this](QWidget* parent) { OnSaveImageAs(parent); });
  // The requested size is for the area below the menu bar, so the bar's height is added: 640 x 480
  // with a 22-pixel bar makes a window of 640 x 502.
  viewer->resize(clientWidth, clientHeight + viewer->MenuBar()->sizeHint().height());
  s.snapshotViewer = viewer;
  return true;
}

bool CMyDialog::OpenImageInViewer() {
  CViewSnapshotDlg* viewer = SnapshotViewer();
  return viewer && viewer->OpenImage();
}

void CMyDialog::ShowSnapshotViewer() {
  if (CViewSnapshotDlg* viewer = SnapshotViewer()) {
    PlaceViewerFirstTime(viewer);
    viewer->show();
  }
}

void CMyDialog::OnAutoSaving() {
  if (!m_autoSaveDlg) {
    const CurrentSettingsRecord& s = CurrentSettings();
    // The 16-bit setting is handed over only when the dialog is made; while it exists, later calls
    // just refresh its controls.
    m_autoSaveDlg = new CAutoSaveDlg(this, ImageSaver(), s.sixteenBitOutput != 0, false);
    m_autoSaveDlg->EventAutoSaveCheckChanged.Hook(this, &CMyDialog::OnAutoSaveCheckChanged);
    m_autoSaveDlg->setImageFileName = [](const std::string& name) { CurrentSettings().stillPath = name; };
  } else {
    m_autoSaveDlg->UpdateControls();
  }
  ShowToolWindow(m_autoSaveDlg);
}

void CMyDialog::OnRestoreViewerPosition() {
  if (CViewSnapshotDlg* v = SnapshotViewer()) v->MoveTo(0, 0);
}

}  // namespace kp::capture
