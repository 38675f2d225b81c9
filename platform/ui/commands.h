#pragma once
// Commands by numeric id, routed along a chain of command targets the way the
// class-library frame routes them: active view -> document -> child frame ->
// main frame -> application. The owner of the chain supplies it on each call.
//
// Update rules: the first target in the chain with an update handler for the
// id decides the state. When no target has one, the command is enabled if some
// target has a command handler for it and disabled otherwise (or, with
// SetUnruledKeepState, its action keeps the state its handlers gave it).
//
// A command's action is its only widget state: menus and toolbars show the same
// QAction. A click never toggles a check mark by itself; the handler changes
// the model and the update handlers show it, right after every command.
//
// All of this runs on the GUI thread.
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QObject;
class QTimer;

namespace kp::ui {

// State a handler sets for one command; applied to the command's action.
class CCmdUI {
 public:
  explicit CCmdUI(int id) : m_nID(id) {}
  void Enable(bool on = true) {
    m_enabled = on;
    m_enableSet = true;
  }
  // 0 unchecked, 1 checked.
  void SetCheck(int state = 1) {
    m_check = state;
    m_checkSet = true;
  }
  void SetRadio(bool on = true) { SetCheck(on ? 1 : 0); }
  void SetText(const QString& text) {
    m_text = text;
    m_textSet = true;
  }

  int m_nID;
  bool m_enabled = true;
  bool m_enableSet = false;
  int m_check = 0;
  bool m_checkSet = false;
  QString m_text;
  bool m_textSet = false;
};

// Base of everything that handles commands. Handlers are registered in the
// constructor of the derived class (the message map).
class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;

  // True when this target handled the command.
  virtual bool OnCmdMsg(int id);
  // True when this target has an update handler for id (and ran it).
  virtual bool OnUpdateCmdMsg(CCmdUI& ui);
  virtual bool HasCommandHandler(int id) const;
  bool HasUpdateHandler(int id) const;

 protected:
  void OnCommand(int id, std::function<void()> handler);
  // Inclusive range; the handler receives the id.
  void OnCommandRange(int first, int last, std::function<void(int)> handler);
  void OnUpdateCommandUI(int id, std::function<void(CCmdUI&)> handler);
  void OnUpdateCommandUIRange(int first, int last, std::function<void(CCmdUI&)> handler);

 private:
  struct Range {
    int first, last;
    std::function<void(int)> command;
    std::function<void(CCmdUI&)> update;
  };
  std::map<int, std::function<void()>> m_commands;
  std::map<int, std::function<void(CCmdUI&)>> m_updates;
  std::vector<Range> m_commandRanges;
  std::vector<Range> m_updateRanges;
};

// Owns one QAction per command id and routes triggers and updates along the
// chain that the chain function returns at the time of the call (null entries
// are skipped).
class CommandRouter {
 public:
  using Chain = std::vector<CCmdTarget*>;
  using ChainFn = std::function<Chain()>;

  explicit CommandRouter(QObject* actionParent);
  ~CommandRouter();

  void SetChain(ChainFn chain) { m_chain = std::move(chain); }

  // The action for id, created on first use with the given text (menu text;
  // "&" marks the mnemonic, a tab separates the shortcut text).
  QAction* Action(int id, const QString& text = QString());
  QAction* FindAction(int id) const;
  int IdOf(const QAction* action) const;
  QList<int> Ids() const;

  // Runs the command's handler, then shows every command's new state; false
  // when no target handles it.
  bool Execute(int id);
  // Computes the state of id through the chain.
  CCmdUI Query(int id);
  // Computes and applies the state of id to its action.
  void Update(int id);
  void UpdateAll();
  // Commands without an update handler keep the state set on their actions
  // (Update leaves them alone). Off by default.
  void SetUnruledKeepState(bool keep) { m_unruledKeepState = keep; }

  // Runs the update handlers of a menu's actions (and its sub-menus) each time
  // it is about to show.
  void AttachMenu(QMenu* menu);
  // Updates every action at this interval while the GUI is idle (toolbars).
  void StartIdleUpdates(int intervalMs = 250);

 private:
  QObject* m_parent;
  bool HasRule(int id) const;

  ChainFn m_chain;
  bool m_unruledKeepState = false;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
  std::map<int, QAction*> m_actions;
  QTimer* m_idle = nullptr;
};

}  // namespace kp::ui
