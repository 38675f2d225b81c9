#pragma once
// Shared set-up of the capture console's window tests: the camera fixture, the edition texts and
// recorded message boxes.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "capture/main/edition_strings.h"
#include "capture/model/camera_fixture.h"
#include "capture/model/settings_application.h"
#include "platform/ui/message_box.h"

namespace kp::capture::test {

// Processes events until pred holds; false when it still fails after limitMs (a ceiling only a hang
// reaches).
inline bool WaitFor(const std::function<bool()>& pred, int limitMs = 60000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline bool FindMenu(QMenu* menu, QAction* item, QList<QMenu*>& chain) {
  chain.push_back(menu);
  if (menu->actions().contains(item)) return true;
  for (QAction* a : menu->actions())
    if (a->menu() && FindMenu(a->menu(), item, chain)) return true;
  chain.pop_back();
  return false;
}

// Clicks an item of an open menu; an item beyond the screen's edge (a long menu on a small screen)
// is reached by the keyboard, as a person would.
inline void ChooseInMenu(QMenu* menu, QAction* item, bool opensSubmenu) {
  const QRect r = menu->actionGeometry(item);
  if (menu->rect().contains(r)) {
    QTest::mouseClick(menu, Qt::LeftButton, {}, r.center());
    return;
  }
  for (int i = 0; i < 2 * menu->actions().size() && menu->activeAction() != item; ++i)
    QTest::keyClick(menu, Qt::Key_Down);
  QTest::keyClick(menu, opensSubmenu ? Qt::Key_Right : Qt::Key_Return);
}

// Opens the item's menu (and sub-menus) in the bar by clicks and clicks the item.
inline void ClickMenuItem(QMenuBar* bar, QAction* item) {
  ASSERT_NE(item, nullptr);
  QList<QMenu*> chain;
  for (QAction* top : bar->actions())
    if (top->menu() && FindMenu(top->menu(), item, chain)) break;
  ASSERT_FALSE(chain.isEmpty()) << item->text().toStdString();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(chain[0]->menuAction()).center());
  ASSERT_TRUE(WaitFor([&] { return chain[0]->isVisible(); }, 60000));
  for (int i = 1; i < chain.size(); ++i) {
    ChooseInMenu(chain[i - 1], chain[i]->menuAction(), true);
    ASSERT_TRUE(WaitFor([&] { return chain[i]->isVisible(); }, 60000));
  }
  ChooseInMenu(chain.back(), item, false);
  ASSERT_TRUE(WaitFor([&] { return !chain[0]->isVisible(); }, 60000));
}

// A grey ".kvi" of count frames of w x h (layout in korcamapi.h); frame i holds the value i.
inline void WriteGreyKvi(const std::filesystem::path& p, int32_t w, int32_t h, uint32_t count, float rate) {
  std::vector<uint8_t> b(64, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  };
  std::memcpy(b.data(), "KVI1", 4);
  put(4, 1);
  put(8, 64);
  put(12, uint32_t(w));
  put(16, uint32_t(h));
  uint32_t r;
  std::memcpy(&r, &rate, 4);
  put(28, r);
  put(32, count);
  put(36, uint32_t(w * h));
  for (uint32_t i = 0; i < count; ++i) b.insert(b.end(), size_t(w) * h, uint8_t(i));
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

// Writes the current settings to path as the console writes a settings file, for the camera open
// now; tweak edits them first.
inline void WriteSettingsFile(const std::string& path, const std::function<void(CCameraSettings&)>& tweak = {}) {
  const CurrentSettingsRecord& s = CurrentSettings();
  CCameraSettings m;
  FillModelFromCurrent(s, m);
  float colour = 0;
  uint32_t flags = 0;
  korcam_get_property(s.camera, KORCAM_PROP_COLOUR, &colour, &flags);
  m.colourFormat = static_cast<int32_t>(colour);
  if (tweak) tweak(m);
  ASSERT_EQ(m.Save(path), 1);
}

// The model fixture with the edition texts and recorded message boxes of the windows.
class CaptureTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    EditionStrings().Init(0);
  }

  // Writes the current settings as the open camera's last settings file, so that the console
  // starts with them (without a file it starts from the built-in defaults). tweak edits the file's
  // settings first.
  static void KeepRecordAsLastSettings(const std::function<void(CCameraSettings&)>& tweak = {}) {
    const QString path =
        EditionStrings().settingsFolderPrefix + QString::number(CurrentSettings().cameraModelId) + ".ptw";
    WriteSettingsFile(path.toStdString(), [&](CCameraSettings& m) {
      m.resolutionLock = 1;
      if (tweak) tweak(m);
    });
  }

  kp::ui::RecordingMessageBoxes boxes;
};

}  // namespace kp::capture::test
