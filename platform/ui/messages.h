#pragma once
// Window messages by number, as the worker threads and windows of both programs
// exchange them: a target object keeps a handler table keyed by message number;
// PostMessage queues the message to the target's thread, SendMessage runs the
// handler at once (on the target's thread, blocking the caller when it is
// another thread).
#include <QEvent>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>

namespace kp::ui {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr unsigned WM_USER = 0x0400;
constexpr unsigned WM_APP = 0x8000;

class MessageEvent : public QEvent {
 public:
  MessageEvent(unsigned msg, WPARAM w, LPARAM l) : QEvent(EventType()), message(msg), wParam(w), lParam(l) {}
  static QEvent::Type EventType();

  unsigned message;
  WPARAM wParam;
  LPARAM lParam;
};

// The handler table of one object; lives as a child of it and filters its events.
class MessageTable : public QObject {
 public:
  using Handler = std::function<LRESULT(WPARAM, LPARAM)>;

  // The table of target, created on first use.
  static MessageTable* Of(QObject* target);

  void On(unsigned msg, Handler handler) { m_handlers[msg] = std::move(handler); }
  bool Has(unsigned msg) const { return m_handlers.count(msg) != 0; }
  // Runs the handler for msg; 0 when there is none.
  LRESULT Dispatch(unsigned msg, WPARAM w, LPARAM l);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit MessageTable(QObject* target);
  std::map<unsigned, Handler> m_handlers;
};

// Registers a handler on target's table.
void OnMessage(QObject* target, unsigned msg, MessageTable::Handler handler);

// Queues the message for target's thread. Safe from any thread while target
// lives; a message to an object deleted before delivery is dropped.
void PostMessage(QObject* target, unsigned msg, WPARAM w = 0, LPARAM l = 0);

// Runs the handler now. From another thread the caller blocks until target's
// thread has run it; that thread must not be waiting for the caller.
LRESULT SendMessage(QObject* target, unsigned msg, WPARAM w = 0, LPARAM l = 0);

}  // namespace kp::ui
