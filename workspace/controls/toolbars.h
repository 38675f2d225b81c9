#pragma once
// The toolbars of the main frame. Each is built from a toolbar resource (a
// list of command ids, 0 a separator) with the shared command actions of the
// frame; its tooltips come from the command's string through the
// localisation service, so they follow the active language. The label button
// shows a text that never looks disabled.
#include <QString>
#include <QToolBar>
#include <QWidgetAction>

namespace kp::ui {
class CommandRouter;
}

namespace kp {

class CKpToolBar : public QToolBar {
 public:
  explicit CKpToolBar(QWidget* parent = nullptr);

  // Adds the buttons of `toolbarId` with the router's actions (made on first
  // use); a command without an icon shows its tooltip text, or its whole
  // string when that has no line break. Returns false for an unknown id.
  bool LoadToolBar(int toolbarId, kp::ui::CommandRouter& router);
  int GetResourceId() const { return m_resourceId; }

  // The tooltip of a button: for command id 0 an empty text (true); else the
  // second line-break separated part of the command's string (empty when the
  // string has no line break), or false when the command has no string.
  virtual bool OnUserToolTip(int commandId, QString& text) const;

  // The command id of the button widget, 0 for none.
  int CommandIdOf(const QWidget* button) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void actionEvent(QActionEvent* event) override;

 private:
  int m_resourceId = 0;
};

// Standard toolbar (resource 128).
class CMainToolBar : public CKpToolBar {
 public:
  using CKpToolBar::CKpToolBar;
};

// Image Processing toolbar (resource 167).
class CProcToolBar : public CKpToolBar {
 public:
  using CKpToolBar::CKpToolBar;
};

// Image Measurement toolbar (resource 160).
class CMeasToolBar : public CKpToolBar {
 public:
  using CKpToolBar::CKpToolBar;
};

// Image Annotation toolbar (resource 201).
class CPlayToolBar : public CKpToolBar {
 public:
  using CKpToolBar::CKpToolBar;
};

// A text-only button: shows its text, never looks disabled, and has no image.
class CMyToolbarLabel : public QWidgetAction {
 public:
  explicit CMyToolbarLabel(int commandId = 0, const QString& text = QString(), QObject* parent = nullptr);

  int GetCommandId() const { return m_commandId; }
  // Labels are not edited by the user.
  bool IsEditable() const { return false; }

 protected:
  QWidget* createWidget(QWidget* parent) override;

 private:
  int m_commandId;
};

}  // namespace kp
