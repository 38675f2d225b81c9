/*
 * Runs a multi-focus computation on a worker thread and mirrors its reports in a table, a status
 * line and a progress bar. OnStart fills the shared job and then starts the thread; the thread
 * sends messages back, and the handlers set up in the constructor run OnProgress or OnFinished
 * before the view's hooks. The Start button doubles as Abort, told apart by m_running, which also
 * blocks closing. A finished thread stays joinable until the next start or the destructor joins
 * it.
 */
#include "image/dialogs/dlg_efi_visual.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include "platform/ui/messages.h"

namespace kp {

using kp::ui::LPARAM;
using kp::ui::WPARAM;

CDlgEfiVisual::CDlgEfiVisual(MultiFocusJob& job, const CFieldList& fields, std::function<QString(unsigned)> text,
                             ViewHooks hooks, QWidget* parent)
    : CDialog(kResourceId, parent), m_job(job), m_fields(fields), m_text(std::move(text)), m_hooks(std::move(hooks)) {
  setWindowTitle(QStringLiteral("Multi-Focus Composition"));
  auto* label = new QLabel(QStringLiteral("Maximum Step Displacement"), this);
  kp::ui::SetControlId(label, kStepLabel);
  m_step = new QLineEdit(QStringLiteral("0"), this);
  m_step->setValidator(new QIntValidator(-99999, 99999, m_step));
  kp::ui::SetControlId(m_step, kStepEdit);
  m_start = new QPushButton(QStringLiteral("Start"), this);
  kp::ui::SetControlId(m_start, kStartButton);
  m_list = new QTableWidget(0, 4, this);
  kp::ui::SetControlId(m_list, kSliceList);
  m_list->verticalHeader()->hide();
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_status = new QLineEdit(this);
  m_status->setReadOnly(true);
  kp::ui::SetControlId(m_status, kStatus);
  m_progress = new QProgressBar(this);
  m_progress->setTextVisible(false);
  kp::ui::SetControlId(m_progress, kProgress);

  auto* grid = new QGridLayout(this);
  grid->addWidget(label, 0, 0);
  grid->addWidget(m_step, 0, 1);
  grid->addWidget(m_start, 0, 2);
  grid->addWidget(m_list, 1, 0, 1, 3);
  grid->addWidget(m_status, 2, 0, 1, 3);
  grid->addWidget(m_progress, 3, 0, 1, 3);
  resize(400, 360);

  connect(m_start, &QPushButton::clicked, this, [this] { OnStart(); });

  m_job.fieldCount = fields.Store().GetCount();
  // The job keeps a callback that captures this dialog, so it must not read fields through it once
  // the dialog is gone.
  m_job.field = [this](int i) { return m_fields.GetImage(i); };

  kp::ui::OnMessage(this, kFocusProgress, [this](WPARAM w, LPARAM l) {
    OnProgress(static_cast<int>(w), static_cast<int>(l));
    if (m_hooks.progress) m_hooks.progress(static_cast<int>(w), static_cast<int>(l));
    return 0;
  });
  kp::ui::OnMessage(this, kFocusDone, [this](WPARAM, LPARAM) {
    OnFinished(m_text(61136), false);
    if (m_hooks.done) m_hooks.done();
    return 0;
  });
  kp::ui::OnMessage(this, kFocusStopped, [this](WPARAM w, LPARAM l) {
    OnFinished(m_text(l == 1 ? 61137 : 61138), true);
    if (m_hooks.stopped) m_hooks.stopped(static_cast<int>(w), l == 1);
    return 0;
  });
}

// The worker uses members of this object, so it has to end before they are destroyed; destroying a
// joinable std::thread would also terminate the program.
CDlgEfiVisual::~CDlgEfiVisual() {
  m_job.abort = true;
  JoinWorker();
}

void CDlgEfiVisual::OnInitDialog() {
  const unsigned columns[] = {61128, 61129, 61130, 61135};
  const int widths[] = {64, 64, 64, 128};
  for (int c = 0; c < 4; ++c) {
    auto* header = new QTableWidgetItem(m_text(columns[c]));
    header->setTextAlignment(Qt::AlignCenter);
    m_list->setHorizontalHeaderItem(c, header);
    m_list->setColumnWidth(c, widths[c]);
  }
  m_start->setText(m_text(61131));
}

void CDlgEfiVisual::JoinWorker() {
  if (m_worker.joinable()) m_worker.join();
}

void CDlgEfiVisual::OnStart() {
  // The flag only requests the abort: m_running stays true until the worker's closing message
  // reaches OnFinished.
  if (m_running) {
    m_job.abort = true;
    return;
  }
  // The thread of an earlier run may have ended without being joined, and assigning over a
  // joinable std::thread terminates the program.
  JoinWorker();
  const int count = m_fields.Store().GetCount();
  m_count = count;
  m_list->setRowCount(0);
  // The first field gets no row: with 4 fields, rows 0, 1 and 2 are labelled 2, 3 and 4.
  for (int n = 2; n <= count; ++n) {
    const int row = m_list->rowCount();
    m_list->insertRow(row);
    auto* index = new QTableWidgetItem(QString::number(n));
    index->setTextAlignment(Qt::AlignCenter);
    m_list->setItem(row, 0, index);
  }
  m_progress->setRange(1, std::max(count, 1));
  m_progress->setValue(1);
  m_start->setText(m_text(61132));
  m_running = true;
  // The job must be complete before the thread is created, since the worker reads it from then on.
  m_job.abort = false;
  m_job.fieldCount = count;
  // An empty field or a lone minus sign gives 0 here.
  m_job.stepDisplacement = m_step->text().toInt();
  m_worker = std::thread([this] {
    MultiFocusEvents events;
    events.progress = [this](int i, int n) { kp::ui::SendMessage(this, kFocusProgress, static_cast<WPARAM>(i), n); };
    events.done = [this] { kp::ui::SendMessage(this, kFocusDone); };
    events.stopped = [this](int i, bool aborted) {
      kp::ui::SendMessage(this, kFocusStopped, static_cast<WPARAM>(i), aborted ? 1 : 0);
    };
    RunMultiFocus(m_job, events);
  });
}

// slice counts from 0, so slice 3 fills row 2, labelled 4. Slice 0 gives row -1: it fills nothing
// but still updates the status and the bar.
void CDlgEfiVisual::OnProgress(int slice, int count) {
  const int row = slice - 1;
  if (row >= 0 && row < m_list->rowCount()) {
    const int values[] = {m_job.lastDx.load(), m_job.lastDy.load(), m_job.lastMs.load()};
    for (int c = 0; c < 3; ++c) {
      auto* item = new QTableWidgetItem(QString::number(values[c]));
      item->setTextAlignment(Qt::AlignCenter);
      m_list->setItem(row, c + 1, item);
    }
    if (row + 1 < m_list->rowCount()) m_list->scrollToItem(m_list->item(row + 1, 0));
  }
  // Assumes each remaining slice takes as long as the last one: count 10, slice 3 and 1500 ms
  // leave 6 * 1500 / 1000 = 9 s, shown after "4/10". The product is formed in long long so that it
  // cannot overflow an int.
  const long long left = static_cast<long long>(count - slice - 1) * m_job.lastMs.load() / 1000;
  m_status->setText(QStringLiteral("%1/%2 ").arg(slice + 1).arg(count) + m_text(61133) +
                    QStringLiteral(" %1s ").arg(left) + m_text(61134));
  m_progress->setValue(std::min(m_progress->value() + 1, m_progress->maximum()));
}

// The worker is still waiting in its send when this runs, so joining it here would deadlock.
void CDlgEfiVisual::OnFinished(const QString& status, bool backToStart) {
  m_job.abort = false;
  m_running = false;
  m_start->setText(m_text(61131));
  m_status->setText(status);
  m_progress->setValue(backToStart ? 1 : m_progress->maximum());
}

QString CDlgEfiVisual::StatusText() const { return m_status->text(); }

void CDlgEfiVisual::reject() {
  if (m_running) return;
  QDialog::reject();
}

void CDlgEfiVisual::closeEvent(QCloseEvent* event) {
  if (m_running) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace kp
