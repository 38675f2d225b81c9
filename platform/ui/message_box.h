#pragma once
// One service shows every message box of a program, so tests can replace it
// with a recorder that answers from a script.
#include <QString>
#include <QStringList>

#include <deque>

class QWidget;

namespace kp::ui {

// Button sets and icons (combine one of each).
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDRETRY = 4;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // Shows the box modally and returns the answer. An empty caption means the
  // application's name.
  virtual int Show(QWidget* parent, const QString& text, const QString& caption, unsigned type) = 0;
};

// Shows through the current service (the Qt one unless a test set another).
int MessageBox(QWidget* parent, const QString& text, const QString& caption = QString(), unsigned type = MB_OK);

// Replaces the service; null restores the fallback. The caller keeps ownership.
void SetMessageBoxService(MessageBoxService* service);
// The service used when none is set: the Qt boxes unless replaced here (test
// programs put one that never blocks); null restores the Qt boxes.
void SetFallbackMessageBoxService(MessageBoxService* service);

// For tests: records every box and answers from a queue (or with the default
// answer of the button set: IDOK, IDYES, or IDRETRY when the queue is empty).
class RecordingMessageBoxes : public MessageBoxService {
 public:
  RecordingMessageBoxes() { SetMessageBoxService(this); }
  ~RecordingMessageBoxes() override { SetMessageBoxService(nullptr); }

  int Show(QWidget* parent, const QString& text, const QString& caption, unsigned type) override;

  std::deque<int> answers;
  QStringList texts;
  QStringList captions;
  std::deque<unsigned> types;
};

}  // namespace kp::ui
