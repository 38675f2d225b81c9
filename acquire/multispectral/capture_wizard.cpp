/*
 * Builds a dialog with one page per channel plus a composite page and moves between them one at a
 * time. SetActivePage handles each move: the old page is left before the new one is shown and
 * activated. Finish and Cancel may first ask the user, and a No keeps the wizard open. Otherwise
 * they report through the ended callback, sharing m_ended so that it is called at most once.
 * Neither closes the dialog itself.
 */
#include "acquire/multispectral/capture_wizard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "acquire/multispectral/capture_page.h"
#include "pellcam/camera.h"
#include "platform/system/profile.h"
#include "platform/ui/message_box.h"
#include "workspace/controls/localisation.h"

namespace kp {

CCoolPropertySheet::CCoolPropertySheet(pellcam::CPellixVision* camera, CMultispectralCapture& set,
                               const WizardSettings& settings, QWidget* parent)
    : QDialog(parent), m_camera(camera), m_set(set), m_settings(settings) {
  setModal(false);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(96, 96, 96));
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);
  // Captures the camera pointer by value; with a null camera the free function writes the file
  // instead.
  writer = [camera](int bpp, int w, int h, std::uint8_t* data, const char* path) {
    if (camera)
      camera->SaveKorvaneBitmap(bpp, w, h, data, path);
    else
      pellcam::SaveKorvaneBitmap(bpp, w, h, data, path);
  };
  m_stack = new QStackedWidget(this);
  // The bound is inclusive: 3 channels give pages 0 to 3, and page 3, whose index equals the
  // count, is the composite page.
  for (int i = 0; i <= set.GetChannelCount(); ++i) {
    auto* page = new CControlCapturePage(*this, i);
    m_pages.push_back(page);
    m_stack->addWidget(page);
  }
  m_back = new QPushButton(QStringLiteral("< Back"), this);
  m_next = new QPushButton(QStringLiteral("Next >"), this);
  m_finish = new QPushButton(QStringLiteral("Finish"), this);
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
  // Buttons in a QDialog are auto-default, so Enter in a page's edit field would otherwise click
  // one of them.
  for (QPushButton* b : {m_back, m_next, m_finish, m_cancel}) b->setAutoDefault(false);
  connect(m_back, &QPushButton::clicked, this, [this] { SetActivePage(m_active - 1); });
  connect(m_next, &QPushButton::clicked, this, [this] { SetActivePage(m_active + 1); });
  connect(m_finish, &QPushButton::clicked, this, [this] { OnWizardFinish(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancelWizard(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton* b : {m_back, m_next, m_finish, m_cancel}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_stack, 1);
  layout->addLayout(buttons);
  resize(980, 760);
}

CCoolPropertySheet::~CCoolPropertySheet() {
  // Every preview ends before the pages and the set go.
  for (CControlCapturePage* page : m_pages) page->StopPreview();
}

void CCoolPropertySheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // True on the first show only; showing again after a question finds m_active set and leaves the
  // page alone.
  if (m_active < 0 && !m_pages.empty()) SetActivePage(0);
}

void CCoolPropertySheet::SetActivePage(int i) {
  if (i < 0 || i >= PageCount() || i == m_active) return;
  // Must run while m_active still names the old page; on the first call there is none.
  if (CControlCapturePage* old = ActivePage()) old->OnKillActive();
  m_active = i;
  m_stack->setCurrentIndex(i);
  setWindowTitle(Page(i)->Title());
  Page(i)->OnSetActive();
}

void CCoolPropertySheet::SetWizardButtons(bool back, bool next, bool finish) {
  m_back->setVisible(back);
  m_next->setVisible(next);
  m_finish->setVisible(finish);
}

bool CCoolPropertySheet::OnWizardFinish() {
  CControlCapturePage* page = Page(PageCount() - 1);
  sys::Profile& p = sys::AppProfile();
  // The options are stored before the question, so they persist even if the user answers No.
  const int newCapture = page->NewCaptureBox()->isChecked() ? 1 : 0;
  p.WriteProfileInt("MULTISPECTRAL_WIZARD", "USE_16_BIT", page->SixteenBitBox()->isChecked() ? 1 : 0);
  p.WriteProfileInt("MULTISPECTRAL_WIZARD", "SAVE_COMPOSITE_ONLY", page->CompositeOnlyBox()->isChecked() ? 1 : 0);
  p.WriteProfileInt("MULTISPECTRAL_WIZARD", "NEW_CAPTURE", newCapture);
  if (!m_set.saved) {
    hide();
    const int answer = kp::ui::MessageBox(
        nullptr, LangText(43140, "Current image results have not been saved. Continue without saving?"), QString(),
        kp::ui::MB_YESNO | kp::ui::MB_ICONQUESTION);
    show();
    if (answer == kp::ui::IDNO) return false;
  }
  m_set.CopyBack();
  if (!m_ended) {
    // Set before the call, so a Finish or Cancel triggered from inside the callback cannot report
    // twice.
    m_ended = true;
    if (ended) ended(newCapture);
  }
  return true;
}

bool CCoolPropertySheet::OnCancelWizard() {
  if (m_set.HasVisibleCapture()) {
    hide();
    const int answer = kp::ui::MessageBox(
        nullptr,
        LangText(43141,
                 "You have captured images. Do you really want to cancel the multispectral capture and composite "
                 "operation?"),
        QString(), kp::ui::MB_YESNO | kp::ui::MB_ICONQUESTION);
    show();
    if (answer == kp::ui::IDNO) return false;
  }
  if (CControlCapturePage* page = ActivePage()) page->StopPreview();
  if (!m_ended) {
    m_ended = true;
    // Cancel reports 0 whatever the new-capture box says.
    if (ended) ended(0);
  }
  return true;
}

}  // namespace kp
