// The Auto-Saving dialog: the type list per sample width, composing the template, refusing names that
// would leave the folder, and Cancel putting the switch back.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "capture/tools/files/auto_save_dlg.h"
#include "platform/ui/message_box.h"

namespace kp::capture::test {
namespace {

// Drives the Auto-Saving dialog without showing it: the tests set its widgets, call accept or
// reject directly, and then read the result from the CImageSaver it was given. The saver holds the
// shared state, namely the on switch and the name template with its counter and digits. It is
// filled before the dialog is built when a test needs a starting state. Message boxes are captured
// as texts, so a refusal can be checked by its wording.
QStringList Types(const CAutoSaveDlg& d) {
  QStringList out;
  for (int i = 0; i < d.TypeBox()->count(); ++i) out << d.TypeBox()->itemText(i);
  return out;
}

TEST(AutoSaveDialog, TypeListFollowsTheSampleWidth) {
  kp::ui::RecordingMessageBoxes boxes;
  CImageSaver saver(nullptr);
  saver.Naming().Set("/data/slide.tif", 0, 4, 0);
  CAutoSaveDlg d(nullptr, &saver, false, false);
  EXPECT_EQ(Types(d), (QStringList{"bmp", "jpg", "raw", "tif"}));
  d.SetSixteenBitMode(true);
  EXPECT_EQ(Types(d), (QStringList{"raw", "tif"}));
  // Loads the controls from the saver: its template is split into folder, prefix and type, and the
  // folder keeps its closing slash.
  d.UpdateControls();
  EXPECT_EQ(d.TypeBox()->currentText(), "tif");
  EXPECT_EQ(d.PrefixEdit()->text(), "slide");
  EXPECT_EQ(d.Folder(), "/data/");
}

TEST(AutoSaveDialog, EnablingWithoutAValidNameIsRefused) {
  // Declared before the dialog because the message below is already there once the constructor has
  // returned, with no click in between.
  kp::ui::RecordingMessageBoxes boxes;
  CImageSaver saver(nullptr);
  saver.EnableAutoSave("", 0, 5, 0);
  CAutoSaveDlg d(nullptr, &saver, false, false);
  EXPECT_EQ(boxes.texts, QStringList{"Please select a valid path and filename before enabling auto-saving."});
  EXPECT_EQ(saver.AutoSaveOn(), 0);
  EXPECT_FALSE(d.EnableBox()->isChecked());
}

TEST(AutoSaveDialog, OkComposesTheTemplateAndRefusesAPrefixThatLeavesTheFolder) {
  kp::ui::RecordingMessageBoxes boxes;
  CImageSaver saver(nullptr);
  CAutoSaveDlg d(nullptr, &saver, false, false);
  d.SetFolder("/data/stills");
  d.PrefixEdit()->setText("cells");
  d.TypeBox()->setCurrentText("jpg");
  d.StartEdit()->setText("-3");
  d.DigitsEdit()->setText("0");
  d.EnableBox()->setChecked(true);
  // accept corrects numbers instead of refusing them: start -3 becomes 0 and digits 0 becomes 1.
  // It also puts the missing slash between folder and prefix.
  d.accept();
  EXPECT_EQ(saver.AutoSaveOn(), 1);
  EXPECT_EQ(saver.Naming().Template(), "/data/stills/cells.jpg");
  EXPECT_EQ(saver.Naming().Counter(), 0);
  EXPECT_EQ(saver.Naming().Digits(), 1);
  d.PrefixEdit()->setText("../elsewhere");
  d.EnableBox()->setChecked(true);
  // Auto-saving is on from the first accept, so the refusal has to switch it off and not merely
  // keep the old template.
  d.accept();
  EXPECT_EQ(boxes.texts, QStringList{"Path or filename is invalid. Disabling auto-saving."});
  EXPECT_EQ(saver.AutoSaveOn(), 0);
}

struct Receiver {
  int OnChanged(int on) {
    values.push_back(on);
    return 0;
  }
  std::vector<int> values;
};

TEST(AutoSaveDialog, CancelPutsTheSwitchBackAndSaysSo) {
  kp::ui::RecordingMessageBoxes boxes;
  CImageSaver saver(nullptr);
  // Enabled before the dialog is built, so the click below switches it off.
  saver.EnableAutoSave("/data/a.tif", 0, 5, 0);
  CAutoSaveDlg d(nullptr, &saver, false, false);
  Receiver r;
  d.EventAutoSaveCheckChanged.Hook(&r, &Receiver::OnChanged);
  d.EnableBox()->click();  // off
  EXPECT_EQ(r.values, std::vector<int>{0});
  d.reject();
  // The hook is called at the click and again by reject, so a listener that followed the change is
  // told to go back to 1.
  EXPECT_EQ(r.values, (std::vector<int>{0, 1}));
  EXPECT_EQ(saver.AutoSaveOn(), 1);
}

}  // namespace
}  // namespace kp::capture::test
