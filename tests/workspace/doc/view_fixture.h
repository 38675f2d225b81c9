#pragma once
// A view of a still document outside the application, with its client area
// at a chosen size, and the mouse driven on it as a user would.
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include <memory>

#include "workspace/doc/test_doc_fixture.h"

namespace kptest {

struct ViewOnPicture {
  ViewOnPicture(int imageWidth, int imageHeight, QSize client, std::unique_ptr<kp::CPlanarImage> image = nullptr) {
    doc.SetImageHistory(
        std::make_unique<kp::CImageHistory>(6, image ? std::move(image) : MakePicture(imageWidth, imageHeight)));
    view = std::make_unique<kp::CKp9View>(nullptr, &doc);
    view->resize(client + QSize(40, 40));
    view->show();
    QCoreApplication::processEvents();
    Canvas()->resize(client);
    view->OnInitialUpdate();
  }
  ~ViewOnPicture() { view.reset(); }

  QWidget* Canvas() const {
    for (QWidget* w : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!qobject_cast<QScrollBar*>(w)) return w;
    }
    return nullptr;
  }
  // Zoom and scroll such that image pixel (0, 0) starts at client `origin`.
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
    Press(c, m);
    Release(c, m);
  }
  void RightDoubleClick(QPointF c) {
    Press(c, {}, Qt::RightButton);
    Release(c, {}, Qt::RightButton);
    Send(QEvent::MouseButtonDblClick, c, Qt::RightButton, Qt::RightButton);
    Release(c, {}, Qt::RightButton);
  }

  kp::CKp9Doc doc;
  std::unique_ptr<kp::CKp9View> view;
};

}  // namespace kptest
