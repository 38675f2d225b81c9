/*
 * Converts a chosen batch of files on a worker thread and reports the outcome in a status line.
 * SelectFiles stores the list, StartConversion copies the options and starts the thread, and the
 * thread posts messages that OnStatus turns into text. Clearing m_running asks the worker to stop,
 * while a joinable m_worker is what marks a conversion as in progress. That state ends only when
 * OnStatus handles the final message, joins the thread and clears the batch.
 */
#include "image/dialogs/dlg_file_format_convert.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <vector>

#include "platform/ui/messages.h"

namespace kp {

using kp::ui::LPARAM;
using kp::ui::WPARAM;

CDlgFileFormatConvert::CDlgFileFormatConvert(QWidget* parent) : CDialog(kResourceId, parent) {
  setWindowTitle(QStringLiteral("Convert File Format"));
  m_choose = [this] {
    return QFileDialog::getOpenFileNames(this, QString(), QString(), QStringLiteral("PELLIX DADAVAV (*.kpf)"));
  };
  auto* group = new QGroupBox(QStringLiteral("From KPF to:"), this);
  auto* groupLayout = new QVBoxLayout(group);
  m_format = new QButtonGroup(this);
  const char* names[] = {"BMP", "JPG", "TIF", "RAW"};
  for (int i = 0; i < 4; ++i) {
    auto* r = new QRadioButton(QString::fromLatin1(names[i]), group);
    // Relies on the four format control ids being consecutive, in the order of names; the group id
    // i is the format number handed to the renderer.
    kp::ui::SetControlId(r, kBmp + i);
    m_format->addButton(r, i);
    groupLayout->addWidget(r);
  }
  m_format->button(0)->setChecked(true);
  m_annotations = new QCheckBox(QStringLiteral("Include annotations"), this);
  kp::ui::SetControlId(m_annotations, kAnnotations);
  m_annotations->setChecked(true);
  m_status = new QLineEdit(this);
  m_status->setReadOnly(true);
  kp::ui::SetControlId(m_status, kStatus);
  auto make = [this](const char* text, int id) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    kp::ui::SetControlId(b, id);
    // Keeps Enter from pressing one of these buttons by itself.
    b->setAutoDefault(false);
    return b;
  };
  QPushButton* select = make("Select files...", kSelect);
  QPushButton* convert = make("Convert", kConvert);
  QPushButton* abort = make("Abort", kAbort);
  QPushButton* cancel = make("Cancel", kCancel);
  auto* grid = new QGridLayout(this);
  grid->addWidget(group, 0, 0, 4, 1);
  grid->addWidget(select, 0, 1);
  grid->addWidget(convert, 1, 1);
  grid->addWidget(abort, 2, 1);
  grid->addWidget(cancel, 3, 1);
  grid->addWidget(m_annotations, 4, 0, 1, 2);
  grid->addWidget(m_status, 5, 0, 1, 2);
  connect(select, &QPushButton::clicked, this, [this] { SelectFiles(); });
  connect(convert, &QPushButton::clicked, this, [this] { StartConversion(); });
  connect(abort, &QPushButton::clicked, this, [this] { Abort(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  kp::ui::OnMessage(this, kConvertStatus, [this](WPARAM w, LPARAM l) {
    // The code travels as an unsigned WPARAM, so the cast through the signed type restores -1 for
    // an aborted run.
    OnStatus(static_cast<long long>(static_cast<kp::ui::LPARAM>(w)), l);
    return 0;
  });
  EnableIdle(false);
}

// Asks the worker to stop after its current file and waits for it, because it uses members of this
// object until it ends.
CDlgFileFormatConvert::~CDlgFileFormatConvert() {
  m_running = false;
  if (m_worker.joinable()) m_worker.join();
}

// Gives null for an id whose control is not a push button, such as a format radio button.
QPushButton* CDlgFileFormatConvert::Button(int id) const {
  return qobject_cast<QPushButton*>(kp::ui::FindControl(this, id));
}

QString CDlgFileFormatConvert::StatusText() const { return m_status->text(); }

void CDlgFileFormatConvert::EnableIdle(bool filesChosen) {
  Button(kSelect)->setEnabled(true);
  Button(kCancel)->setEnabled(true);
  Button(kConvert)->setEnabled(filesChosen);
  Button(kAbort)->setEnabled(false);
}

// Must not run during a conversion, since it rewrites the list the worker reads. The old selection
// is dropped before asking, so cancelling leaves nothing to convert.
void CDlgFileFormatConvert::SelectFiles() {
  m_files.clear();
  m_failures.clear();
  m_current = 0;
  m_total = 0;
  m_running = false;
  m_files = m_choose();
  m_total = static_cast<int>(m_files.size());
  m_running = m_total > 0;
  kp::ui::PostMessage(this, kConvertStatus, 0, 0);
  EnableIdle(m_total > 0);
}

void CDlgFileFormatConvert::StartConversion() {
  if (m_total == 0 || m_worker.joinable()) return;
  // checkedId is -1 when nothing is checked, which becomes 0, BMP. The options are copied here
  // because the worker must not touch widgets.
  m_chosenFormat = std::max(m_format->checkedId(), 0);
  m_chosenAnnotations = m_annotations->isChecked();
  m_running = true;
  Button(kSelect)->setEnabled(false);
  Button(kConvert)->setEnabled(false);
  Button(kCancel)->setEnabled(false);
  Button(kAbort)->setEnabled(true);
  m_worker = std::thread([this] {
    // This thread reads and renders the files in their order; writers code
    // and write them meanwhile.
    ConversionWriters writers;
    std::vector<QString> sent;
    // The flag is tested only between files, so an abort lets the file in hand finish rendering
    // and reach the writers.
    while (m_current < m_total && m_running) {
      const int n = m_current;
      kp::ui::PostMessage(this, kConvertStatus, 0, n + 1);
      const QString path = m_files[n];
      bool listsUnreadable = false;
      ConvertedPicture picture =
          RenderConvertedPicture(path.toStdString(), m_chosenFormat, m_chosenAnnotations, m_painter, &listsUnreadable);
      // Lists that could not be read leave annotations out for the rest of
      // the run; the check box is read again at the next Convert.
      if (listsUnreadable) m_chosenAnnotations = false;
      writers.Add(std::move(picture));
      sent.push_back(path);
      ++m_current;
    }
    const std::vector<ConvertResult> results = writers.Finish();
    // Results are matched to paths by position. sent holds just the files handed to the writers,
    // so after an abort it can be shorter than m_files.
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (results[i] == ConvertResult::kUnreadable) m_failures << QStringLiteral("%1 (not read)").arg(sent[i]);
      if (results[i] == ConvertResult::kWriteFailed) m_failures << QStringLiteral("%1 (not written)").arg(sent[i]);
    }
    // Posted last, after m_failures is complete. Posting does not wait for the dialog, so OnStatus
    // can join this thread without a deadlock.
    kp::ui::PostMessage(this, kConvertStatus, static_cast<WPARAM>(m_running ? 1 : -1), 0);
  });
}

void CDlgFileFormatConvert::OnStatus(long long code, long long file) {
  if (code == 0) {
    m_status->setText(QStringLiteral("Converting %1 of %2 ...").arg(file).arg(m_total));
    return;
  }
  if (code != 1 && code != -1) {
    m_status->clear();
    return;
  }
  // Joining first makes m_failures readable here and lets the dialog close or start again. With 2
  // failures among 5 files the text begins "Done! 2 of 5 files could not be converted:"; after an
  // abort the total still counts the files never reached.
  if (m_worker.joinable()) m_worker.join();
  QString text = code == 1 ? QStringLiteral("Done!") : QStringLiteral("Aborted!");
  if (!m_failures.isEmpty()) {
    text += QStringLiteral(" %1 of %2 files could not be converted: %3")
                .arg(m_failures.size())
                .arg(m_total)
                .arg(m_failures.join(QStringLiteral("; ")));
  }
  m_status->setText(text);
  m_files.clear();
  m_failures.clear();
  m_current = 0;
  m_total = 0;
  m_running = false;
  // The batch is used up, so Convert stays disabled until files are selected again.
  EnableIdle(false);
}

// Tests the thread rather than m_running, which Abort clears while the worker may still be busy.
void CDlgFileFormatConvert::reject() {
  if (m_worker.joinable()) return;
  QDialog::reject();
}

void CDlgFileFormatConvert::closeEvent(QCloseEvent* event) {
  if (m_worker.joinable()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace kp
