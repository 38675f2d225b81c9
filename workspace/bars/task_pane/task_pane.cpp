/*
 * Builds a two-page pane: a field list on the first page and seven collapsible groups in a scroll
 * area on the second. Create makes all the widgets; until then the pointers are null, and the
 * other methods test for that and do nothing or return a neutral value. Collapsing goes through
 * SetGroupCollapsed, whether it comes from the profile, a caller or a click on a caption. Changes
 * of text or panels lead to FitWidth, which raises the page's minimum width, while resizing the
 * pane leads to FitList, which limits the list's height.
 */
#include "workspace/bars/task_pane/task_pane.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <string>

#include "platform/system/profile.h"
#include "workspace/bars/field_group/vis_fields.h"
#include "workspace/controls/localisation.h"

namespace kp {

namespace {

// The default applies when the profile has no value for the group. Entry 0 of the table is a
// filler, so that a group number can be used directly as the index.
struct GroupInfo {
  unsigned captionId;
  int collapsedByDefault;
};
// Groups 1..7 of the Imaging Control page.
constexpr GroupInfo kGroups[8] = {
    {0, 0}, {61071, 0}, {61078, 0}, {61080, 1}, {61072, 1}, {61079, 1}, {61123, 1}, {61124, 1},
};

}  // namespace

CTaskPane::CTaskPane(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("TaskPane")); }

bool CTaskPane::Create(int displayDepth, int capacity, int megabytes, int stepCount) {
  // The depth is tested before any widget is made, so a refused depth leaves the pane as it was.
  if (displayDepth != 24 && displayDepth != 32) return false;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_pages = new QTabWidget(this);
  m_pages->setObjectName(QStringLiteral("TaskPanePages"));
  layout->addWidget(m_pages);

  // Page 0: one unnamed group with the Field Group list.
  auto* fieldPage = new QWidget;
  auto* fieldLayout = new QVBoxLayout(fieldPage);
  fieldLayout->setContentsMargins(2, 2, 2, 2);
  m_list = new CVisFields(fieldPage);
  m_list->resize(300, 300);
  if (!m_list->Init(capacity, megabytes, stepCount, displayDepth)) return false;
  // The list takes the page's height up to its ceiling (FitList), the rest stays blank below it.
  fieldLayout->addWidget(m_list, 1);
  fieldLayout->addStretch(0);
  m_pages->addTab(fieldPage, QString());

  // Page 1: the seven collapsible groups.
  m_imaging = new QScrollArea;
  m_imaging->setObjectName(QStringLiteral("ImagingControl"));
  m_imaging->setWidgetResizable(true);
  auto* groups = new QWidget;
  auto* groupsLayout = new QVBoxLayout(groups);
  groupsLayout->setContentsMargins(2, 2, 2, 2);
  groupsLayout->setSpacing(2);
  for (int g = 1; g <= 7; ++g) {
    Group& group = m_groups[g];
    group.caption = new QToolButton(groups);
    group.caption->setObjectName(QStringLiteral("Group%1").arg(g));
    group.caption->setCheckable(true);
    group.caption->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    group.caption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    group.caption->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; text-align: left; }"));
    group.body = new QWidget(groups);
    group.bodyLayout = new QVBoxLayout(group.body);
    group.bodyLayout->setContentsMargins(8, 2, 2, 6);
    // A checked caption means an expanded group, hence the negation.
    QObject::connect(group.caption, &QToolButton::toggled, this,
                     [this, g](bool expanded) { SetGroupCollapsed(g, !expanded); });
    groupsLayout->addWidget(group.caption);
    groupsLayout->addWidget(group.body);
    const int collapsed =
        kp::sys::AppProfile().GetProfileInt("Settings", "Group" + std::to_string(g), kGroups[g].collapsedByDefault);
    // Called even when the group starts expanded, because it also sets the arrow and the checked
    // state of the new caption.
    SetGroupCollapsed(g, collapsed != 0);
  }
  // The stretch takes the spare height and keeps the groups together at the top.
  groupsLayout->addStretch(1);
  m_imaging->setWidget(groups);
  m_pages->addTab(m_imaging, QString());

  // Needs all seven captions and both tabs, so it runs after the loop.
  Retranslate();
  SetActivePage(1);
  return true;
}

int CTaskPane::ActivePage() const { return m_pages ? m_pages->currentIndex() : -1; }

void CTaskPane::SetActivePage(int page) {
  if (m_pages) m_pages->setCurrentIndex(page);
}

bool CTaskPane::IsGroupCollapsed(int group) const {
  if (group < 1 || group > 7 || !m_groups[group].body) return false;
  // isHidden reports the group's own state. isVisible would also be false for an expanded group
  // while the other page is in front.
  return m_groups[group].body->isHidden();
}

void CTaskPane::SetGroupCollapsed(int group, bool collapsed) {
  if (group < 1 || group > 7 || !m_groups[group].body) return;
  Group& g = m_groups[group];
  g.body->setHidden(collapsed);
  g.caption->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
  // Checked is the opposite of collapsed, so equal values mean the caption lags behind. After a
  // click it has already changed and this is skipped; after a call from code it is set with
  // signals blocked, so that toggled does not call back into this method.
  if (g.caption->isChecked() == collapsed) {
    const QSignalBlocker block(g.caption);
    g.caption->setChecked(!collapsed);
  }
}

QString CTaskPane::GroupCaption(int group) const {
  return group >= 1 && group <= 7 && m_groups[group].caption ? m_groups[group].caption->text() : QString();
}

// Add a panel once its controls exist: only the descendants present now get the wheel handling,
// and the panel itself is not among them. Several panels given to one group are stacked in the
// order of the calls.
void CTaskPane::SetGroupWidget(int group, QWidget* panel) {
  if (group < 1 || group > 7 || !m_groups[group].bodyLayout || !panel) return;
  m_groups[group].bodyLayout->addWidget(panel);
  FitWidth();
  for (QWidget* w : panel->findChildren<QWidget*>()) {
    if (!qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QAbstractSpinBox*>(w) && !qobject_cast<QComboBox*>(w))
      continue;
    // A wheel turned to scroll the pane must not give the control the focus.
    if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
    w->installEventFilter(this);
  }
}

// Sends the wheel over a control without focus to the page's scroll bar. Returning true keeps the
// event from the control, whose value would otherwise change while the user scrolls. A focused
// control gets the event as usual.
bool CTaskPane::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel && m_imaging) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && !w->hasFocus()) {
      QCoreApplication::sendEvent(m_imaging->verticalScrollBar(), event);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CTaskPane::Retranslate() {
  if (!m_pages) return;
  setWindowTitle(LangText(61064));
  m_pages->setTabText(0, LangText(61065));
  m_pages->setTabText(1, LangText(61066));
  for (int g = 1; g <= 7; ++g) m_groups[g].caption->setText(LangText(kGroups[g].captionId));
  FitWidth();
}

// Takes the widest caption or body and adds what surrounds it. For example, a widest part of 200
// with margins of 2 and 2, a frame of 1 and a scroll bar of 16 needs 200 + 4 + 2 + 16 = 222.
int CTaskPane::NeededWidth() const {
  if (!m_imaging || !m_imaging->widget()) return 0;
  // Collapsed groups count too, so that opening one does not cut it.
  int widest = 0;
  for (int g = 1; g <= 7; ++g) {
    widest = std::max({widest, m_groups[g].caption->minimumSizeHint().width(),
                       m_groups[g].body->minimumSizeHint().width()});
  }
  const QMargins margins = m_imaging->widget()->layout()->contentsMargins();
  return widest + margins.left() + margins.right() + 2 * m_imaging->frameWidth() +
         m_imaging->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_imaging);
}

void CTaskPane::FitWidth() {
  // The minimum is set on the scroll area because it would otherwise accept less width than its
  // contents need.
  if (m_imaging) m_imaging->setMinimumWidth(NeededWidth());
}

void CTaskPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitList();
}

void CTaskPane::FitList() {
  // A ceiling, not a fixed height: a fixed one would also be the pane's
  // least height, so the pane could never shrink again once it had been tall
  // (the main window then outgrew the screen when a bar docked below it).
  if (!m_list) return;
  // A pane 500 high leaves the list 390; one lower than the margin gives 0, not a negative height.
  const int h = std::max(height() - kListMargin, 0);
  m_list->setMaximumHeight(h);
  m_list->resize(m_list->width(), h);  // also while its page is hidden
}

}  // namespace kp
