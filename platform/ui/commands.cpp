/*
 * Routes numeric commands through a chain of targets and mirrors the result in one QAction per id.
 * A triggered action refreshes its own state and, if still enabled, goes to Execute, which offers
 * the id to the targets in order until one takes it and then refreshes the actions that have
 * update handlers. State flows the other way: Query fills a CCmdUI from the chain and Update
 * copies it to the action. The chain function is called afresh for each pass, so routing follows
 * whatever is active then.
 */
#include "platform/ui/commands.h"

#include <QAction>
#include <QMenu>
#include <QSignalBlocker>
#include <QTimer>

namespace kp::ui {

bool CCmdTarget::OnCmdMsg(int id) {
  // A handler for the exact id wins over a range containing it. With a handler for 10 and a range
  // 5 to 20, id 10 runs the former and id 11 runs the range handler with 11.
  if (auto it = m_commands.find(id); it != m_commands.end()) {
    it->second();
    return true;
  }
  for (const auto& r : m_commandRanges) {
    if (id >= r.first && id <= r.last) {
      r.command(id);
      return true;
    }
  }
  return false;
}

bool CCmdTarget::OnUpdateCmdMsg(CCmdUI& ui) {
  if (auto it = m_updates.find(ui.m_nID); it != m_updates.end()) {
    it->second(ui);
    return true;
  }
  for (const auto& r : m_updateRanges) {
    if (ui.m_nID >= r.first && ui.m_nID <= r.last) {
      r.update(ui);
      return true;
    }
  }
  return false;
}

bool CCmdTarget::HasCommandHandler(int id) const {
  if (m_commands.count(id)) return true;
  for (const auto& r : m_commandRanges)
    if (id >= r.first && id <= r.last) return true;
  return false;
}

bool CCmdTarget::HasUpdateHandler(int id) const {
  if (m_updates.count(id)) return true;
  for (const auto& r : m_updateRanges)
    if (id >= r.first && id <= r.last) return true;
  return false;
}

// Registering the same id again replaces the handler, whereas ranges are appended, so where two
// overlap the one registered first wins.
void CCmdTarget::OnCommand(int id, std::function<void()> handler) { m_commands[id] = std::move(handler); }

void CCmdTarget::OnCommandRange(int first, int last, std::function<void(int)> handler) {
  m_commandRanges.push_back({first, last, std::move(handler), {}});
}

void CCmdTarget::OnUpdateCommandUI(int id, std::function<void(CCmdUI&)> handler) { m_updates[id] = std::move(handler); }

void CCmdTarget::OnUpdateCommandUIRange(int first, int last, std::function<void(CCmdUI&)> handler) {
  m_updateRanges.push_back({first, last, {}, std::move(handler)});
}

CommandRouter::CommandRouter(QObject* actionParent) : m_parent(actionParent) {}

CommandRouter::~CommandRouter() = default;

QAction* CommandRouter::Action(int id, const QString& text) {
  if (auto it = m_actions.find(id); it != m_actions.end()) {
    if (!text.isEmpty()) it->second->setText(text);
    return it->second;
  }
  auto* action = new QAction(text, m_parent);
  action->setData(id);
  QObject::connect(action, &QAction::triggered, action, [this, action, id] {
    // The click has toggled a checkable action already: put back what the model showed, so that
    // the handler and the update handlers alone decide (a switch never flips twice).
    if (action->isCheckable()) {
      const QSignalBlocker quiet(action);
      action->setChecked(!action->isChecked());
    }
    // A toolbar click may come after the state changed: check first.
    Update(id);
    if (action->isEnabled()) Execute(id);
  });
  m_actions[id] = action;
  return action;
}

QAction* CommandRouter::FindAction(int id) const {
  auto it = m_actions.find(id);
  return it == m_actions.end() ? nullptr : it->second;
}

int CommandRouter::IdOf(const QAction* action) const {
  // The result 0 means the action is not ours, so 0 cannot serve as a command id; AttachMenu skips
  // such actions.
  for (const auto& [id, a] : m_actions)
    if (a == action) return id;
  return 0;
}

QList<int> CommandRouter::Ids() const {
  QList<int> ids;
  for (const auto& entry : m_actions) ids.append(entry.first);
  return ids;
}

bool CommandRouter::Execute(int id) {
  if (!m_chain) return false;
  // A handler may end the router's owner (Exit): only a live router shows the new states.
  std::weak_ptr<int> alive = m_alive;
  bool handled = false;
  // The loop stops as soon as a target handles the command, so the remaining pointers, whose
  // objects the handler may have deleted, are not touched.
  for (CCmdTarget* t : m_chain()) {
    if (t && t->OnCmdMsg(id)) {
      handled = true;
      break;
    }
  }
  if (handled && !alive.expired()) {
    for (const auto& entry : m_actions)
      if (HasRule(entry.first)) Update(entry.first);
  }
  return handled;
}

bool CommandRouter::HasRule(int id) const {
  if (!m_chain) return false;
  for (CCmdTarget* t : m_chain())
    if (t && t->HasUpdateHandler(id)) return true;
  return false;
}

CCmdUI CommandRouter::Query(int id) {
  CCmdUI ui(id);
  if (!m_chain) {
    ui.Enable(false);
    return ui;
  }
  const Chain chain = m_chain();
  // The first update handler settles the state even if it sets only a check mark; since CCmdUI
  // starts enabled, the command then stays enabled.
  for (CCmdTarget* t : chain) {
    if (t && t->OnUpdateCmdMsg(ui)) return ui;
  }
  bool handled = false;
  for (CCmdTarget* t : chain) {
    if (t && t->HasCommandHandler(id)) {
      handled = true;
      break;
    }
  }
  ui.Enable(handled);
  return ui;
}

void CommandRouter::Update(int id) {
  QAction* action = FindAction(id);
  if (!action) return;
  if (m_unruledKeepState && !HasRule(id)) return;
  const CCmdUI ui = Query(id);
  action->setEnabled(ui.m_enabled);
  // An action becomes checkable the first time a handler calls SetCheck, even with 0, and a later
  // update without SetCheck leaves its mark as it was.
  if (ui.m_checkSet) {
    action->setCheckable(true);
    action->setChecked(ui.m_check != 0);
  }
  if (ui.m_textSet) action->setText(ui.m_text);
}

void CommandRouter::UpdateAll() {
  for (const auto& entry : m_actions) Update(entry.first);
}

void CommandRouter::AttachMenu(QMenu* menu) {
  // The actions are read at each showing, so ones added later are updated too; sub-menus are
  // connected only if present when AttachMenu runs.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
    for (QAction* a : menu->actions()) {
      if (a->menu()) continue;
      if (int id = IdOf(a)) Update(id);
    }
  });
  for (QAction* a : menu->actions()) {
    if (a->menu()) AttachMenu(a->menu());
  }
}

void CommandRouter::StartIdleUpdates(int intervalMs) {
  // A second call reuses the timer and restarts it with the new interval.
  if (!m_idle) {
    m_idle = new QTimer(m_parent);
    QObject::connect(m_idle, &QTimer::timeout, m_parent, [this] { UpdateAll(); });
  }
  m_idle->start(intervalMs);
}

}  // namespace kp::ui
