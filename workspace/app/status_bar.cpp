#include "workspace/app/status_bar.h"

#include <QLabel>

namespace kp {

namespace {
constexpr int kWidthUnits[CKpStatusBar::kPaneCount] = {0, 6, 6, 6, 6, 6, 5, 8, 8, 6, 7, 10, 10};
}

CKpStatusBar::CKpStatusBar(QWidget* parent) : QStatusBar(parent) {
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
}

int CKpStatusBar::WidthUnit(int pane) { return pane >= 1 && pane < kPaneCount ? kWidthUnits[pane] : 0; }

int CKpStatusBar::PaneWidth(int pane) { return static_cast<int>(WidthUnit(pane) * 7.2); }

void CKpStatusBar::SetPaneText(int pane, const QString& text) {
  if (pane == 0) {
    showMessage(text);
    return;
  }
  if (QLabel* label = Pane(pane)) {
    label->setText(text);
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
