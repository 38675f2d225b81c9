#pragma once
// The movie player (resource 171, caption "PELLIX CAPTURE AVI Preview"): opens a ".kvi" or AVI movie
// through the SDK, shows its description, a position slider and the position as time or frame, and
// plays it into its picture frame. Run modally; destruction closes the movie. User-interface thread.
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>

#include "capture/model/movie_rules.h"
#include "platform/korcamapi/korcamapi.h"
#include "platform/ui/dialog.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimer;

namespace kp::capture {

// Paints the movie's current frame, scaled to fit.
class CMoviePicture : public QWidget {
 public:
  explicit CMoviePicture(QWidget* parent);
  // Reads the movie's current frame (none: a black frame).
  void Refresh(KORCAM_MOVIE movie);
  const QImage& Image() const { return m_image; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage m_image;
};

class CAVIPreview : public kp::ui::CDialog {
 public:
  // Control ids of the player.
  enum : int {
    IDC_PICTURE = 1001,
    IDC_PLAY = 1002,
    IDC_STOP = 1003,
    IDC_SLIDER = 1004,
    IDC_TIME = 1005,
    IDC_TOTAL = 1006,
    IDC_FRAME = 1007,
    IDC_FRAME_COUNT = 1008,
    IDC_SHOW_TIME = 1009,
    IDC_SHOW_FRAMES = 1010,
    IDC_PATH = 1011,
    IDC_INFO = 1012,
    IDC_BROWSE = 1013,
    IDC_RANGE_FRAME = 1014,
    IDC_RANGE_TIME = 1015
  };
  // Icon resource ids shown on the Play button.
  static constexpr int kPlayIcon = 182, kPauseIcon = 188, kStopIcon = 187;

  CAVIPreview(QWidget* parent, const QString& path);
  ~CAVIPreview() override;

  void OnPlayPause();
  void OnStop();
  void OnTimer();
  void OnSlider(int position);
  void OnShowFrames();
  void OnShowTime();
  void OnBrowse();
  void UpdatePosition();

  KORCAM_MOVIE Movie() const { return m_movie; }
  bool Paused() const { return m_paused != 0; }
  bool FrameMode() const { return m_frameMode != 0; }
  int32_t TimerInterval() const { return m_interval; }
  bool TimerRunning() const;
  int PlayIcon() const { return m_playIcon; }
  const QString& Path() const { return m_path; }
  CMoviePicture* Picture() const { return m_picture; }

 protected:
  void OnInitDialog() override;

 private:
  bool OpenMovie();
  void CloseMovie();
  void ShowMovieInfo();
  void AttachDisplay();
  void SetPlayIcon(int id);
  void Rewind();
  void ControlFailed(const char* what);

  QString m_path;
  KORCAM_MOVIE m_movie = nullptr;
  MovieTime m_duration;
  MovieTime m_position;
  int64_t m_durationUs = 0;
  int64_t m_positionUs = 0;
  int64_t m_frameCount = 0;
  int64_t m_frame = 0;
  int32_t m_interval = 0;
  int32_t m_paused = 1;
  int32_t m_frameMode = 0;
  int m_playIcon = kPlayIcon;

  CMoviePicture* m_picture;
  QPushButton* m_play;
  QPushButton* m_stop;
  QSlider* m_slider;
  QLabel* m_time;
  QLabel* m_total;
  QLabel* m_frameText;
  QLabel* m_frameCountText;
  QRadioButton* m_showTime;
  QRadioButton* m_showFrames;
  QLabel* m_pathText;
  QLabel* m_info;
  QTimer* m_timer;
  QTimer* m_paint;
};

}  // namespace kp::capture
