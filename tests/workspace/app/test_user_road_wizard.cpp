// The multispectral road by mouse and keyboard: the channel settings refused
// with the field that is missing, the wizard opened from the Camera menu, a
// channel captured, the composite made with its progress shown, Finish, and
// the application back with the live window.
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "acquire/multispectral/capture_page.h"
#include "acquire/multispectral/capture_wizard.h"
#include "acquire/multispectral/dlg_channel.h"
#include "acquire/multispectral/model/capture_set.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "resources/analysis/ids.h"
#include "road_menus.h"
#include "test_app_fixture.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/doc/live_view.h"

namespace kptest {
namespace {

namespace res = kp::analysis::res;

class WizardRoad : public AppTest {
 protected:
  // Two channels, the first in use.
  void WriteChannels() {
    kp::sys::Profile p(kProfileName);
    p.WriteProfileInt("COLOCALIZATION", "CHANNEL_COUNT", 2);
    for (int i = 0; i < 2; ++i) {
      const std::string n = std::to_string(i);
      p.WriteProfileString("COLOCALIZATION", ("FLUOROPHORE-" + n).c_str(), "F" + n);
      p.WriteProfileString("COLOCALIZATION", ("DISPLAY_NAME-" + n).c_str(), "N" + n);
      p.WriteProfileInt("COLOCALIZATION", ("USE-" + n).c_str(), i == 0 ? 1 : 0);
    }
  }
  kp::CCaptureWizard* Wizard() { return dynamic_cast<kp::CCaptureWizard*>(app_->MultispectralSheet()); }
  kp::CKp9View* Live() { return dynamic_cast<kp::CKp9View*>(app_->FindLiveView()); }
  // Runs `act` on the modal dialog once it shows; polls at 20 ms so that a
  // slow machine has up to a minute to show it.
  static void WhenModalShows(std::function<void(QWidget*)> act, int tries = 3000) {
    QTimer::singleShot(20, [act = std::move(act), tries]() mutable {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        act(modal);
      } else if (tries > 0) {
        WhenModalShows(std::move(act), tries - 1);
      }
    });
  }
  static void Click(QWidget* parent, int id) {
    auto* b = qobject_cast<QPushButton*>(kp::ui::FindControl(parent, id));
    ASSERT_NE(b, nullptr) << id;
    ASSERT_TRUE(b->isVisible() && b->isEnabled()) << id;
    QTest::mouseClick(b, Qt::LeftButton);
  }
};

TEST_F(WizardRoad, ChannelSettingsNameTheMissingFieldAndTheWizardShowsTheCompositeProgress) {
  WriteChannels();
  ASSERT_TRUE(korcam_sim::set_cameras("colour1m"));
  ASSERT_TRUE(Start());
  QTRY_VERIFY_WITH_TIMEOUT(Live() && Live()->Live() && Live()->Live()->FrameCount() >= 2, 60000);
  kp::ui::RecordingMessageBoxes boxes;

  // Settings: a new channel left empty; OK says which field of which channel.
  bool answered = false;
  WhenModalShows([&](QWidget* modal) {
    auto* dlg = dynamic_cast<kp::CDlgChannel*>(modal);
    ASSERT_NE(dlg, nullptr);
    Click(dlg, 1671);  // Add New
    Click(dlg, 1);     // OK
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->Grid()->currentRow(), 2);
    EXPECT_EQ(dlg->Grid()->currentColumn(), kp::CDlgChannel::kFluorophore);
    Click(dlg, 2);  // Cancel
    answered = true;
  });
  ASSERT_TRUE(ChooseMenuItem(Frame(), {"Camera", "Multispectral Settings..."}));
  ASSERT_TRUE(answered);
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_EQ(boxes.texts[0], "The channel settings should not be left unspecified.\nChannel 3 has no Fluorophore.");
  EXPECT_EQ(app_->Settings().channels.size(), 2u);

  // The wizard: capture the channel, Next, Composite.
  ASSERT_TRUE(ChooseMenuItem(Frame(), {"Camera", "Multispectral Capture..."}));
  QTRY_VERIFY_WITH_TIMEOUT(Wizard() && Wizard()->isVisible(), 60000);
  kp::CCaptureWizard* wizard = Wizard();
  ASSERT_EQ(wizard->PageCount(), 2);
  Click(wizard->Page(0), 1097);  // Capture
  QTRY_VERIFY_WITH_TIMEOUT(app_->Multispectral().captured[0] != 0, 60000);
  QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
  ASSERT_EQ(wizard->ActivePage(), wizard->Page(1));

  // Watch for a progress bar while the composite is made.
  int shownMaximum = 0, shownValues = 0;
  QTimer probe;
  probe.setInterval(0);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    for (QProgressDialog* p : wizard->findChildren<QProgressDialog*>()) {
      if (!p->isVisible()) continue;
      shownMaximum = std::max(shownMaximum, p->maximum());
      ++shownValues;
    }
  });
  probe.start();
  Click(wizard->Page(1), 1706);  // Composite
  probe.stop();
  EXPECT_EQ(app_->Multispectral().composite_ready, 1);
  EXPECT_GT(shownValues, 0) << "no progress shown while the composite was made";
  EXPECT_EQ(shownMaximum, 2) << "one step for the channel, one for the result";
  for (QProgressDialog* p : wizard->findChildren<QProgressDialog*>()) EXPECT_FALSE(p->isVisible());
  auto* save = qobject_cast<QPushButton*>(kp::ui::FindControl(wizard->Page(1), 1707));
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->isEnabled());

  // Finish unsaved: asked, Yes; the wizard ends and the commands come back.
  boxes.answers.push_back(kp::ui::IDYES);
  QTest::mouseClick(wizard->FinishButton(), Qt::LeftButton);
  ASSERT_EQ(boxes.texts.size(), 2);
  QTRY_VERIFY_WITH_TIMEOUT(!app_->IsMultispectralRunning(), 60000);
  QTRY_VERIFY_WITH_TIMEOUT(Enabled(res::ID_MULTISPECTRAL_CAPTURE), 60000);

  // Back to the live window: it shows new frames again.
  QTRY_VERIFY_WITH_TIMEOUT(Live() && Live()->Live(), 60000);
  const std::uint64_t frames = Live()->Live()->FrameCount();
  QTRY_VERIFY_WITH_TIMEOUT(Live() && Live()->Live() && Live()->Live()->FrameCount() >= frames + 10, 60000);
}

}  // namespace
}  // namespace kptest
