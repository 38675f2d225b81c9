// The application's multispectral commands: when they are offered, the
// wizard's start and end around outlet mode, and the settings dialog's
// effect on the channel list.
#include <QPointer>

#include <thread>

#include "acquire/multispectral/capture_page.h"
#include "acquire/multispectral/capture_wizard.h"
#include "acquire/multispectral/dlg_channel.h"
#include "acquire/multispectral/model/capture_set.h"
#include "resources/analysis/ids.h"
#include "platform/ui/message_box.h"
#include "test_app_fixture.h"

namespace res = kp::analysis::res;
using kptest::AppTest;

namespace {

// The channel list and the camera set are put in place before Start(), and the tests then ask the
// router whether a command is offered or run it.
class MultispectralCommands : public AppTest {
 protected:
  // Stores two channels, F0 and F1, and marks the first `used` of them as in use: WriteChannels(1)
  // gives USE-0 = 1 and USE-1 = 0. Call it before Start(), which builds the settings' channel list
  // from the profile.
  void WriteChannels(int used) {
    SetProfileInt("COLOCALIZATION", "CHANNEL_COUNT", 2);
    kp::sys::Profile p(kptest::kProfileName);
    const char* keys[2][3] = {{"FLUOROPHORE-0", "DISPLAY_NAME-0", "USE-0"}, {"FLUOROPHORE-1", "DISPLAY_NAME-1", "USE-1"}};
    const char* values[2][2] = {{"F0", "N0"}, {"F1", "N1"}};
    for (int i = 0; i < 2; ++i) {
      p.WriteProfileString("COLOCALIZATION", keys[i][0], values[i][0]);
      p.WriteProfileString("COLOCALIZATION", keys[i][1], values[i][1]);
      p.WriteProfileInt("COLOCALIZATION", keys[i][2], i < used ? 1 : 0);
    }
  }
  // Null when no sheet is up or it is of another type, so tests check the result before they use
  // it.
  kp::CCoolPropertySheet* Wizard() { return dynamic_cast<kp::CCoolPropertySheet*>(app_->MultispectralSheet()); }
  // True only if the calling thread owns the outlet. An unowned outlet holds the default thread
  // id, which equals no running thread. Needs a camera, since the pointer is dereferenced.
  bool InOutletMode() { return app_->Camera()->outlet_owner.load() == std::this_thread::get_id(); }
};

}  // namespace

TEST_F(MultispectralCommands, CaptureNeedsACameraAndAUsedChannel) {
  WriteChannels(0);
  ASSERT_TRUE(korcam_sim::set_cameras("colour1m"));
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Enabled(res::ID_MULTISPECTRAL_SETTINGS));
  EXPECT_FALSE(Enabled(res::ID_MULTISPECTRAL_CAPTURE));  // no channel in use
  // Changes the live settings, not the profile, so the next query has to look at the list afresh.
  // One used channel is enough, and it need not be the first.
  app_->Settings().channels[1].use = 1;
  EXPECT_TRUE(Enabled(res::ID_MULTISPECTRAL_CAPTURE));
  Stop();
  korcam_sim::set_cameras("");
  // Both channels are in use now, which leaves the camera as the only reason for a refusal.
  WriteChannels(2);
  ASSERT_TRUE(Start());
  EXPECT_FALSE(Enabled(res::ID_MULTISPECTRAL_CAPTURE));  // no camera
}

TEST_F(MultispectralCommands, TheWizardRunsInOutletModeAndCanStartAgain) {
  WriteChannels(1);
  ASSERT_TRUE(korcam_sim::set_cameras("colour1m"));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Frame().Router().Execute(res::ID_MULTISPECTRAL_CAPTURE));
  ASSERT_TRUE(app_->IsMultispectralRunning());
  ASSERT_NE(Wizard(), nullptr);
  EXPECT_TRUE(InOutletMode());
  // Two channels are listed but one is in use, and the capture set counts just that one.
  EXPECT_EQ(app_->Multispectral().GetChannelCount(), 1);
  EXPECT_EQ(app_->Multispectral().Width(), app_->Camera()->sensor_width);
  EXPECT_FALSE(Enabled(res::ID_MULTISPECTRAL_SETTINGS));
  EXPECT_FALSE(Enabled(res::ID_MULTISPECTRAL_CAPTURE));

  // Finish with a new sequence asked for: the wizard ends and a fresh one starts.
  kp::ui::RecordingMessageBoxes boxes;
  // QPointer turns null when the sheet is destroyed, so the check after Pump() never touches a
  // dead object.
  QPointer<kp::CCoolPropertySheet> first = Wizard();
  first->Page(1)->NewCaptureBox()->setChecked(true);
  first->SetActivePage(1);
  // Marks an image as captured but unsaved, which brings up the question. It also tells the two
  // runs apart: the fresh set must read 0 here.
  app_->Multispectral().captured[0] = 1;
  ASSERT_TRUE(first->OnWizardFinish());  // not saved: asked, answered Yes
  EXPECT_EQ(boxes.texts.size(), 1);
  Pump();
  ASSERT_TRUE(app_->IsMultispectralRunning());
  EXPECT_TRUE(first.isNull());  // the old one is gone
  ASSERT_NE(Wizard(), nullptr);
  EXPECT_EQ(app_->Multispectral().captured[0], 0);
  EXPECT_TRUE(InOutletMode());

  // Cancel ends it: outlet mode left, the commands offered again.
  ASSERT_TRUE(Wizard()->OnCancelWizard());
  Pump();
  EXPECT_FALSE(app_->IsMultispectralRunning());
  EXPECT_FALSE(InOutletMode());
  EXPECT_TRUE(Enabled(res::ID_MULTISPECTRAL_CAPTURE));
  EXPECT_TRUE(Enabled(res::ID_MULTISPECTRAL_SETTINGS));
}

TEST_F(MultispectralCommands, SettingsReplaceTheListOnlyOnOk) {
  WriteChannels(2);
  ASSERT_TRUE(Start());
  ASSERT_EQ(app_->Settings().channels.size(), 2u);
  // Registered before Execute, because the dialog is modal and the command returns only once it
  // has closed. The handler edits the dialog's own list, so after reject() the settings still hold
  // two channels.
  WhenModal([](QWidget* modal) {
    auto* dlg = dynamic_cast<kp::CDlgChannel*>(modal);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->List().size(), 2u);
    dlg->List().pop_back();
    dlg->reject();
  });
  ASSERT_TRUE(Frame().Router().Execute(res::ID_MULTISPECTRAL_SETTINGS));
  EXPECT_EQ(app_->Settings().channels.size(), 2u);
  WhenModal([](QWidget* modal) {
    auto* dlg = dynamic_cast<kp::CDlgChannel*>(modal);
    ASSERT_NE(dlg, nullptr);
    dlg->List().pop_back();
    dlg->accept();
  });
  ASSERT_TRUE(Frame().Router().Execute(res::ID_MULTISPECTRAL_SETTINGS));
  // The last entry was removed, so F0 is the one that must remain.
  ASSERT_EQ(app_->Settings().channels.size(), 1u);
  EXPECT_EQ(app_->Settings().channels[0].fluorophore, "F0");
}
