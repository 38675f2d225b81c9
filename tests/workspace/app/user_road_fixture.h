#pragma once
// User roads: the real main frame under the running event loop, driven as a
// person drives it. Menus open by their Alt accelerators and their items are
// chosen with the keyboard on the menu that shows; clicks in an image window
// go through the window system (so context menus and double-clicks arise as
// they do on a desktop); dialogs are answered by their buttons.
#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "platform/ui/message_box.h"
#include "support/file_dialogs.h"
#include "test_app_fixture.h"
#include "workspace/controls/toolbars.h"
#include "workspace/doc/child_frame.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/doc/live_view.h"

inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '{' << list.join(QStringLiteral(" ; ")).toStdString() << '}';
}

namespace kptest {

// Ceiling for waits: only a hang reaches it.
inline constexpr int kHangMs = 60000;

// Pumps events until `done` holds; false after the ceiling.
inline bool WaitUntil(const std::function<bool()>& done, int ms = kHangMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A menu text as read: no accelerator marks, no shortcut after the tab.
inline QString Plain(QString text) {
  text = text.section(QLatin1Char('\t'), 0, 0);
  text.remove(QLatin1Char('&'));
  return text;
}

// Set while a road opens a menu of the menu bar on purpose.
inline int g_choosingMenu = 0;

// Records and closes every popup menu that opens while it lives, other than
// the menu bar's own (a context menu the road does not expect would
// otherwise block the test).
class PopupWatch {
 public:
  PopupWatch() {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (popup && g_choosingMenu == 0) {
        QStringList items;
        for (QAction* a : popup->actions()) items << Plain(a->text());
        shown << items.join(QLatin1Char('|'));
        popup->close();
      }
    });
    m_timer.start();
  }
  QStringList shown;

 private:
  QTimer m_timer;
};

// What a file dialog showed when a road answered it.
struct FileDialogSeen {
  bool shown = false;
  QStringList filters;
  QString selectedFilter;
  QString proposedName;
};

// Answers the next file dialog as a person does: picks the filter entry
// that starts with `filter` (when given), types `name` into the name field
// and presses the accept button.
inline std::shared_ptr<FileDialogSeen> AnswerFileDialogWith(const QString& name, const QString& filter = QString()) {
  auto seen = std::make_shared<FileDialogSeen>();
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, seen, name, filter] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    timer->stop();
    timer->deleteLater();
    seen->shown = true;
    seen->filters = d->nameFilters();
    seen->selectedFilter = d->selectedNameFilter();
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    seen->proposedName = edit->text();
    if (!filter.isEmpty()) {
      // Picked in the type box with the arrow keys, as a person does.
      auto* combo = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      int target = -1;
      for (int i = 0; combo && i < combo->count(); ++i) {
        if (combo->itemText(i).startsWith(filter)) target = i;
      }
      if (target < 0) ADD_FAILURE() << "no file type " << filter.toStdString();
      while (combo && target >= 0 && combo->currentIndex() != target) {
        const int before = combo->currentIndex();
        QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        if (combo->currentIndex() == before) break;
      }
    }
    // Into the name field, over the proposed name.
    d->activateWindow();
    if (!QTest::qWaitForWindowActive(d, 5000)) ADD_FAILURE() << "the file dialog never became active";
    edit->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, name);
    // The list keeps the proposed file selected in this headless dialog
    // (the name field cannot take focus), and a selection wins over the name.
    if (!edit->hasFocus()) d->selectFile(name);
    auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* accept = box ? qobject_cast<QPushButton*>(box->buttons().front()) : nullptr;
    for (QAbstractButton* b : box ? box->buttons() : QList<QAbstractButton*>()) {
      if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) accept = qobject_cast<QPushButton*>(b);
    }
    if (accept) QTest::mouseClick(accept, Qt::LeftButton);
  });
  timer->start();
  return seen;
}

class UserRoadTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    SetProfileInt("Settings", "FirstInstance", 0);
  }

  // Starts Kp9 on the given simulated cameras and waits for its main window.
  void StartKp9(const std::string& cameras = "") {
    ASSERT_TRUE(korcam_sim::set_cameras(cameras));
    ASSERT_TRUE(Start());
    QWidget& frame = Frame();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  }

  // A first start on a fresh profile (Simple Mode), the window made
  // width x height, then every bar shown by View > ... > Enable All.
  void StartFreshWithEveryBar(int width, int height) {
    SetProfileInt("Settings", "FirstInstance", 1);
    ASSERT_NO_FATAL_FAILURE(StartKp9());
    Frame().showNormal();
    Frame().resize(width, height);
    ASSERT_TRUE(Choose({"View", "Toolbars and Auxiliary Windows", "Enable All"}));
  }

  QMenu* TopMenu(const QString& title) {
    for (QAction* a : Frame().menuBar()->actions()) {
      if (a->menu() && Plain(a->text()) == title) return a->menu();
    }
    return nullptr;
  }

  // Opens a top menu by its Alt accelerator and chooses the item at `path`
  // (submenus opened on the way) with the keyboard. False when the menu or
  // the item is missing or the item is disabled when the menu shows.
  bool Choose(const QStringList& path) {
    if (path.size() < 2) return false;
    struct Choosing {
      Choosing() { ++g_choosingMenu; }
      ~Choosing() { --g_choosingMenu; }
    } choosing;
    QMenu* menu = nullptr;
    for (QAction* a : Frame().menuBar()->actions()) {
      if (a->menu() && Plain(a->text()) == path.front()) {
        menu = a->menu();
        const int amp = a->text().indexOf(QLatin1Char('&'));
        if (amp < 0) return false;
        Frame().activateWindow();
        QTest::keyClick(Frame().windowHandle(), a->text().at(amp + 1).toLower().toLatin1(), Qt::AltModifier);
        break;
      }
    }
    if (!menu || !WaitUntil([menu] { return menu->isVisible(); }, 5000)) return Fail(path, "menu not opened");
    for (int i = 1; i < path.size(); ++i) {
      QAction* item = nullptr;
      for (QAction* a : menu->actions()) {
        if (!a->isSeparator() && Plain(a->text()) == path[i]) item = a;
      }
      if (!item) return Fail(path, "no such item");
      if (!item->isEnabled()) return Fail(path, "disabled");
      menu->setActiveAction(item);
      if (item->menu()) {
        QTest::keyClick(menu, Qt::Key_Right);
        menu = item->menu();
        if (!WaitUntil([menu] { return menu->isVisible(); }, 5000)) return Fail(path, "submenu not opened");
      } else {
        QTest::keyClick(menu, Qt::Key_Return);
      }
    }
    Pump();
    return true;
  }

  // Saves a 200 x 160 picture with four dark discs on a light ground at
  // `path` (by the image library, not the program); false when it cannot.
  static bool SaveDiscsPicture(const QString& path) {
    QImage picture(200, 160, QImage::Format_RGB888);
    picture.fill(QColor(200, 190, 180));
    QPainter p(&picture);
    p.setBrush(QColor(40, 50, 60));
    for (int i = 0; i < 4; ++i) p.drawEllipse(QPoint(30 + 45 * i, 80), 12, 12);
    p.end();
    return picture.save(path);
  }

  // Opens a file by File > Open, the dialog answered with `path`, and waits
  // for its window.
  void OpenByMenu(const QString& path) {
    kp::test::AnswerFileDialog(path);
    const int before = WindowCount();
    ASSERT_TRUE(Choose({"File", "Open..."}));
    ASSERT_TRUE(WaitUntil([&] { return WindowCount() > before && ActiveView(); }));
  }

  // The item at `path` as its menu shows it (update handlers run), or null.
  QAction* Item(const QStringList& path) {
    QMenu* menu = TopMenu(path.front());
    QAction* item = nullptr;
    for (int i = 1; menu && i < path.size(); ++i) {
      emit menu->aboutToShow();
      item = nullptr;
      for (QAction* a : menu->actions()) {
        if (!a->isSeparator() && Plain(a->text()) == path[i]) item = a;
      }
      menu = item ? item->menu() : nullptr;
    }
    return item;
  }

  static bool Fail(const QStringList& path, const char* why) {
    QWidget* f = QApplication::focusWidget();
    QWidget* aw = QApplication::activeWindow();
    QWidget* ap = QApplication::activePopupWidget();
    ADD_FAILURE() << path.join(QStringLiteral(" > ")).toStdString() << ": " << why << " focus "
                  << (f ? f->metaObject()->className() : "-") << " active " << (aw ? aw->metaObject()->className() : "-")
                  << " popup " << (ap ? ap->metaObject()->className() : "-");
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    return false;
  }

  // Clicks the toolbar button of a command.
  bool ClickToolButton(int toolbar, int command) {
    kp::CKpToolBar* bar = Frame().ToolBar(toolbar);
    if (!bar) return false;
    for (QAction* a : bar->actions()) {
      if (a->data().toInt() != command) continue;
      QWidget* button = bar->widgetForAction(a);
      if (!button) return false;
      // Toolbar states follow the commands on the idle timer.
      if (!WaitUntil([button] { return button->isVisible() && button->isEnabled(); }, 10000)) {
        ADD_FAILURE() << "toolbar button " << command << (button->isVisible() ? " disabled" : " hidden");
        return false;
      }
      QTest::mouseClick(button, Qt::LeftButton);
      return true;
    }
    return false;
  }

  kp::CKp9View* ActiveView() {
    kp::CChildFrame* child = Frame().ActiveChildFrame();
    return child ? dynamic_cast<kp::CKp9View*>(child->GetActiveView()) : nullptr;
  }
  kp::CKp9Doc* ActiveDoc() {
    kp::CKp9View* view = ActiveView();
    return view ? view->GetKp9Doc() : nullptr;
  }

  // The image area of a view: its child that is no scroll bar.
  static QWidget* Canvas(kp::CKp9View* view) {
    for (QWidget* w : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!qobject_cast<QScrollBar*>(w)) return w;
    }
    return nullptr;
  }
  // Canvas point in the middle of image pixel (x, y), from the view's own
  // client-to-image mapping (a scale and an offset).
  static QPoint PixelPoint(kp::CKp9View* view, int x, int y) {
    const QPointF o = view->ClientToImageF(QPointF(0, 0));
    const QPointF one = view->ClientToImageF(QPointF(1, 1)) - o;
    const QPoint p((x + 0.5 * one.x() - o.x()) / one.x(), (y + 0.5 * one.y() - o.y()) / one.y());
    EXPECT_TRUE(Canvas(view)->rect().contains(p)) << "pixel " << x << "," << y << " is off the window";
    return p;
  }

  // Mouse input through the window system, at a point of `widget`.
  static QWindow* WindowOf(QWidget* widget) { return widget->window()->windowHandle(); }
  static QPoint InWindow(QWidget* widget, QPoint p) {
    return WindowOf(widget)->mapFromGlobal(widget->mapToGlobal(p));
  }
  static void Click(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}) {
    QTest::mouseMove(WindowOf(w), InWindow(w, p));
    QTest::mouseClick(WindowOf(w), b, m, InWindow(w, p));
  }
  static void DoubleClick(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseDClick(WindowOf(w), b, {}, InWindow(w, p));
  }
  static void Press(QWidget* w, QPoint p) { QTest::mousePress(WindowOf(w), Qt::LeftButton, {}, InWindow(w, p)); }
  static void Move(QWidget* w, QPoint p) { QTest::mouseMove(WindowOf(w), InWindow(w, p)); }
  static void Release(QWidget* w, QPoint p) {
    QTest::mouseRelease(WindowOf(w), Qt::LeftButton, {}, InWindow(w, p));
  }

  // With KP_SHOT_DIR set, saves a picture of the window in front (a dialog,
  // else the main window) there for a person to look at.
  void Shot(const char* name) {
    const char* dir = std::getenv("KP_SHOT_DIR");
    if (!dir) return;
    QWidget* front = QApplication::activeModalWidget();
    if (!front) front = &Frame();
    front->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) + QLatin1String(".png"));
  }

  // Every message box, recorded and answered (Yes / OK unless queued).
  kp::ui::RecordingMessageBoxes boxes;
};

}  // namespace kptest
