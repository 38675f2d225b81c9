#include "capture/tools/files/send_mail.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "capture/model/camera_report.h"
#include "platform/system/folders.h"
#include "platform/system/mail.h"
#include "platform/ui/application_title.h"
#include "platform/ui/message_box.h"

namespace kp::capture {
namespace {

// The mail client may read the attachment after the hand-over returns: it gets a copy of its own,
// under the name the mail shows, which stays until the next report.
QString AttachmentCopy(const QString& path) {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/report");
  if (!QDir().mkpath(dir)) return QString();
  const QString copy = dir + QStringLiteral("/korCameraStat.txt");
  QFile::remove(copy);
  return QFile::copy(path, copy) ? copy : QString();
}

}  // namespace

KorSendMail::KorSendMail() {
  std::string client = kp::sys::DefaultMailClient();
  // No default mail handler registered: the hand-over program still finds the user's mail program.
  if (client.empty() && kp::sys::MailProgramFound()) client = "xdg-email";
  if (!client.empty()) {
    m_clientName = QString::fromStdString(client);
    m_clientFound = 1;
  }
}

int KorSendMail::GetDefaultClient(QString* name) const {
  if (m_clientFound && name) *name = m_clientName;
  return m_clientFound;
}

int KorSendMail::Send(const QString& recipient, const QString& body, const QString& attachment) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QString address = recipient;
  if (address.startsWith(QStringLiteral("SMTP:"))) address = address.mid(5);
  QString attach;
  if (!attachment.isEmpty()) {
    attach = AttachmentCopy(attachment);
    if (attach.isEmpty()) attach = attachment;  // the mail program reports a missing file
  }
  const int result =
      kp::sys::ComposeMail(address.toStdString(), "Korvane Camera Questions", body.toStdString(), attach.toStdString());
  QApplication::restoreOverrideCursor();
  const QString title = kp::ui::ApplicationTitle();
  // 3: the hand-over found no mail program; the caller says where the report is.
  if (result == -1) {
    kp::ui::MessageBox(nullptr, QStringLiteral("Cannot MAPI32.dll\n"), title);
  } else if (result != 0 && result != 1 && result != kNoMailProgram) {
    // 1 passes without a word, as the mail interface's user abort does.
    kp::ui::MessageBox(nullptr, QStringLiteral("Cannot send the mail\n"), title);
  }
  return result;
}

QString SendCameraReport(QWidget* parent, KORCAM_HANDLE camera, const QString& supportAddress) {
  QString folder = QString::fromStdString(kp::sys::DesktopFolder());
  if (folder.isEmpty() || !QDir().mkpath(folder)) folder = QStringLiteral(".");
  const QString path = folder + QStringLiteral("/KoCameraInfo.txt");
  KorSendMail sender;
  CCameraReport report(camera);
  report.WriteFile(path.toStdString(), 0);
  if (sender.GetDefaultClient(nullptr) &&
      sender.Send(QStringLiteral("SMTP:") + supportAddress, QString(), path) != KorSendMail::kNoMailProgram) {
    QFile::remove(path);
  } else {
    kp::ui::MessageBox(parent,
                       QStringLiteral("No Email Client is detected in your computer. The Korvane Camera Information is "
                                      "saved in ") +
                           path + QStringLiteral(". Please send this file along with your question to:") +
                           supportAddress,
                       kp::ui::ApplicationTitle());
  }
  return path;
}

}  // namespace kp::capture
