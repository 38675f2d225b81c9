/*
 * Checks how a numbered command finds its handler and how menu actions show its state. A router
 * asks a chain of targets in order, both to run a command and to query whether it is enabled or
 * checked. Actions made by the router send their trigger down the same chain and take their state
 * from it when a menu is about to show or an update is called. The targets, the chain and the
 * router live in each test, and the chain hands out plain pointers, so the targets must outlive
 * their use by the router.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "platform/ui/commands.h"

using kp::ui::CCmdTarget;
using kp::ui::CCmdUI;
using kp::ui::CommandRouter;

namespace {

// Records the ids it handles, so a test can see which target in a chain ran a command. The
// handlers capture this, so a target must stay where it is once they are registered.
class Target : public CCmdTarget {
 public:
  explicit Target(std::string name) : name(std::move(name)) {}
  void Handle(int id) {
    OnCommand(id, [this, id] { log.push_back(id); });
  }
  void HandleRange(int first, int last) {
    OnCommandRange(first, last, [this](int id) { log.push_back(id); });
  }
  // A negative check leaves the check mark untouched, which a query reports differently from a
  // mark set to 0.
  void UpdateWith(int id, bool enable, int check = -1) {
    // Captured by value, because the handler runs long after this call has returned.
    OnUpdateCommandUI(id, [enable, check](CCmdUI& ui) {
      ui.Enable(enable);
      if (check >= 0) ui.SetCheck(check);
    });
  }
  std::string name;
  std::vector<int> log;
};

struct Chain {
  Target view{"view"}, doc{"doc"}, child{"child"}, frame{"frame"}, app{"app"};
  // The order is the order of asking: the view first, the application last.
  std::vector<CCmdTarget*> Get() { return {&view, &doc, &child, &frame, &app}; }
};

}  // namespace

TEST(CommandRouting, FirstTargetInChainWithHandlerRunsIt) {
  QObject owner;
  Chain c;
  CommandRouter router(&owner);
  router.SetChain([&] { return c.Get(); });
  c.doc.Handle(100);
  // The document stands before the application in the chain, so this second handler for 100 must
  // stay silent.
  c.app.Handle(100);
  c.frame.Handle(200);

  EXPECT_TRUE(router.Execute(100));
  EXPECT_TRUE(router.Execute(200));
  EXPECT_FALSE(router.Execute(300));
  EXPECT_EQ(c.doc.log, std::vector<int>{100});
  EXPECT_TRUE(c.app.log.empty());
  EXPECT_EQ(c.frame.log, std::vector<int>{200});
}

TEST(CommandRouting, RangeHandlerReceivesTheId) {
  QObject owner;
  Chain c;
  CommandRouter router(&owner);
  router.SetChain([&] { return c.Get(); });
  c.frame.HandleRange(32000, 32063);
  EXPECT_TRUE(router.Execute(32005));
  // One past the last id of the range.
  EXPECT_FALSE(router.Execute(32064));
  EXPECT_EQ(c.frame.log, std::vector<int>{32005});
}

TEST(CommandUpdate, StateFollowsTheClassLibraryRules) {
  QObject owner;
  Chain c;
  CommandRouter router(&owner);
  router.SetChain([&] { return c.Get(); });
  c.app.Handle(1);              // handler only: enabled
  c.view.UpdateWith(2, false);  // update handler decides even without a command handler
  c.app.Handle(2);
  c.doc.UpdateWith(3, true, 1);  // first update handler in the chain wins
  c.frame.UpdateWith(3, false, 0);

  struct Case {
    int id;
    bool enabled;
    bool checkSet;
    int check;
  };
  // Command 1 has just a handler, so it is enabled with no mark. The view's update handler
  // disables 2 although the application could run it. For 3 the document's answer stands and the
  // frame's opposite one is not used. Nothing knows 4, so it is disabled.
  const Case cases[] = {{1, true, false, 0}, {2, false, false, 0}, {3, true, true, 1}, {4, false, false, 0}};
  for (const auto& k : cases) {
    CCmdUI ui = router.Query(k.id);
    EXPECT_EQ(ui.m_enabled, k.enabled) << k.id;
    EXPECT_EQ(ui.m_checkSet, k.checkSet) << k.id;
    // The mark has a meaning only when an update handler has set it.
    if (k.checkSet) {
      EXPECT_EQ(ui.m_check, k.check) << k.id;
    }
  }
}

TEST(CommandUpdate, NullTargetsInTheChainAreSkipped) {
  QObject owner;
  Target app("app");
  app.Handle(7);
  CommandRouter router(&owner);
  router.SetChain([&] { return std::vector<CCmdTarget*>{nullptr, nullptr, &app}; });
  EXPECT_TRUE(router.Query(7).m_enabled);
  EXPECT_TRUE(router.Execute(7));
}

TEST(CommandActions, MenuShowRunsUpdateHandlersAndTriggerRoutes) {
  QObject owner;
  Chain c;
  CommandRouter router(&owner);
  router.SetChain([&] { return c.Get(); });
  bool enabled = false;
  // Reads the flag through a pointer each time its update handler runs, so the test can change the
  // state between two menu openings.
  struct Dynamic : Target {
    Dynamic(bool* on) : Target("dyn") {
      Handle(10);
      OnUpdateCommandUI(10, [on](CCmdUI& ui) {
        ui.Enable(*on);
        ui.SetCheck(*on ? 1 : 0);
      });
    }
  } dyn(&enabled);
  // Replaces the chain set above, now that the target exists.
  router.SetChain([&] { return std::vector<CCmdTarget*>{&dyn}; });

  QMenu menu;
  QAction* a = router.Action(10, "&Ten");
  menu.addAction(a);
  router.AttachMenu(&menu);

  // Emitting the signal by hand runs the update without opening a popup.
  emit menu.aboutToShow();
  EXPECT_FALSE(a->isEnabled());
  a->trigger();  // disabled: nothing runs
  EXPECT_TRUE(dyn.log.empty());

  enabled = true;
  // Changing the flag alone does not reach the action; the menu has to announce itself again.
  emit menu.aboutToShow();
  EXPECT_TRUE(a->isEnabled());
  EXPECT_TRUE(a->isChecked());
  a->trigger();
  EXPECT_EQ(dyn.log, std::vector<int>{10});
  EXPECT_EQ(router.IdOf(a), 10);
  // Asking again for an id gives the action already made for it, so its state and its place in
  // menus are shared.
  EXPECT_EQ(router.Action(10), a);
}

// The fault of the console's switches: the click toggled the item and the handler, reading it,
// toggled the state back. A switch clicked three times is on, off, on, and shows it each time.
TEST(CommandActions, ASwitchClickedFlipsOnceAndShowsItsModel) {
  QObject owner;
  CommandRouter router(&owner);
  bool on = false;
  struct Switch : CCmdTarget {
    explicit Switch(bool* model) {
      // Flips the model itself and does not look at the action, whose mark Qt has already changed
      // by then.
      OnCommand(20, [model] { *model = !*model; });
      OnUpdateCommandUI(20, [model](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(*model ? 1 : 0);
      });
    }
  } target(&on);
  router.SetChain([&] { return std::vector<CCmdTarget*>{&target}; });
  QAction* a = router.Action(20, "&Switch");
  // The update handler sets a mark, and that makes the action checkable; without this step a
  // trigger would not toggle it.
  router.Update(20);
  ASSERT_TRUE(a->isCheckable());
  for (const bool want : {true, false, true}) {
    a->trigger();  // as a click: Qt toggles a checkable action before it reports the trigger
    // First round: the model is false, Qt marks the action, the handler turns the model true, and
    // both agree. A second flip anywhere would leave them apart.
    EXPECT_EQ(on, want);
    EXPECT_EQ(a->isChecked(), want);
  }
}

// Commands without an update handler keep what their handlers set on them when the router says so.
TEST(CommandActions, UnruledCommandsKeepTheirStateWhenAsked) {
  QObject owner;
  CommandRouter router(&owner);
  struct Plain : CCmdTarget {
    Plain() { OnCommand(30, [] {}); }
  } target;
  router.SetChain([&] { return std::vector<CCmdTarget*>{&target}; });
  QAction* a = router.Action(30, "&Plain");
  // Set directly on the action, as a handler might do it.
  a->setEnabled(false);
  router.SetUnruledKeepState(true);
  router.UpdateAll();
  EXPECT_FALSE(a->isEnabled());
  router.SetUnruledKeepState(false);
  router.UpdateAll();
  EXPECT_TRUE(a->isEnabled());  // the class-library rule: a handler exists
}
