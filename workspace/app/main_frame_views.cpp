// The main frame's view modes: each toolbar and docking bar on and off, the
// MDI tab options, the tab menu's Close, full screen, Simple Mode and Enable
// All.
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "resources/analysis/ids.h"
#include "workspace/app/app.h"
#include "workspace/app/main_frame.h"
#include "workspace/app/status_bar.h"
#include "workspace/controls/toolbars.h"

namespace kp {

namespace res = kp::analysis::res;

namespace {

// The command of each toolbar and the toolbar's resource id.
constexpr std::pair<int, int> kToolBarCommands[] = {
    {res::ID_VIEW_TOOLBAR, res::IDR_TOOLBAR_STANDARD},
    {res::ID_VIEW_PROCESSING_TOOLBAR, res::IDR_TOOLBAR_PROCESSING},
    {res::ID_VIEW_MEASUREMENT_TOOLBAR, res::IDR_TOOLBAR_MEASUREMENT},
    {res::ID_VIEW_ANNOTATION_TOOLBAR, res::IDR_TOOLBAR_ANNOTATION},
};

// The sizing bars; their ids are also the commands that show and hide them.
constexpr int kSizingBarIds[] = {CMainFrame::kHelpDesk, CMainFrame::kDatabase, CMainFrame::kMeasurementResult,
                                 CMainFrame::kPhotometry, CMainFrame::kHistogram};

// A bar shown again is given at least this width.
constexpr int kMinBarWidth = 150;

}  // namespace

std::vector<QWidget*> CMainFrame::ViewModeBars() const {
  std::vector<QWidget*> bars{m_status, Dock(kControlPanel)};
  for (int id : kSizingBarIds) bars.push_back(Dock(id));
  for (const auto& [command, toolbar] : kToolBarCommands) bars.push_back(ToolBar(toolbar));
  return bars;
}

void CMainFrame::RegisterViewModeCommands() {
  // A bar counts as shown unless it was hidden: a frame not yet on screen
  // shows nothing, yet its bars are on.
  auto toggle = [this](int id, std::function<QWidget*()> bar) {
    OnCommand(id, [bar] {
      if (QWidget* w = bar()) w->setVisible(w->isHidden());
    });
    OnUpdateCommandUI(id, [bar](kp::ui::CCmdUI& ui) {
      QWidget* w = bar();
      ui.Enable(w != nullptr);
      ui.SetCheck(w && !w->isHidden() ? 1 : 0);
    });
  };
  for (const auto& [command, toolbar] : kToolBarCommands) {
    toggle(command, [this, toolbar = toolbar] { return static_cast<QWidget*>(ToolBar(toolbar)); });
  }
  for (int id : kSizingBarIds) toggle(id, [this, id] { return static_cast<QWidget*>(Dock(id)); });
  toggle(kControlPanel, [this] { return static_cast<QWidget*>(Dock(kControlPanel)); });

  MdiTabSettings* tabs = &m_app.TabSettings();
  auto whileTabs = [tabs](kp::ui::CCmdUI& ui) { ui.Enable(tabs->tabs); };
  OnCommand(res::ID_VIEW_TABS, [this, tabs] {
    tabs->tabs = !tabs->tabs;
    ApplyMdiTabs();
  });
  OnUpdateCommandUI(res::ID_VIEW_TABS, [tabs](kp::ui::CCmdUI& ui) { ui.SetCheck(tabs->tabs ? 1 : 0); });
  OnCommand(res::ID_TAB_ICONS, [this, tabs] {
    tabs->icons = !tabs->icons;
    ApplyMdiTabs();
  });
  OnUpdateCommandUI(res::ID_TAB_ICONS, [whileTabs, tabs](kp::ui::CCmdUI& ui) {
    whileTabs(ui);
    ui.SetCheck(tabs->icons ? 1 : 0);
  });
  for (const auto& [id, location] : {std::pair{res::ID_TABS_TOP, 1}, std::pair{res::ID_TABS_BOTTOM, 0}}) {
    OnCommand(id, [this, tabs, location = location] {
      tabs->location = location;
      ApplyMdiTabs();
    });
    OnUpdateCommandUI(id, [whileTabs, tabs, location = location](kp::ui::CCmdUI& ui) {
      whileTabs(ui);
      ui.SetRadio(tabs->location == location);
    });
  }

  // The window whose tab was right-clicked, not the active one; it closes
  // once the menu has gone, as a posted close would.
  OnCommand(res::ID_TAB_CLOSE, [this] {
    if (QMdiSubWindow* w = m_tabWindow) QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
  });
  OnUpdateCommandUI(res::ID_TAB_CLOSE, [this](kp::ui::CCmdUI& ui) { ui.Enable(!m_tabWindow.isNull()); });

  OnCommand(res::ID_VIEW_FULL_SCREEN, [this] { OnFullScreen(); });
  OnUpdateCommandUI(res::ID_VIEW_FULL_SCREEN, [this](kp::ui::CCmdUI& ui) { ui.SetCheck(m_fullScreen ? 1 : 0); });
  OnCommand(res::ID_VIEW_BAR_CAPTIONS, [this] {
    m_barCaptionText = !m_barCaptionText;
    ApplyBarCaptions();
  });
  OnUpdateCommandUI(res::ID_VIEW_BAR_CAPTIONS, [this](kp::ui::CCmdUI& ui) { ui.SetCheck(m_barCaptionText ? 1 : 0); });
  OnCommand(res::ID_VIEW_SIMPLE_MODE, [this] { ApplySimpleMode(); });
  OnCommand(res::ID_VIEW_ENABLE_ALL, [this] { ApplyEnableAll(); });
}

void CMainFrame::ApplyBarCaptions() {
  // The caption is kept aside while its text is off; a language switch sets
  // the new caption, which is then put aside again.
  static const char kCaption[] = "kp_caption";
  for (int id : kSizingBarIds) {
    QDockWidget* dock = Dock(id);
    if (!dock) continue;
    if (m_barCaptionText) {
      if (dock->windowTitle().isEmpty()) dock->setWindowTitle(dock->property(kCaption).toString());
    } else if (!dock->windowTitle().isEmpty()) {
      dock->setProperty(kCaption, dock->windowTitle());
      dock->setWindowTitle(QString());
    }
  }
}

void CMainFrame::ApplyEnableAll() {
  m_app.TabSettings().tabs = true;
  ApplyMdiTabs();
  for (QWidget* bar : ViewModeBars()) {
    if (bar) bar->show();
  }
  // Bars hidden since the frame was laid out come back squeezed: each gets
  // the width its contents ask for, at least the least bar width.
  QList<QDockWidget*> narrow;
  QList<int> widths;
  for (int id : kSizingBarIds) {
    QDockWidget* dock = Dock(id);
    if (!dock || dock->isFloating()) continue;
    const int wanted = std::max(kMinBarWidth, dock->widget() ? dock->widget()->sizeHint().width() : 0);
    if (dock->width() >= wanted) continue;
    narrow << dock;
    widths << wanted;
  }
  if (!narrow.isEmpty()) resizeDocks(narrow, widths, Qt::Horizontal);
  if (m_taskPane) {
    for (int group = 1; group <= 7; ++group) m_taskPane->SetGroupCollapsed(group, false);
  }
}

void CMainFrame::OnFullScreen() {
  const std::vector<QWidget*> bars = ViewModeBars();
  MdiTabSettings& tabs = m_app.TabSettings();
  if (!m_fullScreen) {
    m_savedBars.assign(bars.size(), false);
    for (size_t i = 0; i < bars.size(); ++i) {
      m_savedBars[i] = bars[i] && !bars[i]->isHidden();
      if (bars[i]) bars[i]->hide();
    }
    m_savedTabs = tabs.tabs;
    tabs.tabs = false;
    ApplyMdiTabs();
    m_wasMaximised = isMaximized();
    m_fullScreen = true;
    // The menu bar is part of the window, so it stays.
    showFullScreen();
  } else {
    m_fullScreen = false;
    if (m_wasMaximised) {
      showMaximized();
    } else {
      showNormal();
    }
    for (size_t i = 0; i < bars.size() && i < m_savedBars.size(); ++i) {
      if (bars[i]) bars[i]->setVisible(m_savedBars[i]);
    }
    tabs.tabs = m_savedTabs;
    ApplyMdiTabs();
  }
  activateWindow();
  setFocus();
}

}  // namespace kp
