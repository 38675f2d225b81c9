#pragma once
// The analysis application with image windows: synthetic pictures written in
// each format, windows opened through the application, commands run through
// the main frame's router.
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <cstdint>
#include <memory>
#include <string>

#include "image/image_history.h"
#include "image/planar_image.h"
#include "platform/ui/message_box.h"
#include "workspace/app/test_app_fixture.h"
#include "workspace/doc/child_frame.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/doc/kp9_view.h"

namespace kptest {

// A colour image with structure in every plane (gradients and a bright
// block), so that every operation changes it.
inline std::unique_ptr<kp::CPlanarImage> MakePicture(int width, int height, int channels = 3) {
  std::vector<uint8_t> packed(static_cast<size_t>(width) * height * channels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &packed[(static_cast<size_t>(y) * width + x) * channels];
      const bool block = x > width / 4 && x < width / 2 && y > height / 3 && y < height * 2 / 3;
      for (int c = 0; c < channels; ++c) {
        p[c] = block ? static_cast<uint8_t>(220 - 30 * c)
                     : static_cast<uint8_t>((x * (c + 2) + y * (3 - c) * 2) % 200 + 20);
      }
      // A few isolated bright pixels for the denoising and bad-pixel filters.
      if ((x * 7 + y * 13) % 37 == 0) std::fill_n(p, channels, uint8_t{255});
    }
  }
  auto image = std::make_unique<kp::CPlanarImage>();
  image->Create(width, height, channels, packed.data());
  return image;
}

// Largest difference of the colour planes; 256 when the formats differ.
inline int MaxDifference(const kp::CPlanarImage& a, const kp::CPlanarImage& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetChannels() != b.GetChannels()) return 256;
  int worst = 0;
  const size_t n = a.GetPlaneSize();
  for (int c = 0; c < a.GetChannels(); ++c) {
    const uint8_t* pa = a.GetPlane(c);
    const uint8_t* pb = b.GetPlane(c);
    for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(int(pa[i]) - int(pb[i])));
  }
  return worst;
}

// Mean absolute difference of the colour planes (lossy formats).
inline double MeanDifference(const kp::CPlanarImage& a, const kp::CPlanarImage& b) {
  if (MaxDifference(a, b) == 256) return 256.0;
  double sum = 0;
  const size_t n = a.GetPlaneSize();
  for (int c = 0; c < a.GetChannels(); ++c) {
    for (size_t i = 0; i < n; ++i) sum += std::abs(int(a.GetPlane(c)[i]) - int(b.GetPlane(c)[i]));
  }
  return sum / (double(n) * a.GetChannels());
}

class DocTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    files_ = root_ / "files";
    fs::create_directories(files_);
    ASSERT_TRUE(Start());
  }

  // Windows left modified would ask to be saved at shut-down.
  void TearDown() override {
    if (app_ && app_->DocTemplate()) {
      for (kp::CDocument* doc : app_->DocTemplate()->GetDocuments()) doc->SetModifiedFlag(false);
    }
    AppTest::TearDown();
  }

  // Writes the picture as `name` (format by extension; ".kpf" as a document).
  fs::path WritePicture(const std::string& name, const kp::CPlanarImage& image) {
    const fs::path path = files_ / name;
    if (fs::path(name).extension() == ".kpf" || fs::path(name).extension() == ".KPF") {
      kp::CKp9Doc doc;
      auto copy = std::make_unique<kp::CPlanarImage>(image);
      doc.SetImageHistory(std::make_unique<kp::CImageHistory>(6, std::move(copy)));
      EXPECT_TRUE(doc.WriteFile(QString::fromStdString(path.string())));
    } else {
      EXPECT_EQ(image.WriteImageFile(path.string()), 1) << name;
    }
    return path;
  }

  bool Open(const fs::path& path) { return app_->OpenFileByExtension(QString::fromStdString(path.string())); }

  kp::CKp9View* ActiveView() {
    Pump();
    return dynamic_cast<kp::CKp9View*>(app_->GetActiveImageView());
  }
  kp::CKp9Doc* ActiveDoc() {
    kp::CKp9View* v = ActiveView();
    return v ? v->GetKp9Doc() : nullptr;
  }
  kp::CPlanarImage& Current() { return *ActiveDoc()->GetImageHistory()->GetCurrent(); }

  bool Run(int id) {
    if (!Enabled(id)) return false;
    const bool ran = Frame().Router().Execute(id);
    Pump();
    return ran;
  }

  // Answers the next file dialog with `path` (and the filter entry, 1-based,
  // when given); an empty path cancels it.
  static void AnswerFileDialog(const QString& path, int filterIndex = 0) {
    WhenModal([path, filterIndex](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      if (!d) return;
      if (path.isEmpty()) {
        d->reject();
        return;
      }
      d->selectFile(path);
      if (filterIndex > 0) d->selectNameFilter(d->nameFilters().value(filterIndex - 1));
      QMetaObject::invokeMethod(d, "accept");
    });
  }

  fs::path files_;
  kp::ui::RecordingMessageBoxes boxes_;
};

}  // namespace kptest
