/*
 * Checks window-style messages, dialogs with numbered controls, and message boxes, all on top of
 * Qt. A posted message waits for the event loop, while a sent one runs its handler at once and
 * returns its result. Dialogs run their opening hook and initialization at the first show. Message
 * boxes are answered by a recorder, so no test waits for a user.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <thread>

#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"

using namespace kp::ui;

TEST(Messages, PostedMessagesArriveInOrderOnTheEventLoop) {
  QObject target;
  std::vector<std::pair<WPARAM, LPARAM>> got;
  OnMessage(&target, WM_USER + 212, [&](WPARAM w, LPARAM l) {
    got.emplace_back(w, l);
    return 0;
  });
  PostMessage(&target, WM_USER + 212, 1000, 30);
  PostMessage(&target, WM_USER + 212, 2000, 60);
  EXPECT_TRUE(got.empty());  // queued, not run in the caller
  // Delivers what was queued; both handler calls happen inside this line.
  QCoreApplication::processEvents();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (std::pair<WPARAM, LPARAM>{1000, 30}));
  EXPECT_EQ(got[1], (std::pair<WPARAM, LPARAM>{2000, 60}));
}

TEST(Messages, PostFromWorkerThreadIsHandledOnOwnerThread) {
  QObject target;
  std::thread::id handledOn;
  OnMessage(&target, WM_USER + 211, [&](WPARAM, LPARAM) {
    handledOn = std::this_thread::get_id();
    return 0;
  });
  std::thread worker([&] { PostMessage(&target, WM_USER + 211, 640, 480); });
  // Joining first makes certain that the message is queued before the events are processed.
  worker.join();
  QCoreApplication::processEvents();
  // The target was created on this thread. A message that did not arrive would leave the default
  // id, which equals no running thread's, so that fails too.
  EXPECT_EQ(handledOn, std::this_thread::get_id());
}

TEST(Messages, SendRunsAtOnceAndReturnsTheResult) {
  QObject target;
  OnMessage(&target, WM_APP + 0x200, [](WPARAM w, LPARAM l) { return static_cast<LRESULT>(w) + l; });
  // The result 2 + 3 = 5 is back without the event loop having run.
  EXPECT_EQ(SendMessage(&target, WM_APP + 0x200, 2, 3), 5);
  EXPECT_EQ(SendMessage(&target, WM_APP + 1, 2, 3), 0);  // no handler
}

TEST(Messages, UnhandledNumbersAreIgnored) {
  QObject target;
  int calls = 0;
  // Registered for the neighbouring number, so a handler called for the wrong message would show
  // in the count.
  OnMessage(&target, WM_USER + 1, [&](WPARAM, LPARAM) { return ++calls; });
  PostMessage(&target, WM_USER + 2);
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

TEST(DialogIds, ControlsAreFoundByIdAndHookRunsOnceOnFirstShow) {
  std::vector<int> opened;
  // The hook is kept outside the dialog and captures a local of this test, so it is removed at the
  // end.
  SetDialogOpenHook([&](QWidget* dlg, int id) {
    opened.push_back(id);
    if (auto* b = qobject_cast<QPushButton*>(FindControl(dlg, 1))) b->setText("Translated");
  });
  int inits = 0;
  // Ids are given in the constructor, so the controls can already be found when the hook looks for
  // button 1 at the first show.
  struct Dlg : CDialog {
    Dlg(int* inits) : CDialog(192), inits(inits) {
      ok = new QPushButton("OK", this);
      SetControlId(ok, 1);
      edit = new QLineEdit(this);
      SetControlId(edit, 1002);
    }
    void OnInitDialog() override { ++*inits; }
    int* inits;
    QPushButton* ok;
    QLineEdit* edit;
  } dlg(&inits);

  EXPECT_EQ(dlg.GetResourceId(), 192);
  EXPECT_EQ(dlg.GetDlgItem(1002), dlg.edit);
  EXPECT_EQ(dlg.GetDlgItem(9999), nullptr);
  dlg.show();
  dlg.hide();
  // The second show must run neither the hook nor the initialization again.
  dlg.show();
  EXPECT_EQ(opened, std::vector<int>{192});
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(dlg.ok->text(), "Translated");
  SetDialogOpenHook(nullptr);
}

TEST(MessageBoxes, RecorderAnswersFromScriptThenByButtonSet) {
  // Takes over the MessageBox calls below, keeping their texts and answering in place of a user.
  RecordingMessageBoxes boxes;
  boxes.answers = {IDNO};
  EXPECT_EQ(MessageBox(nullptr, "has been modified. Do you want to save it?", "", MB_YESNOCANCEL), IDNO);
  // The one scripted answer is used up, so the button set decides: Yes for a yes-no-cancel box,
  // and OK for the default set below.
  EXPECT_EQ(MessageBox(nullptr, "again", "", MB_YESNOCANCEL), IDYES);
  EXPECT_EQ(MessageBox(nullptr, "There was an internal error."), IDOK);
  EXPECT_EQ(boxes.texts.size(), 3);
  EXPECT_EQ(boxes.texts[2], "There was an internal error.");
}
