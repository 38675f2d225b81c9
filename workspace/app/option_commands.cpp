/*
 * Binds the option, adjustment, help and overlay commands to their handlers. An option handler
 * copies the current settings into a modal dialog and copies them back after acceptance, so Cancel
 * changes nothing. The two still-image adjustments instead preview on the active view and commit
 * to the document's image history. The live look-up table and the bitmap overlay are changed under
 * their locks, which are held for short copies and not while a dialog runs or a file is read.
 * RegisterOptionCommands must run before any command here can be reached, and its closures keep a
 * reference to the application object.
 */
#include "workspace/app/option_commands.h"

#include <QApplication>
#include <QDockWidget>
#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <mutex>
#include <thread>

#include "image/dialogs/adjust_dialogs.h"
#include "image/dialogs/option_dialogs.h"
#include "image/hsv.h"
#include "image/image_history.h"
#include "workspace/doc/child_frame.h"
#include "workspace/doc/doc_template.h"
#include "workspace/doc/kp9_view.h"
#include "platform/system/screen_gamma.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "resources/analysis/ids.h"
#include "workspace/app/app.h"
#include "workspace/app/main_frame.h"
#include "workspace/controls/toolbars.h"
#include "workspace/dialogs/sheet_settings.h"
#include "workspace/dialogs/dlg_bitmap_overlay.h"
#include "workspace/model/overlay_loader.h"
#include "platform/ui/desktop_open.h"
#include "workspace/controls/localisation.h"
#include "workspace/model/data_paths.h"

namespace kp {

namespace res = kp::analysis::res;

namespace {

// Called after a lock scope has closed, so that a thread waiting for that lock can take it before
// this one goes on. Calling it with the lock held would only lengthen the wait.
void YieldBriefly() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Returns a reference to one static function object, so what SetShellOpener assigns is what Open
// tests. It starts empty, which selects the desktop's handler.
std::function<bool(const QUrl&)>& Opener() {
  static std::function<bool(const QUrl&)> open;
  return open;
}

// Hands url to the desktop; `failed` runs when no program took it (the
// desktop's opener fails only after it started, so that is learnt later).
void Open(const QUrl& url, QObject* context, std::function<void()> failed) {
  // An installed opener answers at once, so here `failed` has run before Open returns. On the
  // desktop path it runs later, from the status callback.
  if (Opener()) {
    if (!Opener()(url) && failed) failed();
    return;
  }
  // `failed` is moved into the callback because this call has returned by the time the status
  // arrives. Whatever it captures must live that long too.
  kp::ui::OpenOnDesktop(url, context, [failed = std::move(failed)](int status) {
    if (status != 0 && failed) failed();
  });
}

// These three values are not applied to a picture here; OnInteractive passes them to its dialog
// the next time it runs.
void OnIncrements(CKp9App& app) {
  IncrementsSettings& s = app.Settings().increments;
  CDlgIncr dlg(app.MainFrame());
  dlg.m_intensity = s.intensity;
  dlg.m_saturation = s.saturation;
  dlg.m_hue = s.hue;
  if (dlg.exec() != QDialog::Accepted) return;
  s.intensity = dlg.m_intensity;
  s.saturation = dlg.m_saturation;
  s.hue = dlg.m_hue;
}

void OnFlatField(CKp9App& app) {
  CDlgFlat dlg(app.MainFrame());
  dlg.m_radius = app.Settings().still_ffc.radius;
  if (dlg.exec() == QDialog::Accepted) app.Settings().still_ffc.radius = dlg.m_radius;
}

// The active still image's view and its unadjusted picture, or null.
CKp9View* StillView(CKp9App& app, QImage* picture = nullptr) {
  // A cast from a null view gives null, so a missing view, another view class and a document
  // without image history all end in the same null return. `picture` is written only on success
  // and can still be a null image, which callers test separately.
  auto* view = dynamic_cast<CKp9View*>(app.GetActiveImageView());
  CDocument* doc = view ? view->GetDocument() : nullptr;
  if (!doc || !doc->GetImageHistory()) return nullptr;
  if (picture) *picture = view->DisplayImage();
  return view;
}

// The view shows the adjustment preview while the dialog runs and loses it
// however the command ends.
class ViewPreview {
 public:
  // Passes on the addresses of the preview and the original, so both must outlive this object. The
  // callers declare them earlier, which makes them destroyed later.
  ViewPreview(CKp9View* view, const CAdjustPreview& preview, const QImage& original) : m_view(view) {
    m_view->SetAdjustPreview(&preview, &original);
  }
  ~ViewPreview() { m_view->SetAdjustPreview(nullptr, nullptr); }
  ViewPreview(const ViewPreview&) = delete;
  ViewPreview& operator=(const ViewPreview&) = delete;
  // The closure captures the view pointer and not `this`, so it does not depend on this object's
  // lifetime, only on the view's.
  std::function<void()> Redraw() const {
    return [view = m_view] { view->InvalidatePreview(); };
  }

 private:
  CKp9View* m_view;
};

// Runs after the image history has changed, so that the views refresh from the new picture.
void Finish(CKp9View* view) {
  view->GetDocument()->SetModifiedFlag(true);
  view->GetDocument()->UpdateAllViews(nullptr);
}

// The dialog works on `preview` alone. The document changes once, after acceptance, with the
// offsets read back from that preview; each earlier return leaves the picture untouched.
void OnInteractive(CKp9App& app) {
  QImage picture;
  CKp9View* view = StillView(app, &picture);
  if (!view || picture.isNull()) return;
  CAdjustPreview preview;
  if (!preview.Setup(picture.width(), picture.height(), picture.constBits())) return;
  const IncrementsSettings& inc = app.Settings().increments;
  CDlgInteractive dlg(app.MainFrame());
  if (!dlg.SetTarget(&preview, picture, inc.hue, inc.saturation, inc.intensity)) return;
  // Declared after the dialog, preview and picture, so it is destroyed first: the view drops its
  // pointers before the objects behind them go, on Cancel as well as on OK.
  ViewPreview shown(view, preview, picture);
  dlg.SetPreviewRedraw(shown.Redraw());
  if (dlg.exec() != QDialog::Accepted) return;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The order here is intensity, saturation, hue, the reverse of the hue, saturation, intensity
    // order given to SetTarget above. Swapped arguments could go unnoticed by the compiler.
    view->GetDocument()->GetImageHistory()->AdjustHsi(preview.IntensityOffset(), preview.SaturationOffset(),
                                                      preview.HueOffset());
    QApplication::restoreOverrideCursor();
  }
  Finish(view);
}

// Follows the same preview path as OnInteractive, but commits through a 256-entry table built from
// the accepted gamma.
void OnImageGamma(CKp9App& app) {
  QImage picture;
  CKp9View* view = StillView(app, &picture);
  if (!view || picture.isNull()) return;
  CAdjustPreview preview;
  if (!preview.Setup(picture.width(), picture.height(), picture.constBits())) return;
  CDlgGammaImage dlg(app.MainFrame());
  if (!dlg.SetTarget(&preview, picture)) return;
  ViewPreview shown(view, preview, picture);
  dlg.SetPreviewRedraw(shown.Redraw());
  if (dlg.exec() != QDialog::Accepted) return;
  std::uint8_t table[256];
  // The local array starts uninitialised. Filling it with the identity first gives each entry a
  // defined value before MakeGammaLut receives it.
  MakeIdentityLut(table);
  MakeGammaLut(table, dlg.m_gamma);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  view->GetDocument()->GetImageHistory()->ApplyGammaLut(table);
  QApplication::restoreOverrideCursor();
  Finish(view);
}

// Gives null for a minimised or maximised frame as well as for none. Both the handler and the menu
// state use it, so the command is enabled under the condition it needs to run.
CChildFrame* NormalFrame(CKp9App& app) {
  CView* view = app.GetActiveImageView();
  CChildFrame* frame = view ? view->GetParentFrame() : nullptr;
  if (!frame || frame->isMinimized() || frame->isMaximized()) return nullptr;
  return frame;
}

void OnWindowSize(CKp9App& app) {
  CChildFrame* frame = NormalFrame(app);
  if (!frame) return;
  QWidget* client = frame->widget();
  if (!client) return;
  CDlgWindowSize dlg(app.MainFrame());
  // Rounds down to a multiple of 4 and then clamps: 1023 becomes 1020, 50 becomes 48 and then 64,
  // and 3010 becomes 3008 and then 3000.
  dlg.m_width = std::clamp(client->width() / 4 * 4, 64, 3000);
  dlg.m_height = std::clamp(client->height() / 4 * 4, 64, 3000);
  if (dlg.exec() != QDialog::Accepted) return;
  // The frame keeps its borders: it grows by what the client area lacks.
  const QSize border = frame->size() - client->size();
  frame->move(0, 0);
  frame->resize(QSize(dlg.m_width, dlg.m_height) + border);
}

void OnAberration(CKp9App& app) {
  CDlgDeblur dlg(app.MainFrame());
  dlg.m_strength = app.Settings().sac.parameter;
  if (dlg.exec() == QDialog::Accepted) app.Settings().sac.parameter = dlg.m_strength;
}

void OnUnsharp(CKp9App& app) {
  UnsharpSettings& s = app.Settings().unsharp;
  CDlgUnsharp dlg(app.MainFrame());
  dlg.m_radius = s.radius;
  dlg.m_latitude = s.latitude;
  dlg.m_high = s.high;
  dlg.m_combine = s.combine;
  if (dlg.exec() != QDialog::Accepted) return;
  s.radius = dlg.m_radius;
  s.latitude = dlg.m_latitude;
  s.high = dlg.m_high;
  s.combine = dlg.m_combine;
}

void OnScreenGamma(CKp9App& app) {
  // The dialog gets a callback that applies a gamma to the screen while it is open, separately
  // from the saving below.
  CDlgGammaScreen dlg([](int g) { kp::sys::ApplyScreenGamma(g); }, app.MainFrame());
  // The start value comes from the stored profile, with 100 when there is no entry. If the dialog
  // refuses it, the command ends without being shown.
  if (!dlg.SetGamma(kp::sys::AppProfile().GetProfileInt("OPERATION", "SCREEN_GAMMA", 100))) return;
  if (dlg.exec() != QDialog::Accepted) return;
  // The value kept in the settings is held to 1..400, so a 0 would be stored as 1.
  app.Settings().operation.screen_gamma = std::clamp(dlg.GetGamma(), 1, 400);
  SaveScreenGamma(dlg.GetGamma());
}

void OnJpeg(CKp9App& app) {
  CDlgJpeg dlg(app.MainFrame());
  dlg.m_index = LoadJpegQualityIndex();
  if (dlg.exec() != QDialog::Accepted) return;
  // The camera is optional here: the index is saved for later even when there is none to receive
  // it now.
  if (pellcam::CPellixVision* camera = app.Camera()) camera->JpegQuality(dlg.m_index);
  SaveJpegQualityIndex(dlg.m_index);
}

// Works on local copies: the curves are read under the lock, edited in the dialog without it, then
// written back and verified under it.
void OnDefineLut(CKp9App& app) {
  pellcam::CLiveLut& lut = app.LiveLut();
  // The arrays are indexed 0 to 2 while channels are numbered 1 to 3, so channel 2 uses index 1.
  // Channel 0 stands for all three.
  int inv[3], channel = 0;
  float x1[3], y1[3], x2[3], y2[3];
  {
    // The scope ends before the dialog opens. Holding the lock through a modal dialog would block
    // any other thread that needs the table for as long as the user thinks.
    std::lock_guard<std::recursive_mutex> hold(lut.lock);
    lut.Channel_Get(&channel);
    lut.Get(&inv[0], &x1[0], &y1[0], &x2[0], &y2[0], &inv[1], &x1[1], &y1[1], &x2[1], &y2[1], &inv[2], &x1[2], &y1[2],
            &x2[2], &y2[2]);
  }
  YieldBriefly();
  // One channel starts from its curve; all channels from the identity.
  CDlgLut dlg(app.MainFrame());
  if (channel >= 1 && channel <= 3) {
    const int c = channel - 1;
    dlg.m_x1 = x1[c];
    dlg.m_x2 = x2[c];
    dlg.m_y1 = y1[c];
    dlg.m_y2 = y2[c];
    dlg.m_invert = inv[c] != 0;
    dlg.m_channel = channel;
  }
  if (dlg.exec() != QDialog::Accepted) return;
  // The dialog's channel decides which curves change; the edited channel stays.
  const int target = dlg.m_channel;
  for (int k = 0; k < 3; ++k) {
    // With target 2 only k = 1 passes, so the other two curves go back to Set with the values read
    // earlier. With target 0 all three take the dialog's curve.
    if (target != 0 && k != target - 1) continue;
    x1[k] = dlg.m_x1;
    x2[k] = dlg.m_x2;
    y1[k] = dlg.m_y1;
    y2[k] = dlg.m_y2;
    inv[k] = dlg.m_invert ? 1 : 0;
  }
  bool taken = false;
  {
    // Set and the read-back share one lock, so no other holder of it can alter the curves between
    // them and falsify the comparison.
    std::lock_guard<std::recursive_mutex> hold(lut.lock);
    lut.Set(&inv[0], &x1[0], &y1[0], &x2[0], &y2[0], &inv[1], &x1[1], &y1[1], &x2[1], &y2[1], &inv[2], &x1[2], &y1[2],
            &x2[2], &y2[2]);
    // Set refuses a whole set silently: read it back to know.
    int i2[3];
    float a1[3], b1[3], a2[3], b2[3];
    lut.Get(&i2[0], &a1[0], &b1[0], &a2[0], &b2[0], &i2[1], &a1[1], &b1[1], &a2[1], &b2[1], &i2[2], &a1[2], &b1[2],
            &a2[2], &b2[2]);
    // All fifteen values must match exactly. A single difference counts as a refusal of the whole
    // set.
    taken = true;
    for (int k = 0; k < 3; ++k) {
      taken = taken && i2[k] == inv[k] && a1[k] == x1[k] && b1[k] == y1[k] && a2[k] == x2[k] && b2[k] == y2[k];
    }
  }
  YieldBriefly();
  if (!taken) {
    // The table kept its old curves; the user must not think the new one is in use.
    kp::ui::MessageBox(app.MainFrame(), QString::fromUtf8(CDlgLut::kRule), QString(),
                       kp::ui::MB_OK | kp::ui::MB_ICONWARNING);
    return;
  }
  CMainFrame* frame = app.MainFrame();
  // The histogram bar is notified only after an accepted change, and by a posted message, so this
  // handler does not wait for it. Without a frame or dock the notice is skipped.
  if (QDockWidget* bar = frame ? frame->Dock(CMainFrame::kHistogram) : nullptr) {
    kp::ui::PostMessage(bar, WM_HISTOGRAM_READY, 0, 0);
  }
}

// The Interface page's check boxes and the bars they stand for.
QWidget* BarOf(CMainFrame& frame, int checkId) {
  // The numbers are check box ids, and 1523 and 1525 have no bar. For them, as for unknown ids,
  // the null result makes the box read as off and a request to show do nothing.
  switch (checkId) {
    case 1519:
      return frame.ToolBar(res::IDR_TOOLBAR_STANDARD);
    case 1520:
      return frame.ToolBar(res::IDR_TOOLBAR_PROCESSING);
    case 1521:
      return frame.ToolBar(res::IDR_TOOLBAR_MEASUREMENT);
    case 1522:
      return frame.ToolBar(res::IDR_TOOLBAR_ANNOTATION);
    case 1524:
      return frame.Dock(CMainFrame::kControlPanel);
    case 1526:
      return frame.Dock(CMainFrame::kHelpDesk);
    case 1527:
      return frame.Dock(CMainFrame::kDatabase);
    case 1528:
      return frame.Dock(CMainFrame::kMeasurementResult);
    case 1529:
      return frame.Dock(CMainFrame::kPhotometry);
    case 1530:
      return frame.Dock(CMainFrame::kHistogram);
    default:
      return nullptr;
  }
}

void OnSettings(CKp9App& app) {
  CMainFrame* frame = app.MainFrame();
  if (!frame) return;
  frame->ShowHelpPage(QStringLiteral("Settings.htm"));
  int encoder = app.CompressorIndex();
  SettingsSheetHost host;
  host.bar_visible = [frame](int id) {
    QWidget* bar = BarOf(*frame, id);
    // isHidden tells whether the bar itself was hidden. isVisible would also be false when only a
    // parent is not on screen.
    return bar && !bar->isHidden();
  };
  host.show_bar = [frame](int id, bool on) {
    if (QWidget* bar = BarOf(*frame, id)) bar->setVisible(on);
  };
  host.simple_mode = [frame] { frame->ApplySimpleMode(); };
  host.enable_all = [frame] { frame->ApplyEnableAll(); };
  host.camera = app.Camera();
  // The sheet writes through this pointer to a local, which is valid because exec returns before
  // the function ends.
  host.encoder_index = &encoder;
  CSheetSettings sheet(host, kp::sys::AppProfile(), frame);
  sheet.exec();
  // The sheet leaves the index as chosen on OK and as it was on Cancel.
  app.SetCompressorIndex(encoder);
}

void OnBitmapOverlay(CKp9App& app) {
  // The dialog calls this to put its choices into effect. It updates the overlay object under the
  // document lock and then the settings, so both hold the same three values.
  auto apply = [&app](const BitmapOverlaySettings& s) {
    {
      std::unique_lock<std::recursive_mutex> hold;
      // A default-constructed unique_lock owns nothing, so when there is no document lock the
      // block simply runs without one.
      if (std::recursive_mutex* m = app.DocumentLock()) hold = std::unique_lock<std::recursive_mutex>(*m);
      pellcam::CBitmapOverlay& o = app.Overlay();
      o.on_preview = s.apply_to_preview;
      o.on_capture = s.apply_to_capture;
      o.placement = s.location;
    }
    YieldBriefly();
    // The bitmap path is left out on purpose of this copy: LoadOverlayBitmap is what maintains it.
    BitmapOverlaySettings& kept = app.Settings().bitmap_overlay;
    kept.apply_to_preview = s.apply_to_preview;
    kept.apply_to_capture = s.apply_to_capture;
    kept.location = s.location;
  };
  // The copy supplies the bitmap path; the three fields below are then replaced by what the
  // overlay object is using now.
  BitmapOverlaySettings state = app.Settings().bitmap_overlay;
  const pellcam::CBitmapOverlay& o = app.Overlay();
  state.apply_to_preview = o.on_preview;
  state.apply_to_capture = o.on_capture;
  state.location = o.placement;
  CDlgBitmapOverlay dlg(
      state, apply, [&app](const std::string& path) { return LoadOverlayBitmap(app, path); }, app.MainFrame());
  // The result is not examined, because changes reach the application through the two callbacks
  // and not through a copy after OK.
  dlg.exec();
}

}  // namespace

bool LoadOverlayBitmap(CKp9App& app, const std::string& path) {
  OverlayLoadError error = OverlayLoadError::kNone;
  std::optional<PreparedOverlay> prepared;
  if (!path.empty()) prepared = PrepareOverlay(path, &error);
  // Taken before the move below, since the optional should not be relied on for its state
  // afterwards.
  const bool loaded = prepared.has_value();
  {
    // Only the swap is locked: the live window waits for no file reading.
    std::unique_lock<std::recursive_mutex> hold;
    if (std::recursive_mutex* m = app.DocumentLock()) hold = std::unique_lock<std::recursive_mutex>(*m);
    // Runs even with nothing prepared, so an empty path or a failed load also goes through the
    // installer, with an empty optional.
    InstallOverlay(app.Overlay(), std::move(prepared));
  }
  YieldBriefly();
  app.Settings().bitmap_overlay.bitmap_source = loaded ? path : std::string();
  // Other load errors show no message here; the caller learns of them from the false result.
  if (error == OverlayLoadError::kNoMemory) {
    kp::ui::MessageBox(app.MainFrame(),
                       QStringLiteral("Not enough memory for the overlay bitmap.\n") + QString::fromStdString(path),
                       QString(), kp::ui::MB_OK | kp::ui::MB_ICONWARNING);
  }
  return loaded;
}

void SetShellOpener(std::function<bool(const QUrl&)> open) { Opener() = std::move(open); }

void RegisterOptionCommands(CKp9App& app) {
  app.OnCommand(res::ID_HELP_MANUAL, [&app] {
    // The shell says nothing when the file is missing, so the user is told here.
    const QString manual = QFileInfo(QString::fromStdString(GetManualPath())).absoluteFilePath();
    const bool present = QFileInfo(manual).isFile();
    // Captures the path and the flag by value because Open may run it after this handler has
    // returned.
    auto tell = [&app, manual, present] {
      kp::ui::MessageBox(app.MainFrame(),
                         (present ? QStringLiteral("The manual could not be opened:\n%1")
                                  : QStringLiteral("The manual was not found:\n%1"))
                             .arg(QDir::toNativeSeparators(manual)),
                         QString(), kp::ui::MB_OK | kp::ui::MB_ICONWARNING);
    };
    if (present) {
      Open(QUrl::fromLocalFile(manual), app.MainFrame(), tell);
    } else {
      tell();
    }
  });
  app.OnCommand(res::ID_HELP_ONLINE, [&app] {
    QString address;
    LangLoadString(61058, address);
    Open(QUrl(address), app.MainFrame(), nullptr);
  });
  app.OnCommand(res::ID_APP_ABOUT, [&app] { app.ShowSplash(); });
  for (int id : {res::ID_HELP_MANUAL, res::ID_HELP_ONLINE, res::ID_APP_ABOUT}) {
    app.OnUpdateCommandUI(id, [](kp::ui::CCmdUI& ui) { ui.Enable(true); });
  }
  auto always = [](kp::ui::CCmdUI& ui) { ui.Enable(true); };
  const struct {
    int id;
    void (*run)(CKp9App&);
  } commands[] = {
      {res::ID_OPTIONS_INCREMENTS, OnIncrements}, {res::ID_OPTIONS_FLATFIELD, OnFlatField},
      {res::ID_OPTIONS_UNSHARP, OnUnsharp},       {res::ID_OPTIONS_SCREEN_GAMMA, OnScreenGamma},
      {res::ID_LUT_DEFINE, OnDefineLut},          {res::ID_ENHANCE_ABERRATION_OPTIONS, OnAberration},
      {res::ID_HELP_SETTINGS, OnSettings},
  };
  for (const auto& c : commands) {
    // `run` is copied into the closure. Capturing `c` by reference would leave it pointing into
    // the local table after registration ends.
    app.OnCommand(c.id, [&app, run = c.run] { run(app); });
    app.OnUpdateCommandUI(c.id, always);
  }
  for (auto [id, run] :
       {std::pair{res::ID_ADJUST_INTERACTIVE, &OnInteractive}, std::pair{res::ID_ADJUST_IMAGE_GAMMA, &OnImageGamma}}) {
    // The init-capture copies the handler pointer; before C++20 a structured binding cannot be
    // captured directly.
    app.OnCommand(id, [&app, run = run] { run(app); });
    // Asks for the view without a picture, so refreshing the menu state does not fetch the image
    // each time.
    app.OnUpdateCommandUI(id, [&app](kp::ui::CCmdUI& ui) { ui.Enable(StillView(app) != nullptr); });
  }
  app.OnCommand(res::ID_VIEW_WINDOW_SIZE, [&app] { OnWindowSize(app); });
  app.OnUpdateCommandUI(res::ID_VIEW_WINDOW_SIZE,
                        [&app](kp::ui::CCmdUI& ui) { ui.Enable(NormalFrame(app) != nullptr); });
  app.OnCommand(res::ID_CAMERA_OVERLAY, [&app] { OnBitmapOverlay(app); });
  app.OnUpdateCommandUI(res::ID_CAMERA_OVERLAY, [&app](kp::ui::CCmdUI& ui) {
    ui.Enable(app.Camera() != nullptr && !app.IsMultispectralRunning());
  });
  app.OnCommand(res::ID_CAMERA_CROSSHAIRS, [&app] {
    int& show = app.Settings().crosshairs.show;
    // Flips 0 to 1 and 1 to 0, which relies on the setting holding just those two values.
    show = 1 - show;
    if (CView* live = app.FindLiveView()) live->update();
  });
  app.OnUpdateCommandUI(res::ID_CAMERA_CROSSHAIRS, [&app](kp::ui::CCmdUI& ui) {
    ui.Enable(app.Camera() != nullptr && !app.IsMultispectralRunning());
    ui.SetCheck(app.Settings().crosshairs.show ? 1 : 0);
  });
  app.OnCommand(res::ID_CAMERA_JPEG, [&app] { OnJpeg(app); });
  app.OnUpdateCommandUI(res::ID_CAMERA_JPEG, [&app](kp::ui::CCmdUI& ui) { ui.Enable(app.Camera() != nullptr); });
}

}  // namespace kp
