// The camera chooser's answer when the camera count gave no camera.
#include <gtest/gtest.h>

#include <QTimer>

#include "workspace/dialogs/dlg_multicam.h"

namespace {

TEST(CameraChooser, WithNoCameraOkAnswersNoCamera) {
  for (int count : {0, -5}) {
    kp::CDlgMultiCam chooser;
    chooser.serial_count = count;  // the camera count failed or found none
    QTimer::singleShot(0, &chooser, [&chooser] { chooser.accept(); });
    EXPECT_EQ(chooser.exec(), QDialog::Accepted);
    EXPECT_EQ(chooser.chosen, -1) << "count " << count << ": no camera is to be opened";
  }
}

}  // namespace
