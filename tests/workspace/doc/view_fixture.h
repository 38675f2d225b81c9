#pragma once
// A view of a still document outside the application, with its client area
// at a chosen size, and the mouse driven on it as a user would.
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include <memory>

#include "workspace/doc/test_doc_fixture.h"

namespace kptest {

// The mouse on a view's client area, in client points.
struct ViewMouse {
  kp::CKp9View* view = nullptr;

  QWidget* Canvas() const {
    for (QWidget* w : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!qobject_cast<QScrollBar*>(w)) return w;
    }
    return nullptr;
  }
  // Zoom and scroll position.
  void Place(int zoom, QPoint scroll) {
    view->SetZoom(zoom, false, false);
    view->SetScrollPosition(scroll.x(), scroll.y());
  }
  // Client point of image point (x, y) at the current zoom and scroll.
  QPointF ClientOf(double x, double y) const {
    const QSize c = view->ClientSize();
    const QPoint s = view->ScrollPosition();
    return {x / view->InverseZoom() - s.x() + c.width() / 2, y / view->InverseZoom() - s.y() + c.height() / 2};
  }
  // The client point in the middle of pixel (x, y).
  QPointF At(int x, int y) const { return ClientOf(x + 0.5 * view->InverseZoom(), y + 0.5 * view->InverseZoom()); }

  void Send(QEvent::Type type, QPointF client, Qt::MouseButton button, Qt::MouseButtons held,
            Qt::KeyboardModifiers modifiers = {}) {
    QWidget* canvas = Canvas();
    QMouseEvent e(type, client, canvas->mapToGlobal(client), button, held, modifiers);
    QApplication::sendEvent(canvas, &e);
  }
  void Press(QPointF c, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton) {
    Send(QEvent::MouseButtonPress, c, b, b, m);
  }
  void Drag(QPointF c, Qt::KeyboardModifiers m = {}) { Send(QEvent::MouseMove, c, Qt::NoButton, Qt::LeftButton, m); }
  void Hover(QPointF c) { Send(QEvent::MouseMove, c, Qt::NoButton, Qt::NoButton); }
  void Release(QPointF c, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton) {
    Send(QEvent::MouseButtonRelease, c, b, Qt::NoButton, m);
  }
  void Click(QPointF c, Qt::KeyboardModifiers m = {}) {
    Hover(c);
    Press(c, m);
    Release(c, m);
  }
  void RightClick(QPointF c, Qt::KeyboardModifiers m = {}) {
    Press(c, m, Qt::RightButton);
    Release(c, m, Qt::RightButton);
  }
  void RightDoubleClick(QPointF c) {
    RightClick(c);
    Send(QEvent::MouseButtonDblClick, c, Qt::RightButton, Qt::RightButton);
    Release(c, {}, Qt::RightButton);
  }
};

struct ViewOnPicture : ViewMouse {
  ViewOnPicture(int imageWidth, int imageHeight, QSize client, std::unique_ptr<kp::CPlanarImage> image = nullptr) {
    doc.SetImageHistory(
        std::make_unique<kp::CImageHistory>(6, image ? std::move(image) : MakePicture(imageWidth, imageHeight)));
    owned = std::make_unique<kp::CKp9View>(nullptr, &doc);
    view = owned.get();
    view->resize(client + QSize(40, 40));
    view->show();
    QCoreApplication::processEvents();
    Canvas()->resize(client);
    view->OnInitialUpdate();
  }
  ~ViewOnPicture() { owned.reset(); }

  kp::CKp9Doc doc;
  std::unique_ptr<kp::CKp9View> owned;
};

}  // namespace kptest
