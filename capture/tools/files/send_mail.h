#pragma once
// The mail sender of the camera report, and About's Send Email: the report is written to the desktop
// and handed to the desktop's mail client as an attachment named "korCameraStat.txt", subject
// "Korvane Camera Questions". User-interface thread only.
#include <QString>

#include "platform/korcamapi/korcamapi.h"

class QWidget;

namespace kp::capture {

class KorSendMail {
 public:
  // Looks the default mail client up.
  KorSendMail();
  virtual ~KorSendMail() = default;

  // Send's result when the hand-over found no mail program to give the message to.
  static constexpr int kNoMailProgram = 3;

  // 1 and the client's name in name (when given) when a default client is known, or else the
  // hand-over program is installed ("xdg-email"); 0 otherwise.
  int GetDefaultClient(QString* name) const;
  // recipient: "SMTP:" + address, or empty; body may be empty; attachment: the file to attach, or
  // empty. 0 on success; -1 when the mail program is missing; another failure's code otherwise.
  // -1 and every failure but 1 and kNoMailProgram are reported in message boxes; 1 passes silently,
  // kNoMailProgram is reported by the caller (it says where the report is).
  virtual int Send(const QString& recipient, const QString& body, const QString& attachment);

 private:
  int m_clientFound = 0;
  QString m_clientName;
};

// About's Send Email: writes the report of every attached camera (camera: the console's own, or
// null) to "KoCameraInfo.txt" on the desktop and mails it to supportAddress, or says where the file
// was saved when no mail client is known. Returns the path of the report file.
QString SendCameraReport(QWidget* parent, KORCAM_HANDLE camera, const QString& supportAddress);

}  // namespace kp::capture
