#pragma once
// The multispectral capture wizard: one page per used channel and a last
// page for the composite, run with the camera in outlet mode. The wizard is
// modeless; Finish and Cancel report through `ended` (the application posts
// message 1226 from it and then destroys the wizard).
//
// Threads: everything here runs on the user-interface thread except each
// channel page's preview worker (capture_page.h), which only talks to the
// camera's outlet calls and to buffers its page shares with it.
#include <QDialog>
#include <QPushButton>
#include <QStackedWidget>

#include <functional>
#include <vector>

#include "acquire/multispectral/model/capture_set.h"
#include "acquire/multispectral/model/result_files.h"

namespace pellcam {
class CPellixVision;
}

namespace kp {

class CControlCapturePage;

struct WizardSettings {
  int bit_depth = 16;               // MULTISPECTRAL/BIT_DEPTH
  int preview_method = 0;           // MULTISPECTRAL/PREVIEW_METHOD
  int preview_exposure_range = 100; // MULTISPECTRAL/PREVIEW_EXPOSURE_RANGE, ms
};

class CCoolPropertySheet : public QDialog {
 public:
  // The camera (in outlet mode) and the set (set up) must outlive the wizard.
  CCoolPropertySheet(pellcam::CPellixVision* camera, CMultispectralCapture& set, const WizardSettings& settings,
                 QWidget* parent = nullptr);
  ~CCoolPropertySheet() override;

  // Called once with "start a new capture" (0 or 1) after Finish or Cancel.
  std::function<void(int startAgain)> ended;

  pellcam::CPellixVision* Camera() const { return m_camera; }
  CMultispectralCapture& Set() const { return m_set; }
  const WizardSettings& Settings() const { return m_settings; }
  int PageCount() const { return static_cast<int>(m_pages.size()); }
  CControlCapturePage* Page(int i) const { return m_pages[static_cast<size_t>(i)]; }
  int ActiveIndex() const { return m_active; }
  CControlCapturePage* ActivePage() const { return m_active >= 0 ? Page(m_active) : nullptr; }
  QPushButton* BackButton() const { return m_back; }
  QPushButton* NextButton() const { return m_next; }
  QPushButton* FinishButton() const { return m_finish; }

  // Leaves the active page (stopping its preview) and activates page i.
  void SetActivePage(int i);
  // Wizard buttons the active page offers.
  void SetWizardButtons(bool back, bool next, bool finish);
  // Finish on the composite page; false when it stays open.
  bool OnWizardFinish();
  // Cancel; false when the user kept the wizard.
  bool OnCancelWizard();
  // Writes the images through this (the camera's writer by default).
  BitmapWriter writer;

 protected:
  void reject() override { OnCancelWizard(); }
  void showEvent(QShowEvent* event) override;

 private:
  pellcam::CPellixVision* m_camera;
  CMultispectralCapture& m_set;
  WizardSettings m_settings;
  QStackedWidget* m_stack = nullptr;
  std::vector<CControlCapturePage*> m_pages;
  QPushButton* m_back = nullptr;
  QPushButton* m_next = nullptr;
  QPushButton* m_finish = nullptr;
  QPushButton* m_cancel = nullptr;
  int m_active = -1;
  bool m_ended = false;
};

}  // namespace kp
