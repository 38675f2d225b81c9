// Closing the main window: every changed image is asked about before any
// window closes, so that Cancel keeps all of them.
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <vector>

#include "platform/ui/message_box.h"
#include "workspace/app/main_frame.h"
#include "workspace/controls/localisation.h"
#include "workspace/doc/child_frame.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/doc/kp9_view.h"

namespace kp {

namespace {

constexpr unsigned kSaveModifiedText = 61126;  // "has been modified. Do you want to save it?"

}  // namespace

bool CMainFrame::QuerySaveChangedImages() {
  QString question;
  LangLoadString(kSaveModifiedText, question);
  std::vector<CDocument*> asked;
  std::vector<CDocument*> discarded;
  for (QMdiSubWindow* window : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
    auto* frame = dynamic_cast<CChildFrame*>(window);
    auto* view = frame ? dynamic_cast<CKp9View*>(frame->GetActiveView()) : nullptr;
    CDocument* doc = view ? view->GetDocument() : nullptr;
    if (!doc || !view->IsStill() || !doc->IsModified()) continue;
    if (std::find(asked.begin(), asked.end(), doc) != asked.end()) continue;
    asked.push_back(doc);
    // The user sees which image the question is about.
    m_mdi->setActiveSubWindow(window);
    const int answer = kp::ui::MessageBox(view, doc->GetTitle() + QStringLiteral(" ") + question, QString(),
                                          kp::ui::MB_YESNOCANCEL | kp::ui::MB_ICONQUESTION);
    if (answer == kp::ui::IDCANCEL) return false;
    // A cancelled or failed save keeps every window, as Cancel does.
    if (answer == kp::ui::IDYES && !view->OnFileSave()) return false;
    if (answer == kp::ui::IDNO) discarded.push_back(doc);
  }
  // Only now, with every answer given, are the refused changes let go.
  for (CDocument* doc : discarded) doc->SetModifiedFlag(false);
  return true;
}

}  // namespace kp
