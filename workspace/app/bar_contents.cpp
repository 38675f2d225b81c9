#include "workspace/app/bar_contents.h"

#include <QDockWidget>

#include "platform/ui/messages.h"
#include "workspace/app/app.h"
#include "workspace/app/main_frame.h"
#include "workspace/bars/help/output_bar.h"
#include "workspace/bars/histogram/histogram_bar.h"
#include "workspace/controls/localisation.h"
#include "workspace/model/data_paths.h"

namespace kp {

void InstallBarContents(CKp9App& app, CMainFrame& frame) {
  CMainFrame* f = &frame;
  auto* histogram = new CHistogramBar(
      app.LiveLut(), [&app](int i) -> pellcam::CHistogram& { return app.Histogram(i); },
      [f](int id) { f->Router().Execute(id); },
      [f](int id) {
        const kp::ui::CCmdUI ui = f->Router().Query(id);
        return std::pair<bool, bool>(ui.m_enabled, ui.m_check == 1);
      });
  frame.SetDockContent(CMainFrame::kHistogram, histogram);
  if (QDockWidget* dock = frame.Dock(CMainFrame::kHistogram)) {
    kp::ui::OnMessage(dock, WM_HISTOGRAM_READY, [histogram](kp::ui::WPARAM w, kp::ui::LPARAM) -> kp::ui::LRESULT {
      histogram->Curve()->Notify(static_cast<int>(w));
      histogram->UpdateButtons();
      return 0;
    });
  }

  const QString folder = QString::fromStdString(GetHelpFolder() + LangGetHelpFolderName());
  auto* help = new COutputBar(folder, nullptr);
  frame.SetDockContent(CMainFrame::kHelpDesk, help);
  frame.SetHelpNavigator([help](const QString& path) {
    // The language may have changed since the pane was made.
    help->SetHelpFolder(QString::fromStdString(GetHelpFolder() + LangGetHelpFolderName()));
    help->Navigate(path);
  });
}

}  // namespace kp
