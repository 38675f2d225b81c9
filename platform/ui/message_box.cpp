/*
 * Passes each message box request to one replaceable service and returns its answer as an ID
 * constant. A service that was set comes first, then the fallback, then the built-in Qt boxes. The
 * recorder shows nothing: it logs the request and answers from its queue or by the button set.
 */
#include "platform/ui/message_box.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/ui/application_title.h"

namespace kp::ui {

namespace {

class QtMessageBoxes : public MessageBoxService {
 public:
  int Show(QWidget* parent, const QString& text, const QString& caption, unsigned type) override {
    QMessageBox box(parent);
    box.setText(text);
    box.setWindowTitle(caption.isEmpty() ? ApplicationTitle() : caption);
    // The type packs the icon in bits 4 to 7 and the button set in bits 0 to 3. For example 0x24
    // splits into 0x20, the question icon, and 0x4, Yes and No.
    switch (type & 0xF0) {
      case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
      case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
      case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
      case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
      default:
        break;
    }
    switch (type & 0x0F) {
      case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
      case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
      case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
      case MB_RETRYCANCEL:
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        break;
      default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    switch (box.exec()) {
      case QMessageBox::Ok:
        return IDOK;
      case QMessageBox::Yes:
        return IDYES;
      case QMessageBox::No:
        return IDNO;
      case QMessageBox::Retry:
        return IDRETRY;
      // Cancel arrives here, as does any result not listed above.
      default:
        return IDCANCEL;
    }
  }
};

QtMessageBoxes g_qtBoxes;
// Neither pointer is owned, so a service must be unset before it is destroyed, as
// RecordingMessageBoxes does in its destructor.
MessageBoxService* g_service = nullptr;
MessageBoxService* g_fallback = nullptr;
QString g_title;

}  // namespace

int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned type) {
  MessageBoxService* s = g_service ? g_service : g_fallback ? g_fallback : &g_qtBoxes;
  return s->Show(parent, text, caption, type);
}

void SetApplicationTitle(const QString& title) { g_title = title; }

// The name is looked up on each call, so a change to it shows as long as no title is set.
QString ApplicationTitle() { return g_title.isEmpty() ? QApplication::applicationName() : g_title; }

void SetMessageBoxService(MessageBoxService* service) { g_service = service; }

void SetFallbackMessageBoxService(MessageBoxService* service) { g_fallback = service; }

int RecordingMessageBoxes::Show(QWidget*, const QString& text, const QString& caption, unsigned type) {
  texts << text;
  // The caption is kept as passed: an empty one stays empty here and is not replaced by the
  // application title.
  captions << caption;
  types.push_back(type);
  if (!answers.empty()) {
    // A queued answer is returned as it is, without a check that the button set offers it.
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  // The icon bits are masked off first, so 0x34 counts as MB_YESNO and answers IDYES.
  switch (type & 0x0F) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return IDYES;
    case MB_RETRYCANCEL:
      return IDRETRY;
    default:
      return IDOK;
  }
}

}  // namespace kp::ui
