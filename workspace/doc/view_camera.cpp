// The live window's camera commands: region of interest, subsampling, auto
// exposure, white balance (whole frame, an area, by hand), the display
// curve's stretch, and still capture.
#include <QApplication>
#include <QCursor>

#include <algorithm>

#include "pellcam/pellcam.h"
#include "platform/system/profile.h"
#include "resources/analysis/ids.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/controls/tool_cursors.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/doc/live_view.h"
#include "workspace/doc/region_tool.h"
#include "workspace/doc/workspace_host.h"

namespace kp {

namespace res = kp::analysis::res;

namespace {

// Passes the live window's commands on to the camera and decides when they may run. Crop,
// subsampling and white balance happen inside a StreamChange, and the first two also refresh the
// view's geometry before its locks are released. The dialogs come from one static CameraUi shared
// by all views, and a dialog that has not been set is skipped. A settled region goes from
// OnRegionSettled to the crop dialog, then through CropCamera on a live window, and its corners
// end up in the profile.
CKp9View::CameraUi& CameraUiStore() {
  static CKp9View::CameraUi ui;
  return ui;
}

// Holds the camera lock, then the document lock, for a call that changes
// the camera's stream while the live thread reads it.
class StreamChange {
 public:
  // Either mutex may be null, in which case that member stays an empty lock. Other code that needs
  // both should take them in this same order, or two threads could wait on each other.
  explicit StreamChange(CWorkspaceHost& host) {
    if (std::recursive_mutex* m = host.CameraLock()) m_camera = std::unique_lock<std::recursive_mutex>(*m);
    if (std::recursive_mutex* m = host.DocumentLock()) m_document = std::unique_lock<std::recursive_mutex>(*m);
  }

 private:
  // Members are destroyed in reverse order, so the document lock is released before the camera
  // lock.
  std::unique_lock<std::recursive_mutex> m_camera;
  std::unique_lock<std::recursive_mutex> m_document;
};

// Tool 11 of the live window: a click balances the colour gains on the
// spot under the cursor.
class CLiveWhiteBalanceTool : public CViewTool {
 public:
  explicit CLiveWhiteBalanceTool(CKp9View& view) : m_view(view) {}
  // One click per selection: the press balances, and the tool is dropped
  // whether or not the point lay on the frame.
  void Begin(const ViewToolEvent& e) override {
    if (e.button != Qt::LeftButton) return;
    CWorkspaceHost* host = m_view.Host();
    pellcam::CPellixVision* camera = host ? host->Camera() : nullptr;
    if (camera) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      {
        // The inner block frees both locks before the cursor is restored and the panels are
        // notified.
        StreamChange lock(*host);
        // The frame buffer's pixel under the click.
        const int dec = std::max(1, camera->decimation);
        // Takes the click from image pixels to frame buffer pixels: subtract the frame's origin,
        // then divide by the decimation. With frame_x 100 and decimation 2, pixel 500 becomes 200,
        // which is inside a frame 800 wide because that buffer holds 400 columns. The max above
        // keeps the divisor from being zero.
        pellcam::CPoint point{(e.PixelX() - camera->frame_x) / dec, (e.PixelY() - camera->frame_y) / dec};
        if (point.x >= 0 && point.y >= 0 && point.x < camera->frame_width / dec &&
            point.y < camera->frame_height / dec) {
          camera->WhiteBalance(&point);
        }
      }
      QApplication::restoreOverrideCursor();
      if (CCameraPanelsSink* panels = host->CameraPanels()) panels->EnableUpdatePreset();
    }
    // Stays the last statement, since the view gives up this tool here.
    m_view.DropViewTool();
  }
  void Continue(const ViewToolEvent&) override {}
  void End(const ViewToolEvent&) override {}
  void Cancel() override {}
  int ToolId() const override { return 11; }
  bool UsesAxisLocks() const override { return false; }
  QCursor Cursor() const override { return ToolCursor(ToolCursorResource(11)); }

 private:
  CKp9View& m_view;
};

}  // namespace

void CKp9View::SetCameraUi(CameraUi ui) { CameraUiStore() = std::move(ui); }
const CKp9View::CameraUi& CKp9View::GetCameraUi() { return CameraUiStore(); }

std::unique_ptr<CViewTool> CKp9View::MakeLiveWhiteBalanceTool() {
  return std::make_unique<CLiveWhiteBalanceTool>(*this);
}

// When this returns true, m_app and its camera are known to be non-null, and the update rules
// below rely on that. Recording is not tested here; commands that must wait for it add their own
// check.
bool CKp9View::LiveCameraCommandsEnabled() const {
  // The wizard grabs the camera in outlet mode while it runs.
  return m_live && m_live->Running() && m_app && m_app->Camera() && !m_live->StillRunning() &&
         !m_app->IsMultispectralRunning();
}

// With full_field set, a separate grab is started, which OnStillGrabbed completes with the size
// delivered; otherwise the frame already on show is saved. A request made during another still
// capture or a multispectral run is dropped.
void CKp9View::CaptureStill(const QString& path) {
  if (!m_live || !m_app || m_live->StillRunning() || m_app->IsMultispectralRunning()) return;
  if (m_app->Settings().capture_options.full_field != 0) {
    m_live->StartStillCapture(path);
  } else {
    m_live->CaptureShownFrame(path);
  }
}

bool CKp9View::StillCaptureRunning() const { return m_live && m_live->StillRunning(); }

void CKp9View::OnStillGrabbed(int width, int height) {
  if (m_live) m_live->CompleteStillCapture(width, height);
}

void CKp9View::SetRecordingTimer(bool on) {
  if (m_live) m_live->SetRecordingTimer(on);
}

void CKp9View::SetLivePaused(bool paused) {
  if (!m_live) return;
  if (paused) {
    m_live->Pause();
  } else {
    m_live->Resume();
  }
  Redraw();
}

// A still capture blocks reading in every window, while a multispectral run blocks only the live
// one.
bool CKp9View::PictureReadable() const {
  if (m_app && m_app->StillCaptureRunning()) return false;
  return !(m_live && m_app && m_app->IsMultispectralRunning());
}

void CKp9View::CropCamera(const QRect& region) {
  pellcam::CPellixVision* camera = m_app ? m_app->Camera() : nullptr;
  if (!camera) return;
  // The camera's rectangle has exclusive right and bottom edges, whereas QRect::right() is one
  // less than that. A 640 x 480 region at (100, 50) becomes 100, 50, 740, 530.
  pellcam::CRect r{region.left(), region.top(), region.left() + region.width(), region.top() + region.height()};
  {
    StreamChange lock(*m_app);
    camera->Crop(&r);
    // Done before the locks go, so the live thread cannot deliver a frame of the new size while
    // the view still holds the old geometry.
    UpdateGeometry();
  }
  UpdateScrollBars();
  // The region is taken from r, not from the argument, so any adjustment the camera writes back is
  // what the view shows.
  SetRegion(QRect(r.left, r.top, r.Width(), r.Height()));
}

void CKp9View::OnRegionSettled() {
  if (!CameraUiStore().crop) return;
  // The dialog works on a copy; m_region changes only once the result is accepted.
  QRect region = m_region;
  if (CameraUiStore().crop(*this, region)) {
    if (m_live) {
      CropCamera(region);
    } else {
      SetRegion(region);
    }
    kp::sys::Profile& profile = kp::sys::AppProfile();
    // Written from m_region after it has been set, so the corners are those in force. Right and
    // bottom are exclusive, and the crop command feeds all four back to CRegionTool::Settle when
    // RETAIN is set.
    profile.WriteProfileInt("ROI", "L", m_region.left());
    profile.WriteProfileInt("ROI", "T", m_region.top());
    profile.WriteProfileInt("ROI", "R", m_region.left() + m_region.width());
    profile.WriteProfileInt("ROI", "B", m_region.top() + m_region.height());
  } else {
    // A refused dialog restores the region held before the selection.
    SetRegion(m_savedRegion);
  }
  Redraw();
}

void CKp9View::RegisterCameraCommands() {
  auto live = [this] { return LiveCameraCommandsEnabled(); };
  auto notRecording = [this] { return !(m_app && m_app->IsRecording()); };

  OnCommand(res::ID_CAMERA_SUBSAMPLED, [this] {
    pellcam::CPellixVision* camera = m_app ? m_app->Camera() : nullptr;
    if (!camera) return;
    // Any mouse tool ends first, because the image size it works with is about to change.
    SetViewTool(nullptr);
    pellcam::CRect r;
    {
      StreamChange lock(*m_app);
      camera->Decimate(&r);
      UpdateGeometry();
    }
    UpdateScrollBars();
    Redraw();
  });
  OnUpdateCommandUI(res::ID_CAMERA_SUBSAMPLED, [this, live, notRecording](kp::ui::CCmdUI& ui) {
    pellcam::CPellixVision* camera = m_app ? m_app->Camera() : nullptr;
    // live() must come first: it proves the camera exists before decimation_kind is read.
    ui.Enable(live() && notRecording() && camera->decimation_kind != 0);
    ui.SetCheck(m_live && camera && camera->decimation > 1 ? 1 : 0);
  });

  OnCommand(res::ID_CAMERA_AUTO_EXPOSURE, [this] {
    if (!m_app || !m_app->Camera()) return;
    if (CCameraPanelsSink* panels = m_app->CameraPanels()) {
      // With a panel present the switch goes through it, so that its control and the camera agree.
      panels->ToggleAutoExposure();
    } else {
      // No camera panel to keep in step: the camera's own flag is turned.
      std::atomic_ref<int> flag(m_app->Camera()->parameters.auto_exposure);
      // The flag is a plain int reached from more than one place, hence the atomic access. Relaxed
      // order is enough because no other data is published through it.
      flag.store(flag.load(std::memory_order_relaxed) ? 0 : 1, std::memory_order_relaxed);
    }
  });
  OnUpdateCommandUI(res::ID_CAMERA_AUTO_EXPOSURE, [this, live](kp::ui::CCmdUI& ui) {
    ui.Enable(live());
    pellcam::CPellixVision* camera = m_app ? m_app->Camera() : nullptr;
    ui.SetCheck(
        m_live && camera && std::atomic_ref<int>(camera->parameters.auto_exposure).load(std::memory_order_relaxed) ? 1
                                                                                                                   : 0);
  });

  // The order matters here too, since Camera() is dereferenced without a test of its own.
  auto colourLive = [this, live] { return live() && m_app->Camera()->IsColorCamera(); };
  OnCommand(res::ID_CAMERA_WHITE_BALANCE, [this] {
    pellcam::CPellixVision* camera = m_app ? m_app->Camera() : nullptr;
    if (!camera) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
      StreamChange lock(*m_app);
      // Null balances on the whole frame; the click tool passes a point instead.
      camera->WhiteBalance(nullptr);
    }
    QApplication::restoreOverrideCursor();
    if (CCameraPanelsSink* panels = m_app->CameraPanels()) panels->EnableUpdatePreset();
  });
  OnUpdateCommandUI(res::ID_CAMERA_WHITE_BALANCE, [colourLive](kp::ui::CCmdUI& ui) { ui.Enable(colourLive()); });

  OnCommand(res::ID_CAMERA_MANUAL_WB, [this] {
    if (CameraUiStore().manual_white_balance && m_app && m_app->Camera()) CameraUiStore().manual_white_balance(*this);
  });
  OnUpdateCommandUI(res::ID_CAMERA_MANUAL_WB, [colourLive](kp::ui::CCmdUI& ui) {
    ui.Enable(colourLive() && static_cast<bool>(CameraUiStore().manual_white_balance));
  });

  OnCommand(res::ID_CAMERA_STRETCH_HISTOGRAM, [this] {
    if (!m_live) return;
    const bool on = !m_live->StretchHistogram();
    m_live->SetStretchHistogram(on);
    // The stretched tables show only through the camera LUT, so the stretch
    // switches it on; switching the stretch off leaves the LUT as it is.
    if (on && m_app) {
      // Apply_Set takes a pointer, so the value needs a variable of its own.
      const int apply = 1;
      m_app->LiveLut().Apply_Set(&apply);
    }
  });
  OnUpdateCommandUI(res::ID_CAMERA_STRETCH_HISTOGRAM, [this](kp::ui::CCmdUI& ui) {
    ui.Enable(m_live != nullptr);
    ui.SetCheck(m_live && m_live->StretchHistogram() ? 1 : 0);
  });

  OnCommand(res::ID_CAMERA_BINNED, [this] { SetViewTool(nullptr); });
  OnUpdateCommandUI(res::ID_CAMERA_BINNED, [](kp::ui::CCmdUI& ui) { ui.Enable(false); });
}

}  // namespace kp
