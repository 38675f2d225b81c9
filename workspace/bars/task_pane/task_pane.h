#pragma once
// The Control Panel: the tasks pane docked at the main frame's left edge.
// Page 0, "Field Group", holds the Field Group list in one unnamed group
// (group 0); page 1, "Imaging Control", holds groups 1..7, each a caption
// that collapses or expands the camera panel under it. The panels belong to
// the camera side of the program and are put in with SetGroupWidget.
//
// Groups are collapsed or expanded at creation from the profile values
// Settings/Group1..Group7 (1 collapsed); the frame writes them back when it
// closes. User-interface thread only.
#include <QWidget>

#include <array>

class QLabel;
class QScrollArea;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace kp {

class CVisFields;

class CTaskPane : public QWidget {
 public:
  // The list takes at most the pane's client height minus this.
  static constexpr int kListMargin = 110;

  explicit CTaskPane(QWidget* parent = nullptr);

  // Creation: displayDepth (24 or 32) and the Field Group list's capacity,
  // megabytes and undo steps. False when the depth is refused or the list
  // cannot be initialised.
  bool Create(int displayDepth, int capacity, int megabytes, int stepCount);

  CVisFields* FieldList() const { return m_list; }
  QTabWidget* Pages() const { return m_pages; }
  int ActivePage() const;
  void SetActivePage(int page);

  bool IsGroupCollapsed(int group) const;
  void SetGroupCollapsed(int group, bool collapsed);
  // The caption of group 1..7 as shown.
  QString GroupCaption(int group) const;
  // Puts a panel under group 1..7 (the pane takes ownership). The wheel over
  // the panel's sliders, spin boxes and combo boxes scrolls the pane; it
  // moves such a control only while the control has the keyboard focus.
  void SetGroupWidget(int group, QWidget* panel);
  // Captions of the pane, pages and groups in the active language; call it
  // after the panels are translated: the pane widens to the longer words.
  void Retranslate();
  // The least width that shows every group's caption and panel whole (with
  // the scroll bar beside them); the pane keeps it as its minimum.
  int NeededWidth() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Group {
    QToolButton* caption = nullptr;
    QWidget* body = nullptr;
    QVBoxLayout* bodyLayout = nullptr;
  };
  void FitList();
  void FitWidth();

  QTabWidget* m_pages = nullptr;
  CVisFields* m_list = nullptr;
  QScrollArea* m_imaging = nullptr;
  std::array<Group, 8> m_groups{};
};

}  // namespace kp
