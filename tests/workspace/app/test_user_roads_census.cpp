// Every enabled menu item and toolbar button of the main frame, chosen by
// mouse and keyboard with no document, with a still image and with the live
// window in front: each runs without a crash and without a message the
// state does not explain. Dialogs and windows a command opens are closed
// again (their titles kept for the record), checkable items are chosen twice
// so their state returns, and links and mail go to recorders instead of the
// desktop. The items no state enables with the default camera are held
// against a table of the rules that keep each of them off.
#include <QDesktopServices>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <cstdio>
#include <map>
#include <set>

#include "platform/system/mail.h"
#include "resources/analysis/ids.h"
#include "user_road_fixture.h"
#include "workspace/app/option_commands.h"
#include "support/test_env.h"

namespace kptest {
namespace {

namespace res = kp::analysis::res;

enum class State { kNoDocument, kStill, kLive };

const char* Name(State s) { return s == State::kNoDocument ? "no document" : s == State::kStill ? "still" : "live"; }

// Closes what a command opens while it runs: modal dialogs (rejected, as
// Escape or Cancel would) and context menus, each recorded by its title.
class Closer {
 public:
  Closer() {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        if (g_choosingMenu == 0) {
          seen << QStringLiteral("popup:") + popup->title();
          popup->close();
        }
        return;
      }
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || m_closing.contains(modal)) return;
      m_closing.insert(modal);
      seen << modal->windowTitle();
      QPointer<QWidget> guard(modal);
      if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
      } else {
        modal->close();
      }
      if (guard) m_closing.remove(modal);
    });
    m_timer.start();
  }
  QStringList seen;

 private:
  QTimer m_timer;
  QSet<QWidget*> m_closing;
};

// Messages a command gives for a reason of the state or of the test's
// set-up rather than a fault, by command id and the start of the text.
struct Expected {
  int id;
  const char* text;
  const char* why;
};

const char kTooFewFields[] = "This operation requires that all images in Field Group";

const Expected kExpected[] = {
    // The compositions check the Field Group when chosen; it is empty here.
    {res::ID_FIELD_PANORAMA, kTooFewFields, "empty Field Group"},
    {res::ID_FIELD_PANORAMA_HORZ, kTooFewFields, "empty Field Group"},
    {res::ID_FIELD_PANORAMA_VERT, kTooFewFields, "empty Field Group"},
    {res::ID_FIELD_FOCUS_LIBRARY, kTooFewFields, "empty Field Group"},
    {res::ID_FIELD_SHIFT_CORRECTION, kTooFewFields, "empty Field Group"},
    // Confirmations a person answers, not errors.
    {res::ID_FILE_CLOSE_ALL, "All images will be closed without being saved!", "asks first"},
    // Load and Delete act on the record chosen in the database bar; none is.
    {res::ID_DATABASE_LOAD, "Please select a record!", "no record chosen"},
    {res::ID_DATABASE_DELETE, "Please select a record!", "no record chosen"},
    // Search in a database that holds no record finds none.
    {res::ID_DATABASE_SEARCH, "Record not found!", "empty database"},
    // The test's program folder ships no manual.
    {res::ID_HELP_MANUAL, "The manual was not found", "no manual installed"},
};

bool IsExpected(int id, const QString& text) {
  for (const Expected& e : kExpected)
    if (e.id == id && text.startsWith(QString::fromLatin1(e.text))) return true;
  return false;
}

class CensusRoad : public UserRoadTest {
 protected:
  void SetUp() override {
    UserRoadTest::SetUp();
    // Links handed to the desktop land in a browser that is never shown.
    for (const char* scheme : {"file", "http", "https", "mailto"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_urls, "setSource");
    QObject::connect(&m_urls, &QTextBrowser::sourceChanged, [this](const QUrl& url) { m_opened << url.toString(); });
    kp::SetShellOpener([this](const QUrl& url) {
      m_opened << url.toString();
      return true;
    });
    kp::CMainFrame::SetSpreadsheetOpener([this](const QString& path) {
      m_opened << path;
      return true;
    });
    kp::sys::SetMailPrograms("true", "true");
    m_still = QString::fromStdString((root_ / "still.png").string());
  }
  void TearDown() override {
    UserRoadTest::TearDown();
    for (const char* scheme : {"file", "http", "https", "mailto"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    kp::SetShellOpener(nullptr);
    kp::CMainFrame::SetSpreadsheetOpener(nullptr);
    kp::sys::SetMailPrograms("", "");
  }

  // The live state runs the small colour camera unless `cameras` names others.
  void Begin(State state, const char* cameras = nullptr) {
    m_state = state;
    if (state == State::kStill) {
      std::filesystem::create_directories(root_);
      std::filesystem::copy_file(kp::test::DataDir() / "test-pattern-640x480.png", m_still.toStdString(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    StartKp9(cameras ? cameras : state == State::kLive ? "colour1m" : "");
    ASSERT_NO_FATAL_FAILURE(Restore());
  }

  kp::CKp9View* LiveView() { return dynamic_cast<kp::CKp9View*>(app_->FindLiveView()); }

  // Brings the state back after a command changed it: only the window the
  // state has, in front.
  void Restore() {
    // A still capture disables the camera commands until it is done.
    ASSERT_TRUE(WaitUntil([this] { return !app_->StillCaptureRunning(); }));
    QApplication::setActiveWindow(&Frame());
    for (QMdiSubWindow* sub : Frame().MdiArea()->subWindowList()) {
      auto* child = dynamic_cast<kp::CChildFrame*>(sub);
      auto* view = child ? dynamic_cast<kp::CKp9View*>(child->GetActiveView()) : nullptr;
      const bool live = view && !view->IsStill();
      const bool keep = (m_state == State::kLive && live) || (m_state == State::kStill && view && view->IsStill() &&
                                                              view->GetDocument()->GetPathName() == m_still);
      if (keep) continue;
      if (view && view->GetDocument()) view->GetDocument()->SetModifiedFlag(false);
      sub->close();
      Pump();
    }
    if (m_state == State::kStill && WindowCount() == 0) {
      ASSERT_TRUE(app_->OpenFileByExtension(m_still));
      ASSERT_TRUE(WaitUntil([this] { return WindowCount() == 1; }));
    }
    if (m_state == State::kLive) {
      // The live window Kp9 opens at start-up never becomes the active window
      // (see LiveWindowOpenedAtStartIsActive); one opened later does.
      if (LiveView() && Frame().MdiArea()->activeSubWindow() != LiveView()->GetParentFrame()) {
        app_->SetLiveWindowOpen(false);
        Pump();
      }
      if (!LiveView()) app_->SetLiveWindowOpen(true);
      kp::CKp9View* live = LiveView();
      ASSERT_NE(live, nullptr) << "the live window does not open again";
      ASSERT_TRUE(WaitUntil([live] { return live->Live() && live->Live()->FrameCount() >= 2; }));
    }
    if (WindowCount() > 0) {
      // The window of the state in front, its menu on the menu bar.
      Frame().activateWindow();
      QMdiSubWindow* front = Frame().MdiArea()->subWindowList().front();
      Frame().MdiArea()->setActiveSubWindow(front);
      ASSERT_TRUE(WaitUntil([&] { return Frame().MdiArea()->activeSubWindow() == front; }, 10000))
          << "the window does not come in front; active "
          << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "-") << " "
          << (QApplication::activeWindow() == &Frame()) << " enabled " << front->isEnabled() << " " << WindowCount()
          << " visible " << front->isVisible() << " minimized " << front->isMinimized() << " title "
          << front->windowTitle().toStdString() << " modal "
          << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->windowTitle().toStdString() : "-");
    }
    Pump();
  }

  struct Item {
    QStringList path;
    bool enabled = false;
    bool checkable = false;
    int id = 0;
  };

  // Opens the top menu by a click on its title, as the user does.
  QMenu* OpenTop(const QString& title) {
    QMenuBar* bar = Frame().menuBar();
    for (QAction* a : bar->actions()) {
      if (!a->menu() || Plain(a->text()) != title) continue;
      Frame().activateWindow();
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(a).center());
      QMenu* menu = a->menu();
      if (!WaitUntil([menu] { return menu->isVisible(); }, 10000)) return nullptr;
      return menu;
    }
    return nullptr;
  }

  void CloseMenus() {
    for (int i = 0; i < 5 && QApplication::activePopupWidget(); ++i) {
      QApplication::activePopupWidget()->close();
      Pump();
    }
  }

  // Walks the menus as they show in the current state (update handlers run
  // as each opens), submenus opened with the Right key.
  std::vector<Item> Census() {
    ++g_choosingMenu;
    std::vector<Item> items;
    QStringList titles;
    for (QAction* a : Frame().menuBar()->actions())
      if (a->menu() && a->isVisible()) titles << Plain(a->text());
    for (const QString& title : titles) {
      QMenu* menu = OpenTop(title);
      if (!menu) {
        ADD_FAILURE() << title.toStdString() << " does not open";
        continue;
      }
      Walk(menu, {title}, items);
      CloseMenus();
    }
    --g_choosingMenu;
    return items;
  }

  void Walk(QMenu* menu, const QStringList& path, std::vector<Item>& items) {
    const QList<QAction*> actions = menu->actions();
    for (QAction* a : actions) {
      if (a->isSeparator() || !a->isVisible()) continue;
      const QStringList here = path + QStringList{Plain(a->text())};
      if (QMenu* sub = a->menu()) {
        if (!a->isEnabled()) {
          items.push_back({here, false, false, 0});
          continue;
        }
        menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Right);
        if (!WaitUntil([sub] { return sub->isVisible(); }, 10000)) {
          ADD_FAILURE() << here.join(QStringLiteral(" > ")).toStdString() << ": submenu does not open";
          continue;
        }
        Walk(sub, here, items);
        QTest::keyClick(sub, Qt::Key_Escape);
        WaitUntil([sub] { return !sub->isVisible(); }, 10000);
        continue;
      }
      items.push_back({here, a->isEnabled(), a->isCheckable(), a->data().toInt()});
    }
  }

  // Chooses the item at `path`: the top menu clicked open, submenus opened
  // with Right, the item clicked. False when it is missing or disabled now.
  bool ClickItem(const QStringList& path) {
    ++g_choosingMenu;
    struct Leave {
      ~Leave() { --g_choosingMenu; }
    } leave;
    QMenu* menu = OpenTop(path.front());
    if (!menu) return false;
    for (int i = 1; i < path.size(); ++i) {
      QAction* item = nullptr;
      for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->isVisible() && Plain(a->text()) == path[i]) item = a;
      if (!item || !item->isEnabled()) {
        CloseMenus();
        return false;
      }
      if (QMenu* sub = item->menu()) {
        menu->setActiveAction(item);
        QTest::keyClick(menu, Qt::Key_Right);
        if (!WaitUntil([sub] { return sub->isVisible(); }, 10000)) {
          CloseMenus();
          return false;
        }
        menu = sub;
        continue;
      }
      const QPoint at = menu->actionGeometry(item).center();
      QTest::mouseMove(menu, at);
      --g_choosingMenu;  // a dialog's own menus are the watcher's from here
      QTest::mouseClick(menu, Qt::LeftButton, {}, at);
      ++g_choosingMenu;
    }
    return true;
  }

  // What one command did that the census looks at.
  struct Outcome {
    QStringList windows;  // titles of dialogs, popups and windows it opened
    QStringList messages;
  };

  QSet<QWidget*> TopLevels() {
    QSet<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && !qobject_cast<QMenu*>(w)) out.insert(w);
    return out;
  }

  // Runs `act` (one user action), closes what it leaves open and checks its messages.
  template <typename Act>
  void Run(const QString& what, int id, Act act) {
    const qsizetype messagesBefore = boxes.texts.size();
    const qsizetype openedBefore = m_opened.size();
    const QSet<QWidget*> before = TopLevels();
    Closer closer;
    act();
    Pump();
    // Windows it left open (modeless dialogs, full-screen helpers).
    for (QWidget* w : TopLevels()) {
      if (before.contains(w) || w == &Frame()) continue;
      closer.seen << QStringLiteral("window:") + w->windowTitle();
      w->close();
    }
    Pump();
    QStringList messages = boxes.texts.mid(messagesBefore);
    for (const QString& m : messages) {
      if (!IsExpected(id, m))
        ADD_FAILURE() << Name(m_state) << ": " << what.toStdString() << ": unexpected message \"" << m.toStdString()
                      << '"';
    }
    QString line = QStringLiteral("[%1] %2 (%3)").arg(QString::fromLatin1(Name(m_state)), what).arg(id);
    if (!closer.seen.isEmpty()) line += QStringLiteral(" -> opened {") + closer.seen.join(QStringLiteral(" ; ")) + '}';
    if (m_opened.size() > openedBefore)
      line +=
          QStringLiteral(" -> handed to the desktop {") + m_opened.mid(openedBefore).join(QStringLiteral(" ; ")) + '}';
    if (!messages.isEmpty()) line += QStringLiteral(" -> said {") + messages.join(QStringLiteral(" ; ")) + '}';
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
  }

  // Commands the census does not choose, with the reason.
  static const char* Skipped(const Item& item) {
    if (item.id == res::ID_APP_EXIT || item.path.last() == QStringLiteral("Exit"))
      return "ends the program (its own road closes the frame)";
    return nullptr;
  }

  void MenuCensus() {
    const std::vector<Item> items = Census();
    ASSERT_FALSE(items.empty());
    for (const Item& item : items) {
      const QString what = item.path.join(QStringLiteral(" > "));
      if (!item.enabled) {
        std::printf("[%s] disabled: %s (%d)\n", Name(m_state), what.toLocal8Bit().constData(), item.id);
        continue;
      }
      if (const char* why = Skipped(item)) {
        std::printf("[%s] skipped: %s (%s)\n", Name(m_state), what.toLocal8Bit().constData(), why);
        continue;
      }
      ASSERT_NO_FATAL_FAILURE(Restore());
      for (int round = 0; round < (item.checkable ? 2 : 1); ++round) {
        Run(what, item.id, [&] {
          if (!ClickItem(item.path))
            std::printf("[%s] no longer enabled: %s\n", Name(m_state), what.toLocal8Bit().constData());
        });
        CloseMenus();
      }
    }
  }

  // Toolbar buttons show their commands' states from the frame's next idle update on.
  void AwaitCommandStates() {
    auto* timer = Frame().findChild<QTimer*>(QStringLiteral("CommandStateTimer"));
    ASSERT_NE(timer, nullptr);
    QSignalSpy ticks(timer, &QTimer::timeout);
    ASSERT_TRUE(WaitUntil([&ticks] { return !ticks.isEmpty(); }));
  }

  void ToolbarCensus() {
    ASSERT_NO_FATAL_FAILURE(Restore());
    QList<QToolBar*> bars = Frame().findChildren<QToolBar*>();
    // Each bar on a row of its own, as a user may drag them, so that no
    // button hides behind a bar's extension arrow on the small screen.
    for (QToolBar* bar : bars)
      if (bar->parentWidget() == &Frame() && Frame().toolBarArea(bar) == Qt::TopToolBarArea)
        Frame().insertToolBarBreak(bar);
    Pump();
    for (QToolBar* bar : bars) {
      ASSERT_NO_FATAL_FAILURE(AwaitCommandStates());
      if (!bar->isVisible()) {
        std::printf("[%s] hidden bar: %s\n", Name(m_state), bar->windowTitle().toLocal8Bit().constData());
        continue;
      }
      std::vector<std::pair<int, QString>> buttons;
      for (QAction* a : bar->actions()) {
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
        if (!button || a->isSeparator()) continue;
        const int id = a->data().toInt();
        const QString what = QStringLiteral("toolbar %1 > %2")
                                 .arg(bar->windowTitle(), Plain(a->text()).isEmpty() ? a->toolTip() : Plain(a->text()));
        if (!button->isVisible()) {
          std::printf("[%s] button out of sight: %s (%d)\n", Name(m_state), what.toLocal8Bit().constData(), id);
          continue;
        }
        if (!button->isEnabled()) {
          std::printf("[%s] disabled: %s (%d)\n", Name(m_state), what.toLocal8Bit().constData(), id);
          continue;
        }
        if (id == res::ID_APP_EXIT) continue;
        buttons.emplace_back(id, what);
      }
      for (const auto& button : buttons) {
        const int id = button.first;
        const QString& what = button.second;  // not a binding: the click below captures it
        ASSERT_NO_FATAL_FAILURE(Restore());
        QAction* action = nullptr;
        for (QAction* a : bar->actions())
          if (a->data().toInt() == id) action = a;
        if (!action) continue;
        for (int round = 0; round < (action->isCheckable() ? 2 : 1); ++round) {
          Run(what, id, [&] {
            QWidget* button = bar->widgetForAction(action);
            if (!button || !WaitUntil([button] { return button->isEnabled(); }, 5000)) {
              std::printf("[%s] no longer enabled: %s\n", Name(m_state), what.toLocal8Bit().constData());
              return;
            }
            QTest::mouseClick(button, Qt::LeftButton);
          });
        }
      }
    }
  }

  State m_state = State::kNoDocument;
  QString m_still;
  QTextBrowser m_urls;
  QStringList m_opened;  // links and files handed to the desktop
};

// Menus and toolbars in separate cases, each well inside the per-case time limit.
TEST_F(CensusRoad, MenusWithNoDocument) {
  ASSERT_NO_FATAL_FAILURE(Begin(State::kNoDocument));
  MenuCensus();
}
TEST_F(CensusRoad, ToolbarsWithNoDocument) {
  ASSERT_NO_FATAL_FAILURE(Begin(State::kNoDocument));
  ToolbarCensus();
}
TEST_F(CensusRoad, MenusWithAStillImage) {
  ASSERT_NO_FATAL_FAILURE(Begin(State::kStill));
  MenuCensus();
}
TEST_F(CensusRoad, ToolbarsWithAStillImage) {
  ASSERT_NO_FATAL_FAILURE(Begin(State::kStill));
  ToolbarCensus();
}
TEST_F(CensusRoad, MenusWithTheLiveWindow) {
  ASSERT_NO_FATAL_FAILURE(Begin(State::kLive));
  MenuCensus();
}
TEST_F(CensusRoad, ToolbarsWithTheLiveWindow) {
  ASSERT_NO_FATAL_FAILURE(Begin(State::kLive));
  ToolbarCensus();
}

// The live window Kp9 opens at start-up is the active window, its menu on
// the menu bar, before anything else is touched. Fails still: the MDI area
// does not activate a window added during start-up, even when asked later.
TEST_F(CensusRoad, LiveWindowOpenedAtStartIsActive) {
  StartKp9("colour1m");
  Pump();
  ASSERT_NE(LiveView(), nullptr);
  EXPECT_EQ(Frame().MdiArea()->activeSubWindow(), LiveView()->GetParentFrame());
  EXPECT_EQ(Frame().CurrentMenuId(), res::IDR_KP9TYPE);
}

// Items no state enables with the default camera (a fresh profile, the
// camera attached as Kp9 finds it), each with the rule that keeps it off.
// Camera > Subsampled is not among them: the default camera can subsample,
// so the live window offers it (the 1.3 MP camera of the other census cases
// cannot, and there it stays off).
struct NeverEnabled {
  const char* path;
  const char* why;
};
const NeverEnabled kNeverEnabled[] = {
    {"Edit > Undo", "a picture just opened has no step to undo; the live window has no history"},
    {"Edit > Redo", "nothing was undone"},
    {"File > Recent File", "the place of the recent list, empty on a fresh profile"},
    {"Field > Save", "the Field Group is empty on a fresh profile"},
    {"Field > Export", "the Field Group is empty"},
    {"Field > Load", "no field chosen in the empty Field Group"},
    {"Field > Move Up", "no field chosen in the empty Field Group"},
    {"Field > Move Down", "no field chosen in the empty Field Group"},
    {"Field > Clear", "the Field Group is empty"},
    {"Field > Clear All", "the Field Group is empty"},
    {"Field > Show Previous", "no field of the picture's size and planes"},
    {"Field > Show Next", "no field of the picture's size and planes"},
    {"Field > Math > Max", "needs fields of one size; the Field Group is empty"},
    {"Field > Math > Min", "needs fields of one size; the Field Group is empty"},
    {"Field > Math > Add", "needs fields of one size; the Field Group is empty"},
    {"Field > Math > Average", "needs fields of one size; the Field Group is empty"},
    {"Field > Math > Combine", "needs fields of one size; the Field Group is empty"},
    {"Field > Math > Subtract", "every field must match the picture; none in an empty Field Group"},
    {"Field > Math > Divide", "every field must match the picture's size; none in an empty Field Group"},
    {"Field > Panorama Horizontal", "needs two fields of one size; the Field Group is empty"},
    {"Field > Panorama Vertical", "needs two fields of one size; the Field Group is empty"},
    {"Measure > Clear Measurements", "no marks or results yet"},
    {"Measure > Delete Selected Measurement", "no mark chosen"},
    {"Measure > Unsort Measurements", "no results yet"},
    {"Measure > ->Excel", "no results yet"},
    {"Annotate > Select All", "no annotation objects yet"},
    {"Annotate > Delete", "no object chosen"},
    {"Annotate > Move to Uppermost", "no object chosen that can move"},
    {"Annotate > Move to Lowermost", "no object chosen that can move"},
    {"Annotate > Move Up", "no object chosen that can move"},
    {"Annotate > Move Down", "no object chosen that can move"},
    {"Annotate > Duplicate on Live Image", "needs a still and the live window open together"},
    {"Adjust > Reset Crop", "no region of interest set"},
    {"Camera > Multispectral Capture...", "no channel in use on a fresh profile"},
    {"View > Image Window Size...", "the image windows are maximised in their tabs"},
    {"Camera > 2x2 Binned", "never enabled: 2 x 2 binning is not offered in this program"},
};

TEST_F(CensusRoad, ItemsNoStateEnablesAreThoseItsRulesKeepOff) {
  std::map<QString, int> enabledIn;
  for (State s : {State::kNoDocument, State::kStill, State::kLive}) {
    if (app_) Stop();
    ASSERT_NO_FATAL_FAILURE(Begin(s, "colour5m"));
    for (const Item& item : Census()) {
      const QString what = item.path.join(QStringLiteral(" > "));
      enabledIn[what] += item.enabled ? 1 : 0;
    }
  }
  std::set<QString> never, listed;
  for (const auto& [what, n] : enabledIn)
    if (n == 0) never.insert(what);
  for (const NeverEnabled& e : kNeverEnabled) listed.insert(QString::fromLatin1(e.path));
  for (const QString& what : never) {
    std::printf("never enabled: %s\n", what.toLocal8Bit().constData());
    EXPECT_TRUE(listed.count(what)) << what.toStdString() << ": never enabled, and no rule listed keeps it off";
  }
  for (const QString& what : listed)
    EXPECT_TRUE(never.count(what)) << what.toStdString() << ": listed as never enabled but "
                                   << (enabledIn.count(what) ? "enabled in some state" : "not in the menus");
  EXPECT_GT(enabledIn.size(), 100u);
}

}  // namespace
}  // namespace kptest
