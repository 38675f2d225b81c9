// Flattened pictures: the pixels with the measurement marks and the visible
// annotation objects burnt in, for image files, captures and the clipboard.
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "image/image_files.h"
#include "image/image_history.h"
#include "image/planar_image.h"
#include "measure/model/draw_obj_list.h"
#include "measure/model/mark_list.h"
#include "measure/render/draw_painter.h"
#include "measure/render/mark_painter.h"
#include "pellcam/pellcam.h"
#include "workspace/doc/dib_pack.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/doc/live_view.h"
#include "workspace/doc/workspace_host.h"
#include "workspace/model/settings.h"

namespace kp {

QImage CKp9View::FlattenFrame(int width, int height, int divisor, int multiplier, int dx, int dy,
                              const std::uint8_t* bgr) {
  if (!bgr || width <= 0 || height <= 0) return {};
  QImage flat(width, height, QImage::Format_BGR888);
  for (int row = 0; row < height; ++row) {
    std::memcpy(flat.scanLine(row), bgr + static_cast<size_t>(row) * width * 3, static_cast<size_t>(width) * 3);
  }
  CKp9Doc* doc = GetKp9Doc();
  if (!doc) return flat;
  // Clones at the picture's scale and place, so the document's own lists are
  // held only while they are copied.
  CMarkList marks;
  CDrawObjList objects;
  {
    std::unique_lock<std::recursive_mutex> lock = LockLiveDocument();
    for (const auto& mark : doc->Marks().Marks()) {
      if (auto clone = mark->CloneScaled(divisor, multiplier, dx, dy)) marks.Append(std::move(clone));
    }
    doc->Annotations().CloneAllTo(objects, divisor, multiplier, dx, -dy);
  }
  QPainter p(&flat);
  if (m_app) {
    const AnnotationStyle& style = m_app->Settings().annotation_styles[3];
    p.setPen(MarkPen(style.line_color, style.line_width));
  } else {
    p.setPen(MarkPen(0xFFFF00, 1));
  }
  MarkPixelSource source;
  source.bits = bgr;
  source.width = width;
  source.height = height;
  DrawMarks(p, marks, QSize(width, height), &source);
  DrawAnnotations(p, objects, true);
  return flat;
}

QImage CKp9View::FlattenLiveFrame() {
  if (!m_live) return {};
  CLiveSession::DisplayFrame frame;
  if (!m_live->GrabDisplayFrame(frame)) return {};
  return FlattenFrame(frame.width, frame.height, 1, frame.decimation, frame.dx, frame.dy, frame.bgr.data());
}

QImage CKp9View::FlattenCapture(int width, int height, const std::uint8_t* bgr) {
  const int f = (m_app ? std::clamp(m_app->Settings().capture_options.resample_level, 0, 3) : 0) + 1;
  pellcam::CPellixVision* camera = m_app ? m_app->Camera() : nullptr;
  const bool shift = camera && camera->shift_kind != 0;
  return FlattenFrame(width, height, shift ? f : 1, shift ? 1 : f, 0, 0, bgr);
}

QImage CKp9View::FlattenStillPicture() {
  CImageHistory* history = IsStill() ? GetDocument()->GetImageHistory() : nullptr;
  if (!history || !history->GetCurrent()) return {};
  int w = 0, h = 0;
  const std::uint8_t* bits = history->RenderDib(w, h, LabelSize());
  QImage flat = FlattenFrame(w, h, 1, 1, 0, 0, bits);
  UpdateGeometry();  // RenderDib refreshed the shared display buffer
  return flat;
}

QImage CKp9View::ExportPicture() {
  if (!IsStill()) return FlattenLiveFrame();
  QImage flat = FlattenStillPicture();
  if (flat.isNull()) return flat;
  const QRect whole(0, 0, flat.width(), flat.height());
  QRect region = m_region.normalized() & whole;
  if (region.isEmpty()) region = whole;
  // Each side rounded down to a multiple of 8; a side shorter than 8 stays
  // whole rather than leaving no picture at all.
  const int width = region.width() >= 8 ? region.width() / 8 * 8 : region.width();
  const int height = region.height() >= 8 ? region.height() / 8 * 8 : region.height();
  return flat.copy(region.left(), region.top(), width, height);
}

std::vector<std::uint8_t> CKp9View::MakeDib() {
  const QImage picture = ExportPicture();
  if (picture.isNull()) return {};
  return PackDib(picture.constBits(), picture.width(), picture.height(), static_cast<int>(picture.bytesPerLine()), 3,
                 0, 0, picture.width(), picture.height());
}

bool CKp9View::SaveImageFile(const QString& path) {
  const QImage picture = ExportPicture();
  if (picture.isNull()) return false;
  const int w = picture.width(), h = picture.height();
  std::vector<std::uint8_t> packed(static_cast<size_t>(w) * h * 3);
  for (int row = 0; row < h; ++row) {
    std::memcpy(packed.data() + static_cast<size_t>(row) * w * 3, picture.constScanLine(h - 1 - row),
                static_cast<size_t>(w) * 3);
  }
  // The writer reports nothing and keeps an older file when it fails: the
  // file must be there and new afterwards.
  namespace fs = std::filesystem;
  const fs::path file = fs::u8path(path.toStdString());
  std::error_code ec;
  const bool existed = fs::exists(file, ec);
  const fs::file_time_type before = existed ? fs::last_write_time(file, ec) : fs::file_time_type::min();
  const std::string name = file.string();
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext != QStringLiteral("bmp") && ext != QStringLiteral("jpg") && ext != QStringLiteral("tif")) {
    // A picture opened from a format the camera library does not write
    // (PNG ...) is saved back through the image library.
    ImageWriter writer;
    return writer.SetPicture(w, h, 3, packed.data()) == 1 && writer.Save(name) == 1;
  }
  if (pellcam::CPellixVision* camera = m_app ? m_app->Camera() : nullptr) {
    camera->SaveKorvaneBitmap(24, w, h, packed.data(), name.c_str());
  } else {
    pellcam::SaveKorvaneBitmap(24, w, h, packed.data(), name.c_str());
  }
  if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) == 0 || ec) return false;
  return !existed || fs::last_write_time(file, ec) != before;
}

bool CKp9View::CopyToClipboard() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  std::vector<std::uint8_t> dib = MakeDib();
  if (dib.empty()) return false;
  // The packed block read back as a bitmap file: what another program pastes.
  std::vector<std::uint8_t> file(14, 0);
  file[0] = 'B';
  file[1] = 'M';
  const std::uint32_t size = static_cast<std::uint32_t>(14 + dib.size()), offset = 14 + 40;
  for (int i = 0; i < 4; ++i) {
    file[2 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    file[10 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
  }
  file.insert(file.end(), dib.begin(), dib.end());
  QImage image;
  if (!image.loadFromData(file.data(), static_cast<int>(file.size()), "BMP")) return false;
  clipboard->setImage(image);
  return true;
}

}  // namespace kp
