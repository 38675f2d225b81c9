/*
 * Binds the File Open, live look-up table, Close All and options commands to lambdas that keep the
 * application object by reference, so that object must outlive its handlers. The table commands
 * share one pattern: take the table's own lock, pass values through pointers, release the lock,
 * and only then sleep or talk to the user. After a change of channel, a reset or a successful
 * load, a message posted to the histogram dock has the curve drawn again. Update handlers read the
 * table afresh, so check marks follow its state and not a copy kept here.
 */
#include "workspace/app/app_commands.h"

#include <QFileInfo>
#include <QMdiSubWindow>

#include <chrono>
#include <thread>

#include "image/image_history.h"
#include "measure/tools/measure_ui.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "resources/analysis/ids.h"
#include "workspace/app/app.h"
#include "workspace/doc/child_frame.h"
#include "workspace/doc/doc_template.h"
#include <QDockWidget>
#include "workspace/controls/file_dialog.h"
#include "workspace/controls/localisation.h"
#include "workspace/app/main_frame.h"

namespace kp {

namespace res = kp::analysis::res;

namespace {

constexpr char kOpenFilter[] = "PELLIX DADAVAV|*.kpf;*.bmp;*.jpg;*.tif;*.png||";
constexpr char kLutFilter[] = "LUT (*.LUT)|*.LUT||";
constexpr unsigned kCloseAllText = 62042;  // "All images will be closed without being saved! "

// Called after the lock's scope has ended, so a thread that waits for the table can take the lock
// during the sleep. Inside the scope the sleep would only hold that thread up longer.
void Yield() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Posted, not sent: the dock handles the message later from the event loop. Without a frame or a
// histogram dock nothing happens.
void HistogramChanged(CKp9App& app) {
  CMainFrame* frame = app.MainFrame();
  QDockWidget* bar = frame ? frame->Dock(CMainFrame::kHistogram) : nullptr;
  if (bar) kp::ui::PostMessage(bar, WM_HISTOGRAM_READY, 0, 0);
}

// Channel 0 stands for all three colours; 1, 2 and 3 are red, green and blue, as the command table
// in RegisterAppCommands pairs them.
void SetChannel(CKp9App& app, int channel) {
  pellcam::CLiveLut& lut = app.LiveLut();
  {
    std::lock_guard<std::recursive_mutex> hold(lut.lock);
    lut.Channel_Set(&channel);
  }
  Yield();
  HistogramChanged(app);
}

int EditedChannel(CKp9App& app) {
  pellcam::CLiveLut& lut = app.LiveLut();
  int channel = 0;
  {
    std::lock_guard<std::recursive_mutex> hold(lut.lock);
    lut.Channel_Get(&channel);
  }
  Yield();
  return channel;
}

// Resets the curve of the channel being edited, or all three when that channel is 0. Reading,
// changing and writing happen under one lock, so no other holder of the lock can change the table
// in between.
void ResetCurves(CKp9App& app) {
  pellcam::CLiveLut& lut = app.LiveLut();
  {
    std::lock_guard<std::recursive_mutex> hold(lut.lock);
    int channel = 0;
    lut.Channel_Get(&channel);
    int inv[3];
    float x1[3], y1[3], x2[3], y2[3];
    // Set takes all three channels at once, so the current values are read first and the channels
    // that are not reset go back as they were.
    lut.Get(&inv[0], &x1[0], &y1[0], &x2[0], &y2[0], &inv[1], &x1[1], &y1[1], &x2[1], &y2[1], &inv[2], &x1[2], &y1[2],
            &x2[2], &y2[2]);
    for (int c = 0; c < 3; ++c) {
      // The arrays count from 0 but the channels from 1: with channel 2 only c = 1, green,
      // matches, while channel 0 matches each c.
      if (channel == 0 || channel == c + 1) {
        inv[c] = 0;
        x1[c] = 0.0f;
        y1[c] = 0.0f;
        x2[c] = 1.0f;
        y2[c] = 1.0f;
      }
    }
    // Set checks the curves and regenerates the tables.
    lut.Set(&inv[0], &x1[0], &y1[0], &x2[0], &y2[0], &inv[1], &x1[1], &y1[1], &x2[1], &y2[1], &inv[2], &x1[2], &y1[2],
            &x2[2], &y2[2]);
  }
  Yield();
  HistogramChanged(app);
}

// Loads or saves the table through one dialog. The dialog and the failure message both run outside
// the lock, so the table is not held while the user decides.
void PersistLut(CKp9App& app, bool load) {
  CFileDialogEx dialog(load, QStringLiteral("LUT"), QString(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       QString::fromLatin1(kLutFilter), app.MainFrame());
  if (dialog.DoModal() != kp::ui::IDOK) return;
  pellcam::CLiveLut& lut = app.LiveLut();
  const QString path = dialog.GetPathName();
  int done = 0;
  {
    std::lock_guard<std::recursive_mutex> hold(lut.lock);
    done = lut.Persist(path.toStdString(), load ? 1 : 0);
  }
  Yield();
  if (!done) {
    // A failed save keeps any old file; either way the user must know.
    kp::ui::MessageBox(
        app.MainFrame(),
        (load ? QStringLiteral("Failed to load look-up table.\n") : QStringLiteral("Failed to save look-up table.\n")) +
            path,
        QString(), kp::ui::MB_OK | kp::ui::MB_ICONWARNING);
    return;
  }
  if (load) HistogramChanged(app);
}

// A document counts as an image only when it has an image history; without a document template
// there is none to look at.
bool AnyImageDocument(CKp9App& app) {
  if (!app.DocTemplate()) return false;
  for (CDocument* doc : app.DocTemplate()->GetDocuments()) {
    if (doc->GetImageHistory()) return true;
  }
  return false;
}

// Uses the template without testing it: the command's update handler enables it only when
// AnyImageDocument has found a template with an image in it.
void CloseAllImages(CKp9App& app) {
  QString text;
  LangLoadString(kCloseAllText, text);
  if (kp::ui::MessageBox(app.MainFrame(), text, QString(), kp::ui::MB_OKCANCEL | kp::ui::MB_ICONWARNING) !=
      kp::ui::IDOK)
    return;
  for (CDocument* doc : app.DocTemplate()->GetDocuments()) {
    if (!doc->GetImageHistory()) continue;
    // The user has just agreed to lose the changes, so the document is marked unchanged before its
    // window is told to close.
    doc->SetModifiedFlag(false);
    if (CView* view = doc->GetFirstView()) {
      // The close is queued and runs from the event loop, so no window goes away while this loop
      // still walks the documents.
      if (CChildFrame* frame = view->GetParentFrame())
        QMetaObject::invokeMethod(frame, &QWidget::close, Qt::QueuedConnection);
    }
  }
}

}  // namespace

QStringList OnFileOpen(CKp9App& app) {
  CFileDialogEx dialog(true, QString(), QString(),
                       OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST,
                       QString::fromLatin1(kOpenFilter), app.MainFrame());
  if (dialog.DoModal() != kp::ui::IDOK) return {};
  const QStringList paths = dialog.GetPathNames();
  for (const QString& path : paths) app.OpenFileByExtension(path);
  return paths;
}

void RegisterAppCommands(CKp9App& app) {
  auto always = [](kp::ui::CCmdUI& ui) { ui.Enable(true); };
  app.OnCommand(res::ID_FILE_OPEN, [&app] { OnFileOpen(app); });

  app.OnCommand(res::ID_LUT_APPLY, [&app] {
    pellcam::CLiveLut& lut = app.LiveLut();
    int on = 0;
    {
      std::lock_guard<std::recursive_mutex> hold(lut.lock);
      lut.Apply_Get(&on);
    }
    Yield();
    // Any non-zero state turns into 0, and 0 turns into 1.
    on = on ? 0 : 1;
    {
      std::lock_guard<std::recursive_mutex> hold(lut.lock);
      lut.Apply_Set(&on);
    }
    Yield();
  });
  app.OnUpdateCommandUI(res::ID_LUT_APPLY, [&app](kp::ui::CCmdUI& ui) {
    pellcam::CLiveLut& lut = app.LiveLut();
    int on = 0;
    {
      std::lock_guard<std::recursive_mutex> hold(lut.lock);
      lut.Apply_Get(&on);
    }
    ui.Enable(true);
    ui.SetCheck(on ? 1 : 0);
  });
  const std::pair<int, int> channels[] = {
      {res::ID_LUT_RED, 1}, {res::ID_LUT_GREEN, 2}, {res::ID_LUT_BLUE, 3}, {res::ID_LUT_ALL, 0}};
  for (auto [id, channel] : channels) {
    // The init capture gives each lambda its own copy of the channel; the loop's variable is gone
    // by the time the command runs.
    app.OnCommand(id, [&app, channel = channel] { SetChannel(app, channel); });
    app.OnUpdateCommandUI(id, [&app, channel = channel](kp::ui::CCmdUI& ui) {
      ui.Enable(true);
      ui.SetCheck(EditedChannel(app) == channel ? 1 : 0);
    });
  }
  app.OnCommand(res::ID_LUT_RESET, [&app] { ResetCurves(app); });
  app.OnUpdateCommandUI(res::ID_LUT_RESET, always);
  app.OnCommand(res::ID_LUT_LOAD, [&app] { PersistLut(app, true); });
  app.OnCommand(res::ID_LUT_SAVE, [&app] { PersistLut(app, false); });

  app.OnCommand(res::ID_FILE_CLOSE_ALL, [&app] { CloseAllImages(app); });
  app.OnUpdateCommandUI(res::ID_FILE_CLOSE_ALL, [&app](kp::ui::CCmdUI& ui) { ui.Enable(AnyImageDocument(app)); });

  app.OnCommand(res::ID_OPTIONS_MEASURE, [&app] { RunMeasureOptions(app, app.MainFrame()); });
  app.OnUpdateCommandUI(res::ID_OPTIONS_MEASURE, always);
  app.OnCommand(res::ID_OPTIONS_CELL_COUNT, [&app] { RunCellCountOptions(app.MainFrame()); });
  app.OnUpdateCommandUI(res::ID_OPTIONS_CELL_COUNT, always);
}

}  // namespace kp
