#include "workspace/doc/child_frame.h"

#include <QApplication>
#include <QMenu>
#include <QCloseEvent>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "workspace/doc/doc_template.h"

namespace kp {

CChildFrame::CChildFrame(QSize imageSize, QWidget* parent) : QMdiSubWindow(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
  resize(InitialSize(imageSize));
  // Each window's menu would claim Ctrl+F4 too, and a key claimed twice does
  // nothing: the main frame's one shortcut closes the active window.
  if (QMenu* menu = systemMenu()) {
    for (QAction* action : menu->actions()) {
      QList<QKeySequence> keys = action->shortcuts();
      if (keys.removeAll(QKeySequence(Qt::CTRL | Qt::Key_F4)) > 0) action->setShortcuts(keys);
    }
  }
}

CChildFrame::~CChildFrame() = default;

QSize CChildFrame::InitialSize(QSize imageSize) {
  if (imageSize.width() <= 0 || imageSize.height() <= 0) imageSize = QSize(800, 600);
  const double s = 800.0 / std::max(imageSize.width(), imageSize.height());
  const int scrollBar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int width = static_cast<int>(std::trunc(imageSize.width() * s)) + scrollBar + 12;
  const int height = static_cast<int>(std::trunc(imageSize.height() * s)) + scrollBar + 38;
  return {width, height};
}

void CChildFrame::SetView(CView* view) {
  m_view = view;
  view->setMinimumSize(kMinClient, kMinClient);
  setWidget(view);
}

void CChildFrame::closeEvent(QCloseEvent* event) {
  // The view prepares once, when the document's last window closes.
  if (m_view) {
    CDocument* doc = m_view->GetDocument();
    if (doc && doc->GetViews().size() == 1) {
      doc->SaveModified();
      if (CMultiDocTemplate* t = doc->GetDocTemplate()) t->CloseDocument(doc);
    }
  }
  event->accept();
  QMdiSubWindow::closeEvent(event);
}

}  // namespace kp
