// The main frame's Control Panel content and the Field menu: the task pane
// with the Field Group list, the list's commands, and the compositions on
// the stitching library (application commands).
#include <QApplication>
#include <QDockWidget>

#include <memory>

#include "image/compose/stitching.h"
#include "image/dialogs/dlg_file_format_convert.h"
#include "image/image_history.h"
#include "platform/system/profile.h"
#include "platform/ui/message_box.h"
#include "resources/analysis/ids.h"
#include "workspace/app/app.h"
#include "workspace/app/conversion_painter.h"
#include "workspace/app/main_frame.h"
#include "workspace/bars/field_group/vis_fields.h"
#include "workspace/bars/task_pane/task_pane.h"
#include "workspace/controls/file_dialog.h"
#include "workspace/controls/localisation.h"
#include "workspace/dialogs/sheet_settings.h"
#include "workspace/model/settings.h"

namespace kp {

namespace res = kp::analysis::res;

namespace {

// Builds the Control Panel pane and connects the Field menu to the image list inside it. Commands
// fetch the list through FieldList() each time they run, so they can be registered independently
// of the pane and do nothing without it. List operations run on CVisFields itself, while the
// stitching commands take its store, compute under a wait cursor, and then either open a new
// image, replace the group's images or report a failure. The batch conversion dialog is registered
// here too, but does not use the list.
constexpr int kMosaicPercent = 20, kMosaicMargin = 16, kMosaicWindow = 32;


// The frame's view of the pane's groups.
class TaskPaneGroups : public ITaskPane {
 public:
  // Holds a reference without owning the pane, so the pane has to outlive this adapter.
  explicit TaskPaneGroups(CTaskPane& pane) : m_pane(pane) {}
  bool IsGroupCollapsed(int group) const override { return m_pane.IsGroupCollapsed(group); }
  void SetGroupCollapsed(int group, bool collapsed) override { m_pane.SetGroupCollapsed(group, collapsed); }
  void Retranslate() override { m_pane.Retranslate(); }

 private:
  CTaskPane& m_pane;
};

// Message 62056 with "2." appended when the group cannot be composed.
bool CheckComposable(QWidget* parent, const CVisFields& list) {
  // The same test enables the menu's same-size commands; here it runs inside the handler because
  // the stitching commands are not disabled beforehand.
  if (list.Store().AllSameSize(2)) return true;
  kp::ui::MessageBox(parent, LangText(62056) + QStringLiteral("2."), QString(), kp::ui::MB_OK);
  return false;
}

// A status without a text of its own, kOk included, returns before the message box, so a caller
// may pass its status on without testing it first.
void ReportStitchFailure(QWidget* parent, StitchStatus status) {
  QString text;
  switch (status) {
    case StitchStatus::kNoHandle:
      text = QStringLiteral("The stitching library cannot work on images of this size.");
      break;
    case StitchStatus::kNotAligned:
      text = QStringLiteral("The images in Field Group could not be aligned to each other.");
      break;
    case StitchStatus::kTooLarge:
      text = QStringLiteral("The composed image would be too large.");
      break;
    default:
      return;
  }
  kp::ui::MessageBox(parent, text, QString(), kp::ui::MB_OK | kp::ui::MB_ICONWARNING);
}

}  // namespace

// Null while there is no pane, which is why callers test the result before using it.
CVisFields* CMainFrame::FieldList() const { return m_controlPanel ? m_controlPanel->FieldList() : nullptr; }

CFieldList* CKp9App::FieldList() const { return m_mainFrame ? m_mainFrame->FieldList() : nullptr; }

bool CMainFrame::CreateTaskPane() {
  kp::sys::Profile& profile = kp::sys::AppProfile();
  auto* pane = new CTaskPane(this);
  const kp::OperationPageValues operation = kp::LoadOperationValues(profile);
  // The pane joins the frame only after Create succeeds. On failure it is deleted before
  // m_controlPanel is assigned, so that member never points at the deleted pane.
  if (!pane->Create(ScreenColourDepth(), operation.field_count, operation.field_space, kp::LoadStepCount())) {
    delete pane;
    return false;
  }
  m_controlPanel = pane;
  SetDockContent(kControlPanel, pane);
  // SetTaskPane receives a raw pointer, so the adapter is kept in a member to stay alive after
  // this method returns.
  m_controlPanelGroups = std::make_unique<TaskPaneGroups>(*pane);
  SetTaskPane(m_controlPanelGroups.get());
  CVisFields* list = pane->FieldList();
  list->SetMessageTarget(this);
  list->SetContextMenuHandler([this](const QPoint& at) { RunContextMenu(res::IDR_FIELD_CONTEXT, at); });
  // Has to follow the assignment of m_controlPanel: CreateCameraPanels returns at once without it,
  // and otherwise puts its panels into that pane.
  CreateCameraPanels();
  return true;
}

void CMainFrame::RegisterFieldGroupCommands() {
  // Binds a command to a CVisFields method that takes no arguments and returns nothing; other
  // calls are written out as lambdas below.
  auto on = [this](int id, void (CVisFields::*run)()) {
    OnCommand(id, [this, run] {
      if (CVisFields* list = FieldList()) (list->*run)();
    });
  };
  // The rule is evaluated at each update of the command, so the state follows the list's current
  // content. Without a list the command is disabled and the rule is not called.
  auto enable = [this](int id, std::function<bool(const CVisFields&)> rule) {
    OnUpdateCommandUI(id, [this, rule = std::move(rule)](kp::ui::CCmdUI& ui) {
      const CVisFields* list = FieldList();
      ui.Enable(list && rule(*list));
    });
  };
  auto always = [](const CVisFields&) { return true; };
  auto notEmpty = [](const CVisFields& l) { return l.HasFields(); };
  auto sameSize = [](const CVisFields& l) { return l.Store().AllSameSize(2) != 0; };

  on(res::ID_FIELD_OPEN, &CVisFields::LoadFovWithDialog);
  enable(res::ID_FIELD_OPEN, always);
  on(res::ID_FIELD_SAVE, &CVisFields::SaveFovWithDialog);
  enable(res::ID_FIELD_SAVE, notEmpty);
  on(res::ID_FIELD_IMPORT, &CVisFields::ImportFilesWithDialog);
  enable(res::ID_FIELD_IMPORT, always);
  on(res::ID_FIELD_EXPORT, &CVisFields::ExportFilesWithDialog);
  enable(res::ID_FIELD_EXPORT, notEmpty);
  on(res::ID_FIELD_LOAD, &CVisFields::OpenSelected);
  enable(res::ID_FIELD_LOAD, [](const CVisFields& l) { return l.CanOpenSelected(); });
  OnCommand(res::ID_FIELD_MOVE_UP, [this] {
    if (CVisFields* list = FieldList()) list->MoveUp();
  });
  enable(res::ID_FIELD_MOVE_UP, [](const CVisFields& l) { return l.CanMoveUp(); });
  OnCommand(res::ID_FIELD_MOVE_DOWN, [this] {
    if (CVisFields* list = FieldList()) list->MoveDown();
  });
  enable(res::ID_FIELD_MOVE_DOWN, [](const CVisFields& l) { return l.CanMoveDown(); });
  OnCommand(res::ID_FIELD_CLEAR, [this] {
    if (CVisFields* list = FieldList()) list->RemoveSelected();
  });
  enable(res::ID_FIELD_CLEAR, [](const CVisFields& l) { return l.CanRemoveSelected(); });
  OnCommand(res::ID_FIELD_CLEAR_ALL, [this] {
    CVisFields* list = FieldList();
    // The list is tested first, so no question appears without one. Any answer other than Yes
    // leaves the group as it is.
    if (list && kp::ui::MessageBox(this, LangText(61148), QString(), kp::ui::MB_YESNO) == kp::ui::IDYES)
      list->RemoveAll();
  });
  enable(res::ID_FIELD_CLEAR_ALL, notEmpty);

  on(res::ID_FIELD_MAX, &CVisFields::NewMaxImage);
  on(res::ID_FIELD_MIN, &CVisFields::NewMinImage);
  on(res::ID_FIELD_ADD, &CVisFields::NewSumImage);
  on(res::ID_FIELD_AVERAGE, &CVisFields::NewAverageImage);
  for (int id : {res::ID_FIELD_MAX, res::ID_FIELD_MIN, res::ID_FIELD_ADD, res::ID_FIELD_AVERAGE}) enable(id, sameSize);
  on(res::ID_FIELD_COMBINE, &CVisFields::NewCombinedImage);
  enable(res::ID_FIELD_COMBINE, [](const CVisFields& l) { return l.CanCombineColor(); });
  // Written out because the mosaic methods take arguments, which the helper's pointer type cannot
  // carry; both directions share the same three constants.
  OnCommand(res::ID_FIELD_PANORAMA_HORZ, [this] {
    if (CVisFields* list = FieldList()) list->MosaicLandscape(kMosaicPercent, kMosaicMargin, kMosaicWindow);
  });
  OnCommand(res::ID_FIELD_PANORAMA_VERT, [this] {
    if (CVisFields* list = FieldList()) list->MosaicPortrait(kMosaicPercent, kMosaicMargin, kMosaicWindow);
  });
  enable(res::ID_FIELD_PANORAMA_HORZ, sameSize);
  enable(res::ID_FIELD_PANORAMA_VERT, sameSize);

  // The compositions on the stitching library are the application's and
  // always enabled; they check their input themselves.
  m_app.OnCommand(res::ID_FIELD_PANORAMA, [this] {
    CVisFields* list = FieldList();
    if (!list || !CheckComposable(this, *list)) return;
    std::unique_ptr<CPlanarImage> image;
    StitchStatus status;
    {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      status = ComposePanorama(list->Store(), image);
      // The cursor is restored before the status is examined, so a failure message does not appear
      // under the wait cursor.
      QApplication::restoreOverrideCursor();
    }
    if (status != StitchStatus::kOk) return ReportStitchFailure(this, status);
    // The composed image is moved into the list's OpenResult. The number in the text is the list's
    // count at that moment: a count of 4 gives PANORAMA_4.
    list->OpenResult(std::move(image), QStringLiteral("PANORAMA_%1").arg(list->GetCount()));
  });
  m_app.OnCommand(res::ID_FIELD_FOCUS_LIBRARY, [this] {
    CVisFields* list = FieldList();
    if (!list || !CheckComposable(this, *list)) return;
    std::unique_ptr<CPlanarImage> image;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const StitchStatus status = ComposeLibraryFocus(list->Store(), image);
    QApplication::restoreOverrideCursor();
    // Returning here keeps OpenResult from being called with an image from a failed composition.
    if (status != StitchStatus::kOk) return ReportStitchFailure(this, status);
    list->OpenResult(std::move(image), QStringLiteral("MFC_%1").arg(list->GetCount()));
  });
  // File > Convert File Format: the batch conversion dialog, drawing marks
  // and annotations into the pictures when asked.
  m_app.OnCommand(res::ID_FILE_CONVERT, [this] {
    CDlgFileFormatConvert dialog(this);
    dialog.SetAnnotationPainter(MakeConversionPainter(m_app.Settings().annotation_styles[3]));
    // The chooser captures the dialog by reference, which holds because exec() below finishes
    // before the dialog goes out of scope. Cancelling the file dialog yields an empty list.
    dialog.SetFileChooser([&dialog] {
      CFileDialogEx files(true, QString(), QString(),
                          OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                          QStringLiteral("PELLIX DADAVAV (*.kpf)|*.kpf||"), &dialog);
      return files.DoModal() == kp::ui::IDOK ? files.GetPathNames() : QStringList();
    });
    dialog.exec();
  });
  m_app.OnCommand(res::ID_FIELD_SHIFT_CORRECTION, [this] {
    CVisFields* list = FieldList();
    if (!list || !CheckComposable(this, *list)) return;
    std::vector<std::unique_ptr<CPlanarImage>> crops;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const StitchStatus status = ComputeShiftCorrection(list->Store(), crops);
    // The group is touched only after the whole computation has succeeded; a failed run leaves its
    // images in place.
    if (status == StitchStatus::kOk) {
      for (const auto& crop : crops) {
        // Each crop takes the place of one removed entry, and removing first means the list does
        // not grow beyond its starting size on the way. AddImage gets a reference, while the crops
        // vector keeps ownership until the handler ends.
        list->RemoveFirst();
        list->AddImage(*crop);
      }
    }
    QApplication::restoreOverrideCursor();
    // Called for success as well, where it shows nothing.
    ReportStitchFailure(this, status);
  });
}

}  // namespace kp
