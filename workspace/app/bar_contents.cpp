/*
 * Builds the histogram bar, the help pane and the zoom window and ties them to the main frame. The
 * histogram's buttons run and query commands through the frame's router, and a message to its dock
 * refreshes curve and buttons. The zoom window is fed by an event filter on the whole application.
 * The lambdas keep the application and the frame by reference or pointer, so both must outlive
 * these widgets.
 */
#include "workspace/app/bar_contents.h"

#include <QApplication>
#include <QDockWidget>
#include <QMouseEvent>

#include "platform/ui/messages.h"
#include "workspace/app/app.h"
#include "workspace/app/main_frame.h"
#include "workspace/bars/help/output_bar.h"
#include "workspace/bars/histogram/histogram_bar.h"
#include "workspace/controls/localisation.h"
#include "workspace/controls/zoom_wnd.h"
#include "workspace/doc/kp9_view.h"
#include "resources/analysis/ids.h"
#include "workspace/model/data_paths.h"

namespace kp {

namespace {

// Feeds the zoom window the cursor while it moves over an image view.
class ZoomFeeder : public QObject {
 public:
  ZoomFeeder(CZoomWnd* wnd, QObject* parent) : QObject(parent), m_wnd(wnd) {}

 protected:
  // Returning false passes the event on, so the filter watches the mouse without taking anything
  // from the widgets.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseMove && m_wnd->IsShown()) {
      // The event may belong to a child widget inside the view, so the parents are searched too.
      for (QObject* o = watched; o; o = o->parent()) {
        if (dynamic_cast<CKp9View*>(o)) {
          const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
          m_wnd->Magnify(at.x(), at.y());
          break;
        }
      }
    }
    return false;
  }

 private:
  CZoomWnd* m_wnd;
};

}  // namespace

void InstallBarContents(CKp9App& app, CMainFrame& frame) {
  CMainFrame* f = &frame;
  auto* histogram = new CHistogramBar(
      app.LiveLut(), [&app](int i) -> pellcam::CHistogram& { return app.Histogram(i); },
      [f](int id) { f->Router().Execute(id); },
      [f](int id) {
        const kp::ui::CCmdUI ui = f->Router().Query(id);
        // A check value other than 1 is reported as unchecked.
        return std::pair<bool, bool>(ui.m_enabled, ui.m_check == 1);
      });
  frame.SetDockContent(CMainFrame::kHistogram, histogram);
  if (QDockWidget* dock = frame.Dock(CMainFrame::kHistogram)) {
    kp::ui::OnMessage(dock, WM_HISTOGRAM_READY, [histogram](kp::ui::WPARAM w, kp::ui::LPARAM) -> kp::ui::LRESULT {
      // The message's first parameter is the index of the histogram that changed.
      histogram->Curve()->Notify(static_cast<int>(w));
      histogram->UpdateButtons();
      return 0;
    });
  }

  const QString folder = QString::fromStdString(LangGetHelpFolder(GetHelpFolder()));
  // No parent is needed: the dock takes ownership when the pane becomes its content.
  auto* help = new COutputBar(folder, nullptr);
  frame.SetDockContent(CMainFrame::kHelpDesk, help);
  auto* zoom = new CZoomWnd(&frame);
  zoom->setWindowFlag(Qt::Tool);
  // With the zoom window as its parent, the filter is deleted together with the window it points
  // to.
  qApp->installEventFilter(new ZoomFeeder(zoom, zoom));
  app.OnCommand(kp::analysis::res::ID_VIEW_ZOOM_PREVIEW, [zoom] { zoom->ShowPreview(); });
  app.OnUpdateCommandUI(kp::analysis::res::ID_VIEW_ZOOM_PREVIEW, [zoom](kp::ui::CCmdUI& ui) {
    ui.Enable(true);
    ui.SetCheck(zoom->IsShown() ? 1 : 0);
  });

  frame.SetHelpNavigator([help](const QString& path) {
    // The language may have changed since the pane was made.
    help->SetHelpFolder(QString::fromStdString(LangGetHelpFolder(GetHelpFolder())));
    help->Navigate(path);
  });
}

}  // namespace kp
