// The view's message map: files, undo and redo, mirroring and rotation,
// spherical-aberration correction, zoom and scrolling.
#include <QGuiApplication>

#include <algorithm>

#include "image/image_history.h"
#include "image/planar_image.h"
#include "resources/analysis/ids.h"
#include "pellcam/pellcam.h"
#include "workspace/doc/workspace_host.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/doc/child_frame.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/doc/live_view.h"
#include "workspace/doc/region_tool.h"
#include "platform/system/profile.h"
#include "workspace/model/settings.h"
#include "workspace/controls/sliders.h"
#include "workspace/controls/toolbars.h"
#include "workspace/controls/zoom_box.h"

namespace kp {

namespace res = kp::analysis::res;

namespace {

// Binds the window's commands for files, undo, mirroring, rotation, zoom, scrolling and the region
// of interest. Mirroring, half turns and aberration correction work through the document's
// CImageHistory and then refresh all its views, while a quarter turn, which swaps width and
// height, opens a new document. BusyCursor shows the wait cursor for exactly as long as it is in
// scope, so slow work sits in its own block that closes before the views are updated. The region
// commands share their last corners with the camera code through the ROI section of the profile.
class BusyCursor {
 public:
  BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
};

}  // namespace

// The source picture and its history stay unchanged; the turned copy becomes the first image of a
// history of its own. Without a history, as in the live window, nothing happens.
void CKp9View::RotateToNewWindow(bool clockwise) {
  CDocument* doc = GetDocument();
  CImageHistory* history = doc ? doc->GetImageHistory() : nullptr;
  if (!history || !m_app) return;
  std::unique_ptr<CImageHistory> rotatedHistory;
  {
    BusyCursor wait;
    // The copy is rotated into itself: a rotation needs a target that
    // already holds a buffer of the image's size.
    auto rotated = std::make_unique<CPlanarImage>();
    rotated->CopyConstruct(*history->GetCurrent());
    if (clockwise) {
      rotated->RotateRight(*rotated);
    } else {
      rotated->RotateLeft(*rotated);
    }
    rotatedHistory = std::make_unique<CImageHistory>(LoadStepCount(), std::move(rotated));
  }
  // The new window gets its own " *"; the source's would end up inside the title.
  QString title = doc->GetTitle();
  // A modified "Cells *" turned clockwise opens as "CellsR90", not "Cells *R90".
  if (title.endsWith(QStringLiteral(" *"))) title.chop(2);
  m_app->OpenImageAsDocument(std::move(rotatedHistory),
                             title + (clockwise ? QStringLiteral("R90") : QStringLiteral("L90")));
}

void CKp9View::RegisterCommands() {
  auto still = [this](kp::ui::CCmdUI& ui) { ui.Enable(IsStill()); };
  // Looked up on every use, since the handlers outlive this call. The result is null without a
  // document and for a live picture, so each caller tests it.
  auto history = [this] { return GetDocument() ? GetDocument()->GetImageHistory() : nullptr; };

  // Closing the window runs the same save question as its close box.
  OnCommand(res::ID_FILE_CLOSE, [this] {
    if (CChildFrame* frame = GetParentFrame()) frame->close();
  });
  OnUpdateCommandUI(res::ID_FILE_CLOSE, [](kp::ui::CCmdUI& ui) { ui.Enable(true); });
  OnCommand(res::ID_FILE_SAVE, [this] { OnFileSave(); });
  OnCommand(res::ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
  OnUpdateCommandUI(res::ID_FILE_SAVE, [this](kp::ui::CCmdUI& ui) { ui.Enable(PictureReadable()); });
  OnUpdateCommandUI(res::ID_FILE_SAVE_AS, [this](kp::ui::CCmdUI& ui) { ui.Enable(PictureReadable()); });

  OnCommand(res::ID_EDIT_UNDO, [this, history] {
    if (CImageHistory* h = history()) {
      h->Undo();
      GetDocument()->UpdateAllViews(nullptr);
    }
  });
  OnUpdateCommandUI(res::ID_EDIT_UNDO, [history](kp::ui::CCmdUI& ui) { ui.Enable(history() && history()->CanUndo()); });
  OnCommand(res::ID_EDIT_REDO, [this, history] {
    if (CImageHistory* h = history()) {
      h->Redo();
      GetDocument()->UpdateAllViews(nullptr);
    }
  });
  OnUpdateCommandUI(res::ID_EDIT_REDO, [history](kp::ui::CCmdUI& ui) { ui.Enable(history() && history()->CanRedo()); });

  // Registers one history operation that keeps the picture in its own window: the handler runs it
  // through the member pointer, and the update rule enables it only for a still picture.
  auto step = [this, history, still](int id, void (CImageHistory::*op)()) {
    OnCommand(id, [this, history, op] {
      CImageHistory* h = history();
      if (!h) return;
      {
        BusyCursor wait;
        (h->*op)();
      }
      GetDocument()->UpdateAllViews(nullptr);
    });
    OnUpdateCommandUI(id, still);
  };
  step(res::ID_ADJUST_MIRROR_VERT, &CImageHistory::FlipVertical);
  step(res::ID_ADJUST_MIRROR_HORZ, &CImageHistory::FlipHorizontal);
  step(res::ID_ADJUST_MIRROR_DIAG, &CImageHistory::FlipBoth);
  step(res::ID_ADJUST_ROTATE_180, &CImageHistory::Rotate180);

  OnCommand(res::ID_ADJUST_ROTATE_LEFT, [this] { RotateToNewWindow(false); });
  OnUpdateCommandUI(res::ID_ADJUST_ROTATE_LEFT, still);
  OnCommand(res::ID_ADJUST_ROTATE_RIGHT, [this] { RotateToNewWindow(true); });
  OnUpdateCommandUI(res::ID_ADJUST_ROTATE_RIGHT, still);

  OnCommand(res::ID_ENHANCE_ABERRATION, [this, history] {
    CImageHistory* h = history();
    if (!h) return;
    int strength = m_app ? m_app->Settings().sac.parameter : SacSettings{}.parameter;
    // A strength of 100, a factor of 1.0, counts as nothing to do; leaving here avoids an undo
    // step and a repaint.
    if (strength == 100) return;
    // Limits the factor passed to Deblur to 0.01 through 2.0: a setting of 150 gives 1.5, and a
    // setting of 0 is raised to 1 and gives 0.01.
    strength = std::clamp(strength, 1, 200);
    {
      BusyCursor wait;
      h->Deblur(4, 1.0f, 1.0f, static_cast<float>(strength * 0.01));
    }
    GetDocument()->UpdateAllViews(nullptr);
  });
  OnUpdateCommandUI(res::ID_ENHANCE_ABERRATION, still);

  // Zoom and position.
  const std::pair<int, int> zooms[] = {{res::ID_ZOOM_25, 25},   {res::ID_ZOOM_50, 50},   {res::ID_ZOOM_100, 100},
                                       {res::ID_ZOOM_150, 150}, {res::ID_ZOOM_200, 200}, {res::ID_ZOOM_400, 400}};
  for (auto [id, percent] : zooms) OnCommand(id, [this, percent = percent] { SetZoom(percent, true, true); });
  OnCommand(res::ID_ZOOM_SLIDER, [this] {
    const int value = CBCGSliderButton::GetPos(res::ID_ZOOM_SLIDER);
    // Positions of zero or less, and the zoom already in force, are ignored. The second call, with
    // 0, is made only when the first one refuses the value.
    if (value > 0 && value != m_zoom && !SetZoom(value, false, true)) SetZoom(0, true, false);
  });
  OnCommand(res::ID_ZOOM_COMBO, [this] {
    CFrameHost* frame = m_app ? m_app->FrameHost() : nullptr;
    CKpToolBar* bar = frame ? frame->ToolBar(res::IDR_TOOLBAR_STANDARD) : nullptr;
    if (!bar) return;
    // The combo is found by its command id among the standard toolbar's actions, and its text is
    // read at the time of the command. If the toolbar or the combo is absent, nothing happens.
    for (QAction* a : bar->actions()) {
      if (auto* combo = dynamic_cast<CFindComboButton*>(a); combo && combo->CommandId() == res::ID_ZOOM_COMBO) {
        OnZoomCombo(combo->GetText());
        return;
      }
    }
  });
  OnCommand(res::ID_VIEW_FIT, [this] { FitToWindow(); });
  // The position commands pass display pixels. For an 800 x 600 display the centre is (400, 300),
  // and the far corner is (799, 599) because the last column is width - 1.
  OnCommand(res::ID_POSITION_CENTRE, [this] { SetScrollPosition(m_displayWidth / 2, m_displayHeight / 2); });
  OnCommand(res::ID_POSITION_TOP_LEFT, [this] { SetScrollPosition(0, 0); });
  OnCommand(res::ID_POSITION_TOP_RIGHT, [this] { SetScrollPosition(m_displayWidth - 1, 0); });
  OnCommand(res::ID_POSITION_BOTTOM_LEFT, [this] { SetScrollPosition(0, m_displayHeight - 1); });
  OnCommand(res::ID_POSITION_BOTTOM_RIGHT, [this] { SetScrollPosition(m_displayWidth - 1, m_displayHeight - 1); });

  // Region of interest (the live camera's part of these commands comes with the camera window).
  OnCommand(res::ID_ADJUST_CROP, [this] {
    // The whole frame, undecimated, is kept to show around a smaller region.
    if (m_live && m_region == QRect(0, 0, m_imageWidth, m_imageHeight) && m_decimation == 1) m_live->KeepBackground();
    // The background has to be kept before this point, while the region is still the whole frame;
    // then any running tool ends and the region mode starts.
    SetViewTool(nullptr);
    BeginRegionMode();
    kp::sys::Profile& profile = kp::sys::AppProfile();
    // With RETAIN set, the stored corners stand in for the drag and go through the same
    // OnRegionSettled step.
    if (profile.GetProfileInt("ROI", "RETAIN", 0) != 0) {
      const int l = profile.GetProfileInt("ROI", "L", 0), t = profile.GetProfileInt("ROI", "T", 0);
      const int r = profile.GetProfileInt("ROI", "R", 0), b = profile.GetProfileInt("ROI", "B", 0);
      // Four zeros mean that nothing was stored, so the whole image is used. Otherwise Settle fits
      // the corners to the present image, which may be smaller than the one they came from; stored
      // corners 100, 100, 120, 400 are only 20 wide and so give the whole image.
      SetRegion((l || t || r || b) ? CRegionTool::Settle(l, t, r, b, m_imageWidth, m_imageHeight)
                                   : QRect(0, 0, m_imageWidth, m_imageHeight));
      OnRegionSettled();
    }
  });
  // The 32 pixel limit matches the smallest region Settle keeps; a smaller live frame has nothing
  // to crop. The enabled test comes first because it also proves m_app is set.
  auto liveRegion = [this] {
    return LiveCameraCommandsEnabled() && !m_app->IsRecording() && m_imageWidth >= 32 && m_imageHeight >= 32;
  };
  OnUpdateCommandUI(res::ID_ADJUST_CROP, [this, liveRegion](kp::ui::CCmdUI& ui) {
    ui.Enable(IsStill() || liveRegion());
    ui.SetCheck(InRegionMode());
  });
  OnCommand(res::ID_ADJUST_RESET_CROP, [this] {
    SetViewTool(nullptr);
    SetRegion(QRect(0, 0, m_imageWidth, m_imageHeight));
    if (m_live) CropCamera(QRect(0, 0, m_imageWidth, m_imageHeight));
    // Only the flag is cleared: the next crop command starts with a free drag, and the stored
    // corners remain in the profile.
    kp::sys::AppProfile().WriteProfileInt("ROI", "RETAIN", 0);
  });
  OnUpdateCommandUI(res::ID_ADJUST_RESET_CROP, [this, liveRegion](kp::ui::CCmdUI& ui) {
    // Greyed when the region already covers the whole image, as a reset would change nothing.
    ui.Enable((IsStill() || liveRegion()) && m_region != QRect(0, 0, m_imageWidth, m_imageHeight));
  });
  // Abort ends every mouse mode.
  OnCommand(res::ID_EDIT_ABORT, [this] { SetViewTool(nullptr); });
  OnUpdateCommandUI(res::ID_EDIT_ABORT, [](kp::ui::CCmdUI& ui) { ui.Enable(true); });
}

}  // namespace kp
