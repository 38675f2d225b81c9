/*
 * Gives any QObject a table of numbered message handlers, held by a child object that filters the
 * target's events. Posted messages travel as a MessageEvent through the event queue and their
 * results are dropped; sent ones call Dispatch directly, or on the target's thread while the
 * caller waits.
 */
#include "platform/ui/messages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace kp::ui {

QEvent::Type MessageEvent::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

MessageTable::MessageTable(QObject* target) : QObject(target) {
  setObjectName(QStringLiteral("kp_message_table"));
  target->installEventFilter(this);
}

MessageTable* MessageTable::Of(QObject* target) {
  // Only direct children are searched, so a table belonging to a child object is not mistaken for
  // the target's own.
  if (auto* t = target->findChild<MessageTable*>(QStringLiteral("kp_message_table"), Qt::FindDirectChildrenOnly))
    return t;
  return new MessageTable(target);
}

LRESULT MessageTable::Dispatch(unsigned msg, WPARAM w, LPARAM l) {
  auto it = m_handlers.find(msg);
  if (it == m_handlers.end()) return 0;
  return it->second(w, l);
}

bool MessageTable::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && event->type() == MessageEvent::EventType()) {
    auto* m = static_cast<MessageEvent*>(event);
    Dispatch(m->message, m->wParam, m->lParam);
    // The event is consumed even when no handler is registered for its message.
    return true;
  }
  return false;
}

void OnMessage(QObject* target, unsigned msg, MessageTable::Handler handler) {
  MessageTable::Of(target)->On(msg, std::move(handler));
}

void PostMessage(QObject* target, unsigned msg, WPARAM w, LPARAM l) {
  if (!target) return;
  QCoreApplication::postEvent(target, new MessageEvent(msg, w, l));
}

LRESULT SendMessage(QObject* target, unsigned msg, WPARAM w, LPARAM l) {
  if (!target) return 0;
  if (target->thread() == QThread::currentThread()) return MessageTable::Of(target)->Dispatch(msg, w, l);
  LRESULT result = 0;
  // The lambda may capture locals by reference because this call blocks until it has run, which
  // needs a running event loop in the target's thread.
  QMetaObject::invokeMethod(
      target, [&] { result = MessageTable::Of(target)->Dispatch(msg, w, l); }, Qt::BlockingQueuedConnection);
  return result;
}

}  // namespace kp::ui
