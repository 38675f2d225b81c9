/*
 * Brings the application up and down and holds the state its windows share. Start-up names the
 * profile, connects a camera, loads languages, settings and paths, then builds the document
 * template and main frame, and last opens the first window from the command line. Opened files,
 * finished images and the live window all become documents of that template, and a document
 * without an image history counts as the live one. Each path stores the wanted size in
 * m_newWindowSize before a window is made, because the template asks for it through a callback.
 * Shut-down ends the capture and the camera first, since the camera still writes into the settings
 * saved after it.
 */
#include "workspace/app/app.h"

#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScreen>
#include <QSplashScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "acquire/multispectral/model/capture_set.h"
#include "image/image_history.h"
#include "image/planar_image.h"
#include "measure/tools/measure_ui.h"
#include "platform/system/profile.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "resources/analysis/ids.h"
#include "resources/analysis/menus.h"
#include "resources/analysis/strings.h"
#include "resources/analysis/toolbars.h"
#include "workspace/app/app_commands.h"
#include "workspace/app/app_multispectral.h"
#include "workspace/app/option_commands.h"
#include "workspace/app/bar_contents.h"
#include "workspace/app/printing.h"
#include "platform/system/screen_gamma.h"
#include "workspace/doc/annotation_settings.h"
#include "workspace/doc/child_frame.h"
#include "workspace/model/data_paths.h"
#include "workspace/dialogs/dlg_multicam.h"
#include "workspace/doc/doc_template.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/controls/localisation.h"
#include "workspace/app/main_frame.h"
#include "workspace/app/status_bar.h"

namespace kp {

namespace res = kp::analysis::res;

namespace {

// Not an owner: the constructor sets it, and the destructor clears it only while it still points
// to the object being destroyed.
CKp9App* g_app = nullptr;

constexpr char kProfileKey[] = "PELLIX DADAVAV";
constexpr char kSettings[] = "Settings";
constexpr char kRecentSection[] = "Recent File List";
// One limit for the menu id range, the stored keys and the trimming of the list, so the menu ids
// from ID_FILE_MRU_FILE1 on must be this many consecutive values.
constexpr int kRecentCount = 4;
constexpr int kSplashMs = 2000;

}  // namespace

// The static flag keeps a second application object in the same process from registering the
// strings again; the menu loader is simply set anew on each call.
void RegisterAnalysisResources() {
  static bool registered = false;
  if (!registered) LangRegisterStrings(res::StringTable());
  registered = true;
  LangSetMenuLoader([](unsigned id) { return res::BuildMenu(id); });
}

// The histograms are made here because ConnectCamera lends the first one to the camera object.
CKp9App::CKp9App() : m_multispectral(std::make_unique<CMultispectralCapture>()) {
  m_histograms[0] = std::make_unique<pellcam::CHistogram>(2);
  m_histograms[1] = std::make_unique<pellcam::CHistogram>(2);
  g_app = this;
  RegisterAnalysisResources();
  OnCommand(res::ID_FILE_NEW, [this] { OnFileNew(); });
  OnUpdateCommandUI(res::ID_FILE_NEW, [this](kp::ui::CCmdUI& ui) {
    // At most one live window: New is offered only with a camera, no live view yet and no
    // multispectral capture under way.
    ui.Enable(m_camera && !FindLiveView() && !IsMultispectralRunning());
  });
  // Both ends of the range are included: with four entries it runs from ID_FILE_MRU_FILE1 to
  // ID_FILE_MRU_FILE1 + 3, and the handler turns the id back into a list position.
  OnCommandRange(res::ID_FILE_MRU_FILE1, res::ID_FILE_MRU_FILE1 + kRecentCount - 1,
                 [this](int id) { OnOpenRecentFile(id); });
  OnUpdateCommandUIRange(res::ID_FILE_MRU_FILE1, res::ID_FILE_MRU_FILE1 + kRecentCount - 1, [this](kp::ui::CCmdUI& ui) {
    // The id's distance from the first one is a zero-based position, so with two stored files
    // positions 0 and 1 are enabled and 2 and 3 are greyed.
    ui.Enable(ui.m_nID - res::ID_FILE_MRU_FILE1 < m_recentFiles.size());
  });
  OnCommand(res::ID_APP_EXIT, [this] {
    if (m_mainFrame) m_mainFrame->close();
  });
}

CKp9App::~CKp9App() {
  // The explicit resets fix the order: frame, template, then camera. The look-up table, histograms
  // and overlay lent to the camera are members and outlive this body.
  m_mainFrame.reset();
  m_template.reset();
  m_camera.reset();
  // If a newer application object has taken over g_app, the hooks below belong to it and must
  // stay.
  if (g_app == this) {
    // The dialogs lent to the views call back into this application: views made after it (or
    // after a shutdown and a new start) must not reach them.
    CKp9View::SetCameraUi({});
    CKp9View::SetMeasureUi({});
    DrawTagSettings().read_owners = nullptr;
    g_app = nullptr;
  }
}

CKp9App* CKp9App::Get() { return g_app; }

// ---- start-up ----

bool CKp9App::InitInstance(const QStringList& arguments) {
  // Settings live under the profile key of the product.
  kp::sys::SetAppProfileName(kProfileKey);

  // Needs the profile name set above, because it reads stored camera values. A missing camera is
  // no failure; only a cancelled chooser stops here, before the settings are loaded and their
  // flags set.
  if (!ConnectCamera()) return false;

  m_documentLock = std::make_unique<std::recursive_mutex>();
  m_cameraLock = std::make_unique<std::recursive_mutex>();

  LangInitialize(res::ID_LANGUAGE_FIRST, res::ID_LANGUAGE_MAX);
  // The flags set along the way tell ExitInstance what was really started or read. After an early
  // return it then leaves the stored settings alone instead of overwriting them with defaults.
  m_languagesStarted = true;
  LangScanFolder(GetLanguageFolder(), "Kp9???.lng", "Kp9");
  LangSelectInitial(0x0409, true);

  // Comes after the language set-up because the splash text is taken from the string table.
  if (m_showSplash) ShowSplash();

  LoadRecentFiles();

  LoadSettings(m_settings, LiveObjects());
  m_settingsLoaded = true;
  // The drawing model is the process's: each start makes it this profile's.
  AdoptAnnotationSettings(m_settings);
  // Tags read the capture options and the calibration where they live, with
  // or without a live window.
  DrawTagSettings().read_owners = [this](TagSettings& tags) {
    // Evaluated at each call, so tags see the current options and calibration. It captures this
    // object, which is why the destructor clears the hook.
    TagSettingsFromCapture(m_settings.capture_options, m_calibration.sampling_interval, tags);
  };

  LoadPaths();
  m_pathsLoaded = true;

  m_template = std::make_unique<CMultiDocTemplate>(res::IDR_KP9TYPE, QStringLiteral(".kpf"));
  // A callback rather than a value: the template gets whatever size was stored last before it
  // makes a window.
  m_template->SetNewWindowSize([this] { return m_newWindowSize; });
  InstallDocumentClasses(*this);
  CKp9View::SetMeasureUi(MakeMeasureUi());
  RegisterAppCommands(*this);
  RegisterCameraCommands();
  RegisterOptionCommands(*this);
  RegisterPrintCommands(*this);
  RegisterMultispectralCommands(*this);

  m_mainFrame = std::make_unique<CMainFrame>(*this);
  // Has to be in place before ProcessCommandLine, which may create the first child frame. The
  // lambda looks up m_mainFrame when called, not now.
  m_template->SetFrameHost([this](CChildFrame* frame) { m_mainFrame->AddChildFrame(frame); });
  if (!m_mainFrame->LoadFrame()) {
    m_mainFrame.reset();
    return false;
  }
  InstallBarContents(*this, *m_mainFrame);

  m_firstInstance = kp::LoadFirstInstance() != 0;
  // A first start runs without MDI tabs whatever m_tabs holds. ExitInstance stores 0 for the flag,
  // so later starts follow the tab setting.
  if (m_firstInstance) m_tabs.tabs = false;
  m_mainFrame->ApplyMdiTabs();

  m_mainFrame->setAcceptDrops(true);

  // Runs ahead of the show calls, so a named file that does not open ends start-up before they are
  // reached.
  if (!ProcessCommandLine(arguments)) return false;

  if (kp::LoadMainWindowMaximized() != 0) {
    // Also fills the screen where no window manager maximises it.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      m_mainFrame->setGeometry(screen->availableGeometry());
    }
    m_mainFrame->showMaximized();
  } else {
    m_mainFrame->show();
  }

  kp::ui::SendMessage(m_mainFrame.get(), WM_RETRANSLATE);
  m_mainFrame->update();
  return true;
}

void CKp9App::ShowSplash() {
  // The inner block ends the painter before the pixmap is copied into the splash window; Qt
  // expects no active painter on a pixmap at that point.
  QPixmap picture = res::SplashPixmap();
  {
    QPainter p(&picture);
    QString text;
    LangLoadString(res::IDS_REVISION, text);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(18.0);
    p.setFont(font);
    p.setPen(QColor(255, 0, 0));
    // A QRect built from two points includes both corners, so this area is 481 by 301 pixels and
    // the right-aligned text ends at x = 780.
    p.drawText(QRect(QPoint(300, 60), QPoint(780, 360)), Qt::AlignRight | Qt::AlignTop, text);
  }
  auto* splash = new QSplashScreen(picture);
  // Nothing keeps the pointer, so closing must also delete the window. With the splash as the
  // timer's context object, the timed close is dropped if the window is gone earlier.
  splash->setAttribute(Qt::WA_DeleteOnClose);
  splash->show();
  QTimer::singleShot(kSplashMs, splash, &QWidget::close);
}

// Takes the first argument after the program name that is no switch and ignores later ones: "-x
// a.kpf b.kpf" opens a.kpf. Only a named file that fails to open gives false; the outcome of
// opening the live window is not reported.
bool CKp9App::ProcessCommandLine(const QStringList& arguments) {
  QString file;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    // Switches start with '-'; a leading '/' is an absolute path here.
    if (a.startsWith(QLatin1Char('-'))) continue;
    if (file.isEmpty()) file = a;
  }
  if (file.isEmpty()) {
    // Without a camera the new-file command would open nothing.
    if (m_camera) OnFileNew();
    return true;
  }
  return OpenFileByExtension(file);
}

// ---- camera ----

bool CKp9App::ConnectCamera() {
  // Read before the chooser can cancel, because DisconnectCamera stores this index in every case,
  // even when no camera was opened.
  m_compressorIndex = kp::LoadCompressorIndex();

  CDlgMultiCam chooser;
  const long count = pellcam::EnumCameras(chooser.serials.data());
  // Keeps the count within the chooser's serial list. A negative count becomes -1 and, like 0,
  // leaves the entry at -1, so start-up goes on without a camera.
  chooser.serial_count = static_cast<int>(std::clamp<long>(count, -1, CDlgMultiCam::kMaxSerials));

  int entry = -1;
  if (chooser.serial_count == 1) {
    entry = 0;
  } else if (chooser.serial_count >= 2) {
    if (chooser.exec() != QDialog::Accepted) return false;
    entry = chooser.chosen;
  }
  if (entry < 0 || entry >= chooser.serial_count) return true;

  std::string name;
  // Camera numbers start at one: entry 0 opens camera 1. The object stays local until the library
  // has filled in a name; otherwise it is destroyed here and m_camera remains null. It borrows the
  // table, histogram and overlay by pointer, so they must outlive it.
  auto camera = std::make_unique<pellcam::CPellixVision>(static_cast<unsigned long>(entry + 1),
                                                         chooser.serials[static_cast<size_t>(entry)], &m_lut,
                                                         m_histograms[0].get(), &m_overlay, GetDataFolder(), &name);
  if (name.empty()) return true;  // a model the camera library does not know
  m_camera = std::move(camera);
  m_cameraName = name;

  m_camera->ae_time_limit.store(static_cast<float>(kp::LoadTimeLimit()));
  m_camera->SetVeryFast(kp::LoadQuickDraw());
  m_camera->JpegQuality(kp::LoadJpegQualityIndex());
  // The stored settings are looked up by camera name and must be loaded before the preset index in
  // them is selected.
  kp::LoadCameraSettings(m_cameraName, m_settings.camera);
  m_camera->Select_Preset(m_settings.camera.preset_index);

  const pellcam::CImagingParameters& p = m_camera->parameters;
  m_calibration.sampling_interval = p.pixel_size;
  m_calibration.magnification = p.magnification;
  m_calibration.linear_unit = p.length_unit;
  m_calibration.square_unit = p.area_unit;
  m_calibration.microns_per_unit = p.unit_scale;

  AllocateFrameBuffers();
  // An index of -1 means no encoder has been chosen, so the camera library is asked to fill one
  // in.
  if (m_compressorIndex == -1) m_camera->Encoders(nullptr, &m_compressorIndex);
  m_newWindowSize = QSize(m_camera->sensor_width, m_camera->sensor_height);
  return true;
}

// Needs a camera. Negative dimensions count as 0, since converted to size_t they would ask for
// enormous buffers. For a 1000 by 800 sensor without shift the sizes are 3,200,000, 4,800,000,
// 6,000 and 2,400,000 bytes; with shift the display buffer grows to 51,200,000 and the row buffer
// to 16,000.
void CKp9App::AllocateFrameBuffers() {
  const size_t w = static_cast<size_t>(std::max(m_camera->sensor_width, 0));
  const size_t h = static_cast<size_t>(std::max(m_camera->sensor_height, 0));
  const bool shift = m_camera->shift_kind != 0;
  m_frameBuffers[0].assign(w * h * (shift ? 64 : 4), 0);
  m_frameBuffers[1].assign(w * h * 6, 0);
  m_frameBuffers[2].assign(w * (shift ? 16 : 6), 0);
  m_frameBuffers[3].assign(w * h * 3, 0);
}

// The encoder index is stored even without a camera. A repeated call, as when ExitInstance follows
// a camera failure, does no more than that.
void CKp9App::DisconnectCamera() {
  kp::SaveCompressorIndex(m_compressorIndex);
  if (!m_camera) return;
  // The current preset lives in the camera object, so it is copied out before saving and before
  // the camera is deleted.
  m_settings.camera.preset_index = m_camera->presets.current;
  kp::SaveCameraSettings(m_cameraName, m_settings.camera);
  m_camera.reset();
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  for (auto& buffer : m_frameBuffers) std::vector<uint8_t>().swap(buffer);
  m_cameraName.clear();
}

std::string CKp9App::CameraFileName(const std::string& cameraName) {
  std::string out;
  out.reserve(cameraName.size());
  // Works byte by byte: "A/B:1" becomes "A_B_1", and a character encoded in two bytes above 127
  // becomes two underscores.
  for (unsigned char c : cameraName) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                      c == '.' || c == '-' || c == '_';
    out.push_back(keep ? static_cast<char>(c) : '_');
  }
  // An empty name ends here as well, since the search then finds nothing. Names such as ".." would
  // otherwise refer to a folder.
  if (out.find_first_not_of('.') == std::string::npos) return "_";
  return out;
}

// ---- shut-down ----

int CKp9App::ExitInstance(int exitCode) {
  // The order matters: ending the capture needs the camera to leave outlet mode, and disconnecting
  // updates the preset in m_settings before SaveSettings writes it.
  EndMultispectralCapture();
  DisconnectCamera();
  m_cameraLock.reset();
  m_documentLock.reset();
  bool saved = true;
  if (m_settingsLoaded) saved = SaveSettings(m_settings, LiveObjects());
  // The call stands before "&& saved" here and below, so each part is still written after an
  // earlier one has failed.
  if (m_pathsLoaded) saved = SavePaths() && saved;
  saved = kp::SaveFirstInstance(0) && saved;
  if (m_recentLoaded) saved = SaveRecentFiles() && saved;
  if (!saved) {
    // Nothing else would tell the user that this session's settings are lost.
    const QString path = QString::fromStdString(kp::sys::AppProfile().Path().string());
    std::fprintf(stderr, "Kp9: the settings could not be saved to %s\n", path.toLocal8Bit().constData());
    // Shown without a parent, because after a failed start-up there may be no main frame.
    kp::ui::MessageBox(nullptr, QStringLiteral("The settings could not be saved.\n") + path, QString(),
                       kp::ui::MB_OK | kp::ui::MB_ICONWARNING);
  }
  if (m_languagesStarted) {
    LangRemoveAll();
    LangShutdown();
    m_languagesStarted = false;
  }
  return exitCode;
}

// Hands out pointers to members and a lambda holding this object, so the result must not outlive
// the application. The bitmap source is read when the lambda runs, not when it is built.
LiveSettingsObjects CKp9App::LiveObjects() {
  LiveSettingsObjects live;
  live.lut = &m_lut;
  live.overlay = &m_overlay;
  live.apply_screen_gamma = [](int gamma) { kp::sys::ApplyScreenGamma(gamma); };
  live.load_overlay_bitmap = [this] { LoadOverlayBitmap(*this, m_settings.bitmap_overlay.bitmap_source); };
  return live;
}

// ---- windows ----

CView* CKp9App::FindLiveView() const {
  if (!m_template) return nullptr;
  for (CDocument* doc : m_template->GetDocuments()) {
    // The first document without a history decides, even if it has no view yet; the search does
    // not go on to another one.
    if (!doc->GetImageHistory()) return doc->GetFirstView();
  }
  return nullptr;
}

CView* CKp9App::GetActiveImageView() const {
  if (!m_mainFrame) return nullptr;
  CChildFrame* frame = m_mainFrame->ActiveChildFrame();
  if (!frame || !frame->GetActiveView()) return nullptr;
  CDocument* doc = frame->GetActiveView()->GetDocument();
  return doc ? doc->GetFirstView() : nullptr;
}

CDocument* CKp9App::OpenImageAsDocument(std::unique_ptr<CImageHistory> history, const QString& title) {
  if (!m_template || !history) return nullptr;
  CDocument* doc = m_template->CreateNewDocument();
  if (!doc) return nullptr;
  // Must precede the frame, which takes its size from here. A history without a current image
  // leaves the previous size in force.
  if (const CPlanarImage* image = history->GetCurrent()) {
    m_newWindowSize = QSize(image->GetWidth(), image->GetHeight());
  }
  doc->SetImageHistory(std::move(history));
  doc->SetTitle(title + QStringLiteral(" *"));
  doc->SetModifiedFlag(true);
  if (!m_template->CreateAndShowFrame(doc)) {
    // Without its frame the document would stay in the template unseen. The history has already
    // moved into it, so the caller cannot try again with the same one.
    m_template->RemoveDocument(doc);
    return nullptr;
  }
  return doc;
}

CDocument* CKp9App::OpenDocumentWithTitle(const QString& title, const QString& path) {
  if (!m_template) return nullptr;
  CDocument* doc = m_template->CreateNewDocument();
  auto* kdoc = dynamic_cast<CKp9Doc*>(doc);
  // The file is read before any window exists, so a failed read only has to drop the new document.
  // The removal tests doc, not kdoc, to cover a document of another class too.
  if (!kdoc || !kdoc->ReadFile(path, LoadStepCount())) {
    if (doc) m_template->RemoveDocument(doc);
    return nullptr;
  }
  kdoc->SetDatabaseCaption(title);
  kdoc->SetTitle(title);
  const CPlanarImage* image = kdoc->GetImageHistory()->GetCurrent();
  m_newWindowSize = QSize(image->GetWidth(), image->GetHeight());
  return m_template->ShowOpenedDocument(kdoc);
}

bool CKp9App::OpenFileByExtension(const QString& path) {
  if (!m_template) return false;
  CDocument* doc = m_template->OpenDocumentFile(path);
  if (!doc) return false;
  // Only a file that opened enters the list. The absolute path gives one entry to a file named
  // once relatively and once in full.
  AddToRecentFileList(QFileInfo(path).absoluteFilePath());
  // Say at once when the window holds less than the file.
  if (auto* kdoc = dynamic_cast<CKp9Doc*>(doc); kdoc && kdoc->SourceReductionInfo() && m_mainFrame) {
    m_mainFrame->StatusBar()->ShowNotice(ReductionNotice(*kdoc->SourceReductionInfo()));
  }
  return true;
}

void CKp9App::EndMultispectralCapture() {
  if (!m_multispectralSheet) return;
  delete m_multispectralSheet;
  // Cleared before the panels and the live view are told, because IsMultispectralRunning judges by
  // this pointer alone.
  m_multispectralSheet = nullptr;
  if (m_camera) m_camera->LeaveOutletMode();
  if (CCameraPanelsSink* panels = CameraPanels()) panels->SetPanelsEnabled(true);
  if (auto* live = dynamic_cast<CKp9View*>(FindLiveView())) live->SetLivePaused(false);
}

void CKp9App::OnFileNew() {
  // An image opened earlier may have left its own size here, so the sensor size is set again for
  // the live window.
  if (m_camera) m_newWindowSize = QSize(m_camera->sensor_width, m_camera->sensor_height);
  // An empty path asks for a new document. It gets the camera's name as its title only if it has
  // no image history, that is, if it is a live one.
  CDocument* doc = m_template ? m_template->OpenDocumentFile(QString()) : nullptr;
  if (doc && m_camera && !doc->GetImageHistory()) doc->SetTitle(QString::fromStdString(m_cameraName));
}

// ---- recent files ----

void CKp9App::LoadRecentFiles() {
  m_recentFiles.clear();
  const kp::sys::Profile& profile = kp::sys::AppProfile();
  for (int i = 1; i <= kRecentCount; ++i) {
    const std::string path = profile.GetProfileString(kRecentSection, "File" + std::to_string(i));
    if (!path.empty()) m_recentFiles << QString::fromStdString(path);
  }
  m_recentLoaded = true;
}

bool CKp9App::SaveRecentFiles() {
  kp::sys::Profile& profile = kp::sys::AppProfile();
  kp::sys::Profile::Batch batch(profile);
  bool written = true;
  for (int i = 1; i <= kRecentCount; ++i) {
    // Slots beyond the list are deleted, so a shortened list leaves no old entries: two files
    // write File1 and File2 and remove File3 and File4.
    const QString path = i <= m_recentFiles.size() ? m_recentFiles[i - 1] : QString();
    const std::string key = "File" + std::to_string(i);
    written = (path.isEmpty() ? profile.DeleteKey(kRecentSection, key)
                              : profile.WriteProfileString(kRecentSection, key, path.toStdString())) &&
              written;
  }
  return batch.Commit() && written;
}

void CKp9App::AddToRecentFileList(const QString& path) {
  // Removing first moves a known file to the front without a duplicate: adding c to a, b, c, d
  // gives c, a, b, d, while adding e gives e, a, b, c.
  m_recentFiles.removeAll(path);
  m_recentFiles.prepend(path);
  while (m_recentFiles.size() > kRecentCount) m_recentFiles.removeLast();
}

void CKp9App::OnOpenRecentFile(int id) {
  const int index = id - res::ID_FILE_MRU_FILE1;
  if (index < 0 || index >= m_recentFiles.size()) return;
  // A copy, because a successful open reorders the list and the index would then point to another
  // file.
  const QString path = m_recentFiles[index];
  // A file that no longer opens leaves the list.
  if (!OpenFileByExtension(path)) m_recentFiles.removeAll(path);
}

// ---- bar workspace ----

MdiTabSettings LoadMdiTabSettings(const kp::sys::Profile& profile) {
  // The last argument of each read is the value for a missing key, so a fresh profile gives tabs
  // and icons on, at the bottom.
  MdiTabSettings tabs;
  tabs.caption_style = profile.GetProfileInt(kSettings, "ControlBarCaption", 0);
  tabs.tabs = profile.GetProfileInt(kSettings, "MDITabs", 1) != 0;
  tabs.icons = profile.GetProfileInt(kSettings, "MDITabIcons", 1) != 0;
  tabs.location = profile.GetProfileInt(kSettings, "MDITabLocation", 0) == 1 ? 1 : 0;
  return tabs;
}

void CKp9App::LoadCustomState() { m_tabs = LoadMdiTabSettings(kp::sys::AppProfile()); }

// Uses the same section and keys as LoadMdiTabSettings; a key renamed in one place must be renamed
// in the other.
void CKp9App::SaveCustomState() {
  kp::sys::Profile& profile = kp::sys::AppProfile();
  profile.WriteProfileInt(kSettings, "ControlBarCaption", m_tabs.caption_style);
  profile.WriteProfileInt(kSettings, "MDITabs", m_tabs.tabs ? 1 : 0);
  profile.WriteProfileInt(kSettings, "MDITabIcons", m_tabs.icons ? 1 : 0);
  profile.WriteProfileInt(kSettings, "MDITabLocation", m_tabs.location);
}

}  // namespace kp

namespace kp {
// Defined here rather than in the header because converting to the base class needs the full
// CMainFrame type, which the header only declares.
CFrameHost* CKp9App::FrameHost() const { return m_mainFrame.get(); }
}  // namespace kp
