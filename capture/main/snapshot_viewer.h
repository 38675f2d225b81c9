#pragma once
// The still-image viewer ("Captured Image Viewer", dialog 148): a top-level window with its own menu
// (File: Open Image, Save Image As; Zoom 25 % .. 1000 %; Pan) showing the last still or an opened
// file at a zoom, with scroll bars and a 160 x 120 pan window that frames the visible part. Closing
// hides it (and raises EventSnapshotDlgClosed); it is reused. User-interface thread only.
#include <QDialog>
#include <QImage>

#include <functional>

#include "capture/model/events.h"
#include "platform/ui/dialog.h"

class QMenuBar;
class QAction;
class QScrollBar;

namespace kp::capture {

class CPanImage;

class CViewSnapshotDlg : public kp::ui::CDialog {
 public:
  static constexpr int kIdd = 148;
  static constexpr int ID_OPEN_IMAGE = 57601;
  static constexpr int ID_SAVE_IMAGE_AS = 32773;
  static constexpr int ID_ZOOM_FIRST = 32810;  // 25 % .. 1000 %: 32810 .. 32820
  static constexpr int ID_ZOOM_100 = 32813;
  static constexpr int ID_PAN = 32822;
  static constexpr int kMaxClientWidth = 800;
  static constexpr int kMaxClientHeight = 600;

  // owner: the window it stays above (the main dialog); it is still a window of its own.
  CViewSnapshotDlg(int32_t x, int32_t y, float zoom, const QString& cameraTitle, QWidget* owner = nullptr);
  ~CViewSnapshotDlg() override;

  // The picture shown (any format; kept as is). An empty image shows only the background.
  void SetImage(const QImage& image);
  const QImage& Image() const { return m_image; }

  // Zoom with its menu item (any other zoom is applied with "100 %" checked); resizes the window to
  // wrap the picture, at most 800 x 600 client pixels plus the menu.
  void ApplyZoom(double zoom);
  void SetZoom(double zoom, int item);
  float GetZoom() const { return m_zoom; }
  QPoint GetPosition() const;
  void MoveTo(int32_t x, int32_t y);
  int ScrollX() const;
  int ScrollY() const;
  void SetScroll(int x, int y);
  QSize ClientSize() const;
  bool HorizontalBarShown() const;
  bool VerticalBarShown() const;
  int CheckedZoomItem() const;

  // Title: "Image Preview - " + the saved file (after Save Image As) or the camera title +
  // " - Zoom Level: N%".
  void SetTitleFile(const QString& path);
  void ClearTitleFile();

  // Open Image: asks before discarding an unsaved capture, then opens a BMP, TIFF or JPEG file. A
  // cancelled choice changes nothing; an unreadable file is reported and the picture kept. True when a
  // new picture is shown.
  bool OpenImage();
  bool IsOpenCancelled() const { return m_openCancelled; }
  // The picture shown came from a file (Open Image), not from the last capture.
  bool ShowsOpenedFile() const { return m_showsFile; }
  // The file chooser (tests replace it): the chosen path, or empty when cancelled.
  using FileChooser = std::function<QString(QWidget* parent, const QString& initial)>;
  void SetOpenFileChooser(FileChooser chooser) { m_chooseOpen = std::move(chooser); }
  QString LastOpenedPath() const { return m_lastOpened; }
  void SetLastSavedPath(const QString& path) { m_lastSaved = path; }

  // Save Image As from the viewer's menu: the main dialog's handler, with the viewer as parent.
  void SetSaveHandler(std::function<void(QWidget*)> handler) { m_save = std::move(handler); }

  // The pan window (created on first use); shown only when the picture does not fit.
  void ShowPan();
  CPanImage* PanWindow() const { return m_pan; }

  QMenuBar* MenuBar() const { return m_menuBar; }
  QAction* MenuAction(int id) const;

  CEvent<> EventSnapshotDlgClosed;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  class Canvas;
  void UpdateTitle();
  void UpdateScrollBars();
  void Clamp();

  QImage m_image;
  float m_zoom = 1.0f;
  QString m_cameraTitle;
  QString m_lastSaved;
  QString m_lastOpened;
  bool m_titleShowsFile = false;
  bool m_openCancelled = false;
  bool m_showsFile = false;
  QMenuBar* m_menuBar = nullptr;
  Canvas* m_canvas = nullptr;
  QScrollBar* m_hBar = nullptr;
  QScrollBar* m_vBar = nullptr;
  CPanImage* m_pan = nullptr;
  FileChooser m_chooseOpen;
  std::function<void(QWidget*)> m_save;
};

// The pan window: the whole picture as a 160 x 120 thumbnail with the visible part framed in yellow;
// moving the mouse over it scrolls the viewer, a click hides it.
class CPanImage : public QDialog {
 public:
  static constexpr int kIdd = 167;
  explicit CPanImage(CViewSnapshotDlg* viewer);
  // The framed part in thumbnail pixels.
  QRect ViewRect() const { return m_view; }
  void Refresh();
  // Moves the frame's centre to the thumbnail point and scrolls the viewer there.
  void PanTo(const QPoint& p);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  CViewSnapshotDlg* m_viewer;
  QRect m_view;
};

}  // namespace kp::capture
