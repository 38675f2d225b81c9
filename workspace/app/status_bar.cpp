/*
 * Builds the readout labels and arbitrates who may write to the message area. While the notice
 * timer runs, ordinary pane 0 text is stored in m_afterNotice instead of being shown; a command
 * prompt may cover the notice, which is put back when the prompt ends.
 */
#include "workspace/app/status_bar.h"

#include <QLabel>

namespace kp {

namespace {
constexpr int kWidthUnits[CKpStatusBar::kPaneCount] = {0, 6, 6, 6, 6, 6, 5, 8, 8, 6, 7, 10, 10};
constexpr int kDefaultNoticeMs = 15000;
int g_noticeMs = 0;
}

CKpStatusBar::CKpStatusBar(QWidget* parent) : QStatusBar(parent) {
  // Starts at 1 because pane 0 is the bar's own message area and has no label; its array entry
  // stays null.
  for (int pane = 1; pane < kPaneCount; ++pane) {
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("Pane%1").arg(pane));
    label->setFixedWidth(PaneWidth(pane));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setIndent(3);
    label->setAutoFillBackground(true);
    // Black readouts; the text in a light colour so that it can be read.
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, QColor(255, 255, 255));
    label->setPalette(pal);
    addPermanentWidget(label);
    m_panes[static_cast<size_t>(pane)] = label;
  }
  m_noticeTimer.setSingleShot(true);
  connect(&m_noticeTimer, &QTimer::timeout, this, [this] {
    // If a prompt is covering the notice when time runs out, it is left in place.
    if (currentMessage() == m_notice) showMessage(m_afterNotice);
  });
}

int CKpStatusBar::NoticeMs() { return g_noticeMs > 0 ? g_noticeMs : kDefaultNoticeMs; }

void CKpStatusBar::SetNoticeMsForTest(int ms) { g_noticeMs = ms; }

void CKpStatusBar::ShowNotice(const QString& text) {
  // Must be read before showMessage below replaces it.
  m_afterNotice = currentMessage();
  m_notice = text;
  showMessage(text);
  m_noticeTimer.start(NoticeMs());
}

void CKpStatusBar::ShowPrompt(const QString& tip, const QString& idle) {
  if (!tip.isEmpty()) {
    showMessage(tip);
  } else if (NoticeHeld()) {
    showMessage(m_notice);
  } else {
    showMessage(idle);
  }
}

int CKpStatusBar::WidthUnit(int pane) { return pane >= 1 && pane < kPaneCount ? kWidthUnits[pane] : 0; }

// Example: 6 units give 43.2, cut to 43 pixels.
int CKpStatusBar::PaneWidth(int pane) { return static_cast<int>(WidthUnit(pane) * 7.2); }

void CKpStatusBar::SetPaneText(int pane, const QString& text) {
  if (pane == 0) {
    if (NoticeHeld()) {
      m_afterNotice = text;
    } else {
      showMessage(text);
    }
    return;
  }
  if (QLabel* label = Pane(pane)) {
    label->setText(text);
    const int needed = label->fontMetrics().horizontalAdvance(text) + 2 * label->indent() +
                       2 * label->frameWidth() + 2 * label->margin() + 2;
    // setFixedWidth also sets the minimum width, so this compares with the present width and the
    // pane only grows.
    if (needed > label->minimumWidth()) label->setFixedWidth(needed);
  }
}

QString CKpStatusBar::GetPaneText(int pane) const {
  if (pane == 0) return currentMessage();
  QLabel* label = Pane(pane);
  return label ? label->text() : QString();
}

QLabel* CKpStatusBar::Pane(int pane) const {
  return pane >= 1 && pane < kPaneCount ? m_panes[static_cast<size_t>(pane)] : nullptr;
}

}  // namespace kp
