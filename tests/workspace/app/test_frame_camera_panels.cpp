// The main frame's camera panels: placed in the Control Panel's groups,
// enabled with a camera, reached by the frame's camera messages.
#include <QLineEdit>

#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"
#include "resources/analysis/ids.h"
#include "workspace/app/test_app_fixture.h"
#include "workspace/bars/task_pane/task_pane.h"

namespace kptest {
namespace {

namespace res = kp::analysis::res;

// One control of each panel, group by group.
constexpr int kGroupControls[7] = {1097, 1151, 1100, 1107, 1110, 1202, 1160};

class FramePanelsTest : public AppTest {
 protected:
  bool StartWith(const std::string& cameras) {
    SetProfileInt("Settings", "FirstInstance", 0);
    if (!korcam_sim::set_cameras(cameras)) return false;
    return Start();
  }
  QWidget* Find(int id) { return kp::ui::FindControl(Frame().ControlPanel(), id); }
};

TEST_F(FramePanelsTest, EachGroupHoldsItsPanelEnabledWithTheCamera) {
  ASSERT_TRUE(StartWith("colour1m:noise=0:stage=0"));
  for (int g = 0; g < 7; ++g) {
    QWidget* control = Find(kGroupControls[g]);
    ASSERT_NE(control, nullptr) << "group " << g + 1;
    EXPECT_TRUE(control->isEnabledTo(Frame().ControlPanel())) << "group " << g + 1;
  }
  EXPECT_TRUE(Enabled(res::ID_CAMERA_LIGHT_SOURCE));

  // Auto exposure changed the exposure: the frame's status message shows it.
  app_->Camera()->parameters.exposure = 123.456f;
  kp::ui::SendMessage(&Frame(), kp::WM_CAMERA_STATUS, 1, 3);
  EXPECT_EQ(qobject_cast<QLineEdit*>(Find(1151))->text(), "123.456");
}

TEST_F(FramePanelsTest, WithoutACameraThePanelsAreDisabledUntilOneIsPluggedIn) {
  ASSERT_TRUE(StartWith(""));
  for (int id : kGroupControls) EXPECT_FALSE(Find(id)->isEnabledTo(Frame().ControlPanel())) << id;
  EXPECT_FALSE(Enabled(res::ID_CAMERA_LIGHT_SOURCE));

  ASSERT_TRUE(korcam_sim::set_cameras("colour1m:noise=0:stage=0"));
  kp::ui::SendMessage(&Frame(), kp::WM_DEVICECHANGE);
  ASSERT_NE(app_->Camera(), nullptr);
  for (int id : kGroupControls) EXPECT_TRUE(Find(id)->isEnabledTo(Frame().ControlPanel())) << id;
  EXPECT_EQ(qobject_cast<QLineEdit*>(Find(1151))->text(),
            QString::asprintf("%.3f", app_->Camera()->parameters.exposure));
}

}  // namespace
}  // namespace kptest
