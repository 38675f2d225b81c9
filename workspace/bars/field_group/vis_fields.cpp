/*
 * Shows a group of images as a fixed row of thumbnails and runs the commands on them: add, move,
 * remove, load, save, import, export and combine. The images live in m_store; the list holds one
 * item for each slot of its capacity, and list row n stands for image n. Code that changes the
 * store must therefore redraw the thumbnails it touched. Opened fields and combined results leave
 * as a CImageHistory sent to m_target, which takes over the pointer.
 */
#include "workspace/bars/field_group/vis_fields.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstring>

#include "image/image_files.h"
#include "image/image_history.h"
#include "image/render.h"
#include "platform/system/profile.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "workspace/controls/file_dialog.h"
#include "workspace/controls/localisation.h"
#include "workspace/model/data_paths.h"

namespace kp {

namespace {

constexpr char kFovFilter[] = "Field Group (*.fov)|*.fov||";
// ExportFilesWithDialog relies on this order: entry 1 is bmp, 2 jpg and 3 tif, as in its extension
// table.
constexpr char kPictureFilter[] = "Windows Bitmap (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg;*.jpeg|TIFF (*.tif)|*.tif||";
constexpr char kExtensionIndex[] = "FILENAME_EXTENSION_INDEX";
constexpr char kFolder[] = "FOLDER";
constexpr char kImportKey[] = "FIELD_IMPORT";
constexpr char kExportKey[] = "FIELD_EXPORT";
constexpr unsigned kNoMemory = 62043, kFullCount = 62044, kFullMemory = 62045;
constexpr unsigned kImportTitle = 61088, kExportTitle = 61089, kOpenTitle = 61090, kSaveTitle = 61091;
constexpr unsigned kAppTitle = 57344;

QString FolderOr(const std::string& folder) {
  return QString::fromStdString(folder.empty() ? GetPicturesFolder() : folder);
}

}  // namespace

CVisFields::CVisFields(QWidget* parent) : QListWidget(parent) {
  setObjectName(QStringLiteral("FieldGroupList"));
  setViewMode(QListView::IconMode);
  setIconSize(QSize(kThumbnailSide, kThumbnailSide));
  // Items cannot be dragged about, which keeps list row n on store slot n.
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setMouseTracking(true);  // track-select
  setSpacing(4);
  // Each cell is 4 pixels larger both ways than the size hint Init gives its items.
  setGridSize(QSize(kThumbnailSide + 16, kThumbnailSide + 28));
}

CVisFields::~CVisFields() = default;

// Returns 1 when the group is ready, and 0 for a display depth other than 24 or 32 or when no
// memory could be had. The list items are made last, so a failed call leaves the list as it was.
int CVisFields::Init(int capacity, int megabytes, int stepCount, int displayDepth) {
  m_stepCount = stepCount;
  if (displayDepth != 24 && displayDepth != 32) return 0;
  m_depth = displayDepth;
  if (!m_store.Allocate(capacity, megabytes)) {
    kp::ui::MessageBox(this, LangText(kNoMemory), LangText(kAppTitle), kp::ui::MB_OK);
    // After the message one more try is made with the same capacity and 128 in place of the
    // requested megabytes.
    if (!m_store.Allocate(capacity, 128)) return 0;
  }
  m_blank = QImage(kThumbnailSide, kThumbnailSide, QImage::Format_RGB32);
  m_blank.fill(Qt::white);
  clear();
  // All slots get an item now, blank and numbered from 1. From here on count() is the capacity,
  // while GetCount() is the number of images held.
  for (int i = 0; i < capacity; ++i) {
    auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(m_blank)), QString::number(i + 1), this);
    item->setSizeHint(QSize(kThumbnailSide + 12, kThumbnailSide + 24));
  }
  return 1;
}

QImage CVisFields::Thumbnail(int n) const {
  auto image = m_store.GetImage(n);
  // A slot without an image gets the blank picture.
  if (!image) return m_blank;
  QImage thumb(kThumbnailSide, kThumbnailSide, QImage::Format_RGB32);
  // The thumbnail's 32-bit pixels are blue, green, red, 255: Qt's RGB32 in memory.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kThumbnailSide) * kThumbnailSide * 4);
  RenderThumbnail(*image, kThumbnailSide, pixels.data(), 32);
  // Copied line by line, because the source rows are packed tightly while QImage decides where its
  // own lines start.
  for (int r = 0; r < kThumbnailSide; ++r) {
    std::memcpy(thumb.scanLine(r), pixels.data() + static_cast<std::size_t>(r) * kThumbnailSide * 4,
                static_cast<std::size_t>(kThumbnailSide) * 4);
  }
  return thumb;
}

void CVisFields::SetThumbnail(int slot, const QImage& image) {
  if (QListWidgetItem* it = item(slot)) it->setIcon(QIcon(QPixmap::fromImage(image)));
}

void CVisFields::RefreshThumbnail(int n) {
  if (n < 0 || n >= GetCount()) return;
  SetThumbnail(n, Thumbnail(n));
}

void CVisFields::RedrawFrom(int first) {
  // Rows behind the last image are blanked. If five images lose the one at index 2, RedrawFrom(2)
  // draws rows 2 and 3 from the store and clears row 4.
  for (int i = std::max(first, 0); i < count(); ++i) SetThumbnail(i, i < GetCount() ? Thumbnail(i) : m_blank);
}

int CVisFields::SelectedIndex() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  // Gives the lowest selected row, or -1 without a selection. The row may be an empty slot, so
  // callers compare it with GetCount() before they use it as an image.
  int best = -1;
  for (QListWidgetItem* it : selected) {
    const int r = row(it);
    if (best < 0 || r < best) best = r;
  }
  return best;
}

void CVisFields::SelectItem(int n) {
  if (n < 0 || n >= count()) return;
  clearSelection();
  item(n)->setSelected(true);
  setCurrentRow(n);
  setFocus();
  scrollToItem(item(n));
}

int CVisFields::AddImage(const CPlanarImage& image) {
  // The store answers with the new image's index or a negative code: -1 when the slots are used
  // up, -2 when the memory pool is. Those two are told to the user; any other negative code is
  // passed back without a message.
  const int result = m_store.Add(image);
  if (result == -1 || result == -2) {
    kp::ui::MessageBox(this, LangText(result == -1 ? kFullCount : kFullMemory), QString(), kp::ui::MB_OK);
    return result;
  }
  if (result < 0) return result;
  RefreshThumbnail(result);
  scrollToItem(item(result));
  return result;
}

int CVisFields::ReplaceImage(int n, CPlanarImage& image, int direction) {
  kp::ui::WaitCursor wait;
  const int result = m_store.Replace(n, image, direction);
  if (result) {
    // Only a negative direction leads to a new thumbnail for field n; with any other value the
    // picture in the list stays as drawn.
    if (direction < 0) RefreshThumbnail(n);
    SelectItem(n);
  }
  return result;
}

int CVisFields::CopyFieldPixels(int n, CPlanarImage& image, int direction) {
  kp::ui::WaitCursor wait;
  // Takes the same course as ReplaceImage, but through the store's ReplacePixels.
  const int result = m_store.ReplacePixels(n, image, direction);
  if (result) {
    if (direction < 0) RefreshThumbnail(n);
    SelectItem(n);
  }
  return result;
}

void CVisFields::RemoveAll() {
  kp::ui::WaitCursor wait;
  m_store.Reset();
  RedrawFrom(0);
}

std::unique_ptr<CPlanarImage> CVisFields::GetSelectedImage() const {
  const int n = SelectedIndex();
  // The caller owns the returned image, and must expect nullptr when nothing is selected.
  return n >= 0 ? m_store.GetImage(n) : nullptr;
}

int CVisFields::RemoveSelected() {
  const int n = SelectedIndex();
  if (n < 0 || n >= GetCount()) return 0;
  m_store.Remove(n);
  // The images behind the removed one move up a slot, so each thumbnail from n on changes, and the
  // last one used turns blank.
  RedrawFrom(n);
  return 1;
}

int CVisFields::RemoveFirst() {
  if (GetCount() == 0) return 0;
  m_store.Remove(0);
  RedrawFrom(0);
  return 1;
}

bool CVisFields::CanOpenSelected() const {
  const int n = SelectedIndex();
  return n >= 0 && n < GetCount();
}

bool CVisFields::CanMoveUp() const {
  const int n = SelectedIndex();
  // With four images, 1 to 3 can move up and 0 to 2 can move down. A selected empty slot fails the
  // upper bound.
  return GetCount() > 1 && n >= 1 && n <= GetCount() - 1;
}

bool CVisFields::CanMoveDown() const {
  const int n = SelectedIndex();
  return GetCount() > 1 && n >= 0 && n <= GetCount() - 2;
}

int CVisFields::MoveUp() {
  const int n = SelectedIndex();
  // Moving up is a swap of the image before with its successor, so both directions use the same
  // store call. The selection then follows the moved image.
  if (!CanMoveUp() || !m_store.SwapWithNext(n - 1)) return 0;
  RefreshThumbnail(n - 1);
  RefreshThumbnail(n);
  SelectItem(n - 1);
  return 1;
}

int CVisFields::MoveDown() {
  const int n = SelectedIndex();
  if (!CanMoveDown() || !m_store.SwapWithNext(n)) return 0;
  RefreshThumbnail(n);
  RefreshThumbnail(n + 1);
  SelectItem(n + 1);
  return 1;
}

void CVisFields::OpenSelected() {
  const int n = SelectedIndex();
  // Without a target nobody would take over the released history, so none is made.
  if (n < 0 || n >= GetCount() || !m_target) return;
  auto history = std::make_unique<CImageHistory>(m_stepCount, m_store.GetImage(n));
  // release() gives up ownership: the receiver of the message must delete the history. The field's
  // index travels along as the second parameter.
  kp::ui::SendMessage(m_target, kOpenFieldMessage, reinterpret_cast<kp::ui::WPARAM>(history.release()), n);
}

void CVisFields::OpenResult(std::unique_ptr<CPlanarImage> image, const QString& title) {
  // A composition that could not be made arrives as null and opens nothing.
  if (!image || !m_target) return;
  auto history = std::make_unique<CImageHistory>(m_stepCount, std::move(image));
  // The title is passed by address and is good only during this call; a receiver that wants to
  // keep it must copy the text.
  kp::ui::SendMessage(m_target, kOpenImageMessage, reinterpret_cast<kp::ui::WPARAM>(history.release()),
                      reinterpret_cast<kp::ui::LPARAM>(&title));
}

// ---- files ----

FovLoadResult CVisFields::LoadFov(const QString& path) {
  FovLoadResult result;
  {
    kp::ui::WaitCursor wait;
    // The callback draws a thumbnail for each index the loader reports, so no full redraw follows.
    result = LoadFieldGroupFile(path.toStdString(), m_store, [this](int n) { RefreshThumbnail(n); });
  }
  switch (result.status) {
    case FovLoadResult::kDamaged:
      kp::ui::MessageBox(this, QStringLiteral("%1\nis not a Field Group file or is damaged.").arg(path), QString(),
                         kp::ui::MB_OK | kp::ui::MB_ICONWARNING);
      break;
    // The images read before the file broke off stay in the group.
    case FovLoadResult::kCutShort:
      kp::ui::MessageBox(
          this,
          QStringLiteral("%1\nends early: %2 of %3 images were loaded.").arg(path).arg(result.loaded).arg(result.total),
          QString(), kp::ui::MB_OK | kp::ui::MB_ICONWARNING);
      break;
    case FovLoadResult::kGroupFull:
      // As for a picture added to a full group: out of slots, or out of pool.
      kp::ui::MessageBox(this, LangText(m_store.GetCount() >= m_store.GetCapacity() ? kFullCount : kFullMemory),
                         QString(), kp::ui::MB_OK);
      break;
    default:
      break;
  }
  return result;
}

void CVisFields::LoadFovWithDialog() {
  CFileDialogEx dlg(true, QStringLiteral("fov"), QString(), OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                    QString::fromLatin1(kFovFilter), this);
  dlg.m_ofn.lpstrTitle = LangText(kOpenTitle);
  if (dlg.DoModal() != kp::ui::IDOK) return;
  LoadFov(dlg.GetPathName());
}

bool CVisFields::SaveFov(const QString& path) {
  // An empty group is not written, and false comes back without a message.
  if (!HasFields()) return false;
  bool ok = false;
  {
    kp::ui::WaitCursor wait;
    ok = SaveFieldGroupFile(path.toStdString(), m_store);
  }
  if (!ok) {
    kp::ui::MessageBox(this, QStringLiteral("The Field Group could not be written to\n%1").arg(path), QString(),
                       kp::ui::MB_OK | kp::ui::MB_ICONWARNING);
  }
  return ok;
}

void CVisFields::SaveFovWithDialog() {
  if (!HasFields()) return;
  CFileDialogEx dlg(false, QStringLiteral("fov"), QString(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    QString::fromLatin1(kFovFilter), this);
  dlg.m_ofn.lpstrTitle = LangText(kSaveTitle);
  if (dlg.DoModal() != kp::ui::IDOK) return;
  SaveFov(dlg.GetPathName());
}

int CVisFields::ImportFiles(const QStringList& paths) {
  std::vector<std::string> chosen;
  for (const QString& p : paths) chosen.push_back(p.toStdString());
  int added = 0;
  kp::ui::WaitCursor wait;
  for (const std::string& path : GetSortedSelection(chosen)) {
    CPlanarImage image;
    // A file that cannot be read as a picture is passed over and not counted.
    if (!image.ReadPictureFile(path)) continue;
    // AddImage has already told the user that the group is full. Stopping here spares one more box
    // for each remaining file.
    if (AddImage(image) < 0) break;
    ++added;
  }
  return added;
}

void CVisFields::ImportFilesWithDialog() {
  kp::sys::Profile& profile = kp::sys::AppProfile();
  CFileDialogEx dlg(true, QString(), QString(),
                    OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                    QString::fromLatin1(kPictureFilter), this);
  dlg.m_ofn.lpstrTitle = LangText(kImportTitle);
  dlg.m_ofn.nFilterIndex = profile.GetProfileInt(kExtensionIndex, kImportKey, 1);
  dlg.m_ofn.lpstrInitialDir = FolderOr(profile.GetProfileString(kFolder, kImportKey, ""));
  if (dlg.DoModal() != kp::ui::IDOK || dlg.GetPathNames().isEmpty()) return;
  // The filter and folder are remembered only after the user has confirmed a choice.
  profile.WriteProfileInt(kExtensionIndex, kImportKey, dlg.m_ofn.nFilterIndex);
  profile.WriteProfileString(kFolder, kImportKey, QFileInfo(dlg.GetPathNames().first()).absolutePath().toStdString());
  ImportFiles(dlg.GetPathNames());
}

int CVisFields::ExportFiles(const QString& folder, const QString& title, const QString& extension) {
  if (!HasFields()) return 0;
  // One path for each field, in store order, so paths[i] belongs to image i in the loop below.
  const std::vector<std::string> paths =
      ExportFieldPaths(folder.toStdString(), title.toStdString(), extension.toStdString(), GetCount());
  QStringList existing;
  for (const std::string& p : paths) {
    if (QFileInfo::exists(QString::fromStdString(p))) existing << QFileInfo(QString::fromStdString(p)).fileName();
  }
  if (!existing.isEmpty()) {
    // At most five names are listed: with seven existing files the box shows five and then "...".
    const QString shown =
        existing.size() > 5 ? existing.mid(0, 5).join('\n') + QStringLiteral("\n...") : existing.join('\n');
    if (kp::ui::MessageBox(this, QStringLiteral("%1\nalready exist. Do you want to replace them?").arg(shown),
                           QString(), kp::ui::MB_YESNO | kp::ui::MB_ICONWARNING) != kp::ui::IDYES) {
      // Declining stops the export before the first file is written.
      return 0;
    }
  }
  int written = 0;
  QStringList failed;
  {
    kp::ui::WaitCursor wait;
    for (int i = 0; i < GetCount(); ++i) {
      auto image = m_store.GetImage(i);
      if (image && image->WriteImageFile(paths[static_cast<std::size_t>(i)])) {
        ++written;
      } else {
        // A failed file does not end the export; the rest are still tried, and the failures are
        // listed together at the end.
        failed << QString::fromStdString(paths[static_cast<std::size_t>(i)]);
      }
    }
  }
  if (!failed.isEmpty()) {
    kp::ui::MessageBox(this, QStringLiteral("These files could not be written:\n%1").arg(failed.join('\n')), QString(),
                       kp::ui::MB_OK | kp::ui::MB_ICONWARNING);
  }
  return written;
}

void CVisFields::ExportFilesWithDialog() {
  if (!HasFields()) return;
  kp::sys::Profile& profile = kp::sys::AppProfile();
  // The stored number is used as an array index below, so it is forced into range: 0 becomes 1,
  // and 9 becomes 3.
  const int index = std::clamp(profile.GetProfileInt(kExtensionIndex, kExportKey, 1), 1, 3);
  static const char* const kExtensions[] = {"bmp", "jpg", "tif"};
  // The dialog's overwrite prompt is about the one name chosen in it; ExportFiles asks separately
  // about the names it derives for the fields.
  CFileDialogEx dlg(false, QString::fromLatin1(kExtensions[index - 1]), QStringLiteral("Image"),
                    OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, QString::fromLatin1(kPictureFilter), this);
  dlg.m_ofn.lpstrTitle = LangText(kExportTitle);
  dlg.m_ofn.nFilterIndex = index;
  dlg.m_ofn.lpstrInitialDir = FolderOr(profile.GetProfileString(kFolder, kExportKey, ""));
  if (dlg.DoModal() != kp::ui::IDOK) return;
  profile.WriteProfileInt(kExtensionIndex, kExportKey, dlg.m_ofn.nFilterIndex);
  const QFileInfo chosen(dlg.GetPathName());
  profile.WriteProfileString(kFolder, kExportKey, chosen.absolutePath().toStdString());
  ExportFiles(chosen.absolutePath(), dlg.GetFileTitle(), dlg.GetFileExt());
}

// ---- compositions ----

void CVisFields::MosaicLandscape(int percent, int margin, int window) {
  std::unique_ptr<CPlanarImage> image;
  {
    kp::ui::WaitCursor wait;
    // All fields go into a single line: the count is the first of the last two arguments and 1 the
    // second. MosaicPortrait swaps them.
    image = m_store.Mosaic(percent, margin, window, GetCount(), 1);
  }
  OpenResult(std::move(image), QStringLiteral("Landscape"));
}

void CVisFields::MosaicPortrait(int percent, int margin, int window) {
  std::unique_ptr<CPlanarImage> image;
  {
    kp::ui::WaitCursor wait;
    image = m_store.Mosaic(percent, margin, window, 1, GetCount());
  }
  OpenResult(std::move(image), QStringLiteral("Portrait"));
}

void CVisFields::NewMaxImage() {
  // Here the wait cursor stays until the result has been handed to the target, unlike in the
  // mosaics, where it ends with the computation.
  kp::ui::WaitCursor wait;
  OpenResult(m_store.CombineMax(), QStringLiteral("MAX"));
}
void CVisFields::NewMinImage() {
  kp::ui::WaitCursor wait;
  OpenResult(m_store.CombineMin(), QStringLiteral("MIN"));
}
void CVisFields::NewSumImage() {
  kp::ui::WaitCursor wait;
  OpenResult(m_store.CombineSum(), QStringLiteral("SUM"));
}
void CVisFields::NewAverageImage() {
  kp::ui::WaitCursor wait;
  OpenResult(m_store.CombineAverage(), QStringLiteral("Average"));
}
void CVisFields::NewCombinedImage() {
  kp::ui::WaitCursor wait;
  OpenResult(m_store.CombineColor(), QStringLiteral("Combine"));
}

bool CVisFields::CanCombineColor() const {
  const int n = GetCount();
  if (n < 3) return false;
  int w[3], h[3], c;
  // The last three fields are the ones compared: of five, the fields 2, 3 and 4. Their widths and
  // heights must agree; the fourth value, c, is fetched but not compared.
  for (int i = 0; i < 3; ++i) m_store.GetFieldSize(n - 3 + i, w[i], h[i], c);
  return w[0] == w[1] && w[1] == w[2] && h[0] == h[1] && h[1] == h[2];
}

// ---- mouse ----

void CVisFields::contextMenuEvent(QContextMenuEvent* event) {
  // Selecting the item under the pointer first makes the menu's commands act on it. A click beside
  // the items leaves the selection alone.
  if (QListWidgetItem* it = itemAt(event->pos())) SelectItem(row(it));
  if (m_contextMenu) m_contextMenu(event->globalPos());
  event->accept();
}

void CVisFields::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  // OpenSelected checks the index itself, so a double click on an empty slot opens nothing.
  OpenSelected();
}

}  // namespace kp
