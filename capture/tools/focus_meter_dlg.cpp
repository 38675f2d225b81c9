/*
 * Shows the focus value of live frames on a progress bar and lets the user set the bar's full
 * scale. The meter hands each value to its post function, which queues a window message, and the
 * message handler moves the bar on the interface thread. Showing the window adds the frame
 * callback and hiding it removes the callback, while Pause does the same around stream changes.
 * The display range is kept in m_meter; the bar and the text box are refreshed from it.
 */
#include "capture/tools/focus_meter_dlg.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"

namespace kp::capture {

using kp::ui::MessageBox;

CFocusMeterDlg::CFocusMeterDlg(QWidget* parent, KORCAM_HANDLE camera, int32_t width, int32_t height,
                               int32_t pixelFormat, const QString& appTitle, EngineSdk* sdk)
    : kp::ui::CDialog(IDD, parent),
      m_sdk(sdk ? sdk : RealEngineSdk()),
      m_camera(camera),
      m_meter(camera, width, height,
              pixelFormat == 1   ? 1
              : pixelFormat == 0 ? 0
                                 : 3,
              sdk),
      m_appTitle(appTitle) {
  setWindowTitle(QStringLiteral("Focus Meter"));
  setObjectName(QStringLiteral("focusMeterDialog"));
  auto* layout = new QVBoxLayout(this);
  m_bar = new QProgressBar(this);
  kp::ui::SetControlId(m_bar, IDC_BAR);
  m_bar->setTextVisible(false);
  m_bar->setMinimumWidth(280);
  // The bar accepts focus so that Enter can move between it and the range box in keyPressEvent.
  m_bar->setFocusPolicy(Qt::StrongFocus);
  layout->addWidget(m_bar);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Maximum Scale"), this));
  m_range = new QLineEdit(this);
  kp::ui::SetControlId(m_range, IDC_RANGE);
  row->addWidget(m_range);
  auto* set = new QPushButton(QStringLiteral("Set"), this);
  kp::ui::SetControlId(set, IDC_SET);
  set->setAutoDefault(false);
  row->addWidget(set);
  layout->addLayout(row);
  connect(set, &QPushButton::clicked, this, [this] { OnSet(); });
  // This runs on the delivery thread, so it must not touch widgets and only queues the value.
  m_meter.post = [this](int32_t value) { kp::ui::PostMessage(this, kp::ui::WM_APP, 0, value); };
  kp::ui::OnMessage(this, kp::ui::WM_APP, [this](kp::ui::WPARAM, kp::ui::LPARAM value) {
    // QProgressBar ignores a value above its maximum, so without the clamp a strong reading would
    // leave the bar at its old position. With a maximum of 1000, a value of 1500 shows as 1000.
    m_bar->setValue(static_cast<int>(std::min<kp::ui::LPARAM>(value, m_bar->maximum())));
    return kp::ui::LRESULT{0};
  });
}

// The callback has to go before the window does, because post captures this.
CFocusMeterDlg::~CFocusMeterDlg() { m_meter.RemoveCallback(); }

void CFocusMeterDlg::OnInitDialog() {
  m_bar->setRange(0, m_meter.DisplayRange());
  m_bar->setValue(0);
  m_range->setText(QString::number(m_meter.DisplayRange()));
  m_bar->setFocus();
}

void CFocusMeterDlg::SelectPixelLayout(int32_t pixelFormat) {
  if (pixelFormat == 0) {
    m_meter.SetLayout(0);
  } else if (pixelFormat == 1) {
    // The constructor assumes layout 1 for 16-bit samples; the camera's byte-order flag decides
    // here between 1 and 2.
    float value = 0;
    uint32_t flags = 0;
    if (m_sdk->GetProperty(m_camera, KORCAM_PROP_COLOUR, &value, &flags)) {
      m_meter.SetLayout((flags & KORCAM_FLAG_LOW_BYTE_FIRST) ? 1 : 2);
    } else {
      MessageBox(this, QStringLiteral("Unknown Pixel format in Focus Meter."), QStringLiteral("Error - Focus Meter"));
      m_meter.SetLayout(3);
    }
  }
}

int32_t CFocusMeterDlg::EnableCallback(int32_t stop) {
  if (stop) {
    if (m_meter.RemoveCallback()) return 1;
    MessageBox(this, QStringLiteral("Cannot stop Focus Meter update"), QStringLiteral("Error - Focus Meter"));
    return 0;
  }
  if (m_meter.AddCallback()) return 1;
  MessageBox(this, QStringLiteral("Cannot add streaming callback for Focus Meter. Focus Meter will not work"),
             QStringLiteral("Error - Focus Meter"));
  return 0;
}

int32_t CFocusMeterDlg::Pause(int32_t pause) {
  if (pause) return EnableCallback(1);
  // A hidden meter has no callback to put back.
  return isVisible() ? EnableCallback(0) : 1;
}

void CFocusMeterDlg::showEvent(QShowEvent* event) {
  kp::ui::CDialog::showEvent(event);
  EnableCallback(0);
}

void CFocusMeterDlg::hideEvent(QHideEvent* event) {
  EnableCallback(1);
  kp::ui::CDialog::hideEvent(event);
}

void CFocusMeterDlg::OnSet() {
  bool ok = false;
  const int value = m_range->text().trimmed().toInt(&ok, 10);
  if (ok && value > 0) {
    // An entry of 5000 is stored as 4095, while "0", "12.5" or an empty box leaves the range as it
    // was. The last line of the method then rewrites the box from the meter, so it shows the value
    // in force.
    m_meter.SetDisplayRange(std::min(value, 4095));
    m_bar->setRange(0, m_meter.DisplayRange());
    m_bar->setValue(0);
  } else {
    MessageBox(this, QStringLiteral("The Focus Meter display range has to be an integer between 1 and 4095"),
               m_appTitle);
  }
  m_range->setText(QString::number(m_meter.DisplayRange()));
}

void CFocusMeterDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (m_bar->hasFocus())
      m_range->setFocus();
    else if (m_range->hasFocus())
      m_bar->setFocus();
    return;
  }
  kp::ui::CDialog::keyPressEvent(event);
}

// Hiding triggers hideEvent, which removes the callback; the dialog object stays and can be shown
// again.
void CFocusMeterDlg::reject() { hide(); }

int CFocusMeterDlg::BarValue() const { return m_bar->value(); }
int CFocusMeterDlg::BarMaximum() const { return m_bar->maximum(); }
QString CFocusMeterDlg::RangeText() const { return m_range->text(); }

}  // namespace kp::capture
