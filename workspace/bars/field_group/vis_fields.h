#pragma once
// The Field Group list: a list in icon mode that shows one numbered 128 x 128
// thumbnail per slot of the Field Group store, owns that store, and carries
// out the Field menu (".fov" files, import and export of picture files,
// opening a field in a window, moving and clearing fields, mosaics and
// combines into new windows).
//
// The list always holds `capacity` items; item i is labelled i + 1 and shows
// field i, or white when i >= the field count. Results that open in new
// windows are sent to the message target (the main frame) as
// kOpenFieldMessage / kOpenImageMessage: wParam a new CImageHistory (the
// receiver takes it over), lParam the field index or a const QString* title
// valid during the call.
//
// User-interface thread only (see CFieldList for the multi-focus worker).
#include <QListWidget>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "image/field_group.h"
#include "image/field_group_file.h"
#include "image/field_list.h"

namespace kp {

class CVisFields : public QListWidget, public CFieldList {
 public:
  static constexpr unsigned kOpenFieldMessage = 0x0400 + 201;
  static constexpr unsigned kOpenImageMessage = 0x0400 + 206;
  static constexpr int kThumbnailSide = 128;

  explicit CVisFields(QWidget* parent = nullptr);
  ~CVisFields() override;

  // displayDepth: the screen's bits per pixel (24 or 32, else 0). The store
  // gets capacity x 48 + megabytes MB; when that fails, message 62043 and
  // one retry with 128 MB. 0 on failure, else 1.
  int Init(int capacity, int megabytes, int stepCount, int displayDepth);
  void SetMessageTarget(QObject* target) { m_target = target; }
  // Called on a right click with the global position (the frame's context menu).
  void SetContextMenuHandler(std::function<void(const QPoint&)> handler) { m_contextMenu = std::move(handler); }

  int GetCapacity() const { return m_store.GetCapacity(); }
  int GetCount() const { return m_store.GetCount(); }
  bool HasFields() const { return GetCount() > 0; }
  // The first selected item's index, or -1.
  int SelectedIndex() const;

  // CFieldList
  const CFieldGroup& Store() const override { return m_store; }
  std::unique_ptr<CPlanarImage> GetImage(int n) const override { return m_store.GetImage(n); }
  void SetCalibrationAll(double xInterval, double yInterval, double magnification) override {
    m_store.SetCalibrationAll(xInterval, yInterval, magnification);
  }
  int ReplaceImage(int n, CPlanarImage& image, int direction) override;
  int CopyFieldPixels(int n, CPlanarImage& image, int direction) override;
  void SelectItem(int n) override;
  int AddImage(const CPlanarImage& image) override;
  int RemoveFirst() override;

  void RemoveAll();
  void RefreshThumbnail(int n);
  std::unique_ptr<CPlanarImage> GetSelectedImage() const;
  int RemoveSelected();
  int MoveUp();
  int MoveDown();
  void OpenSelected();
  bool CanOpenSelected() const;
  bool CanRemoveSelected() const { return CanOpenSelected(); }
  bool CanMoveUp() const;
  bool CanMoveDown() const;

  // Appends the fields of a ".fov" file; reports a damaged or cut-short file
  // and a load that stopped at a full group. Without a path: the open dialog.
  FovLoadResult LoadFov(const QString& path);
  void LoadFovWithDialog();
  // Writes the group; reports a failed write. Nothing for an empty group.
  bool SaveFov(const QString& path);
  void SaveFovWithDialog();
  // Appends the picture files, sorted without regard to case; unreadable
  // files are skipped, a full group ends the import. Returns fields added.
  int ImportFiles(const QStringList& paths);
  void ImportFilesWithDialog();
  // Writes every field as folder/title-001.ext, -002, ...; asks once before
  // replacing existing files and reports files it could not write. Returns
  // the number written.
  int ExportFiles(const QString& folder, const QString& title, const QString& extension);
  void ExportFilesWithDialog();

  void MosaicLandscape(int percent, int margin, int window);
  void MosaicPortrait(int percent, int margin, int window);
  void NewMaxImage();
  void NewMinImage();
  void NewSumImage();
  void NewAverageImage();
  void NewCombinedImage();
  // The last three fields share width and height (Combine's enable rule).
  bool CanCombineColor() const;

  // Sends a result to the message target under `title`.
  void OpenResult(std::unique_ptr<CPlanarImage> image, const QString& title);
  int StepCount() const { return m_stepCount; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void SetThumbnail(int slot, const QImage& image);
  QImage Thumbnail(int n) const;
  void RedrawFrom(int first);

  CFieldGroup m_store;
  int m_stepCount = 6;
  int m_depth = 32;
  QImage m_blank;
  QObject* m_target = nullptr;
  std::function<void(const QPoint&)> m_contextMenu;
};

}  // namespace kp
