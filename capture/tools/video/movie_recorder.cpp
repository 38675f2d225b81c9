/*
 * Starts and stops SDK movie recordings and keeps a flag that tells whether one runs. Open-ended
 * recordings go through StartMode and end with a separate Stop call; timed ones start, wait in a
 * modal progress window and stop within one call. The flag blocks a second open-ended start and
 * playback during a recording. Progress window and player can be replaced for all recorders at
 * once.
 */
#include "capture/tools/video/movie_recorder.h"

#include <QFile>

#include "capture/tools/video/avi_capture_progress.h"
#include "capture/tools/video/avi_preview.h"
#include "platform/ui/message_box.h"

namespace kp::capture {
namespace {

const QString kCaption = QStringLiteral("AVI capture error");

bool RunProgress(QWidget* parent, int seconds, const QString& text) {
  CAVICaptureProgress progress(parent, seconds, text);
  return progress.exec() == QDialog::Accepted;
}

// exec returns when the player is closed; leaving the scope then destroys it, which closes its
// movie.
void RunPlayer(QWidget* parent, const QString& path) {
  CAVIPreview player(parent, path);
  player.exec();
}

CMovieRecorder::ProgressRunner g_progress;
CMovieRecorder::PlayerRunner g_player;

}  // namespace

// The runners are shared by all recorders; setting an empty function brings back the built-in
// window.
void CMovieRecorder::SetProgressRunner(ProgressRunner runner) { g_progress = std::move(runner); }
void CMovieRecorder::SetPlayerRunner(PlayerRunner runner) { g_player = std::move(runner); }

CMovieRecorder::CMovieRecorder(QWidget* owner) : m_owner(owner) {}

int CMovieRecorder::StartMode(KORCAM_HANDLE camera, const std::string& path, int32_t mode, KORCAM_WINDOW window) {
  if (m_recording) {
    kp::ui::MessageBox(nullptr, QStringLiteral("Capture already in progress."), kCaption);
    return 0;
  }
  // Stored before the remaining checks, so Path() names the last requested file even if its start
  // fails. An attempt during a recording returns earlier and leaves the running file's path in
  // place.
  m_path = path;
  if (path.empty()) return 0;
  if (!korcam_record_movie(camera, mode, path.c_str(), window)) {
    kp::ui::MessageBox(m_owner, QStringLiteral("Could not start AVI capture."), kCaption);
    return 0;
  }
  m_recording = 1;
  return 1;
}

int CMovieRecorder::Start(KORCAM_HANDLE camera, const std::string& path) {
  return StartMode(camera, path, KORCAM_MOVIE_RECORD, nullptr);
}

int CMovieRecorder::StartWithDisplay(KORCAM_HANDLE camera, const std::string& path, KORCAM_WINDOW window) {
  return StartMode(camera, path, KORCAM_MOVIE_RECORD_WINDOW, window);
}

int CMovieRecorder::Stop(KORCAM_HANDLE camera) {
  if (!m_recording) {
    kp::ui::MessageBox(m_owner, QStringLiteral("User must start recording first."), kCaption);
    return 0;
  }
  // A failed stop keeps what was recorded: the frames written before are still a readable movie.
  const int32_t ok = korcam_record_movie(camera, KORCAM_MOVIE_STOP, nullptr, nullptr);
  // Cleared even when the SDK reports a failure, so a new recording can be started afterwards.
  m_recording = 0;
  return ok ? 1 : 0;
}

int CMovieRecorder::Timed(KORCAM_HANDLE camera, const std::string& path, int seconds, int32_t mode,
                          KORCAM_WINDOW window) {
  if (path.empty()) return 2;
  m_path = path;
  if (!korcam_record_movie(camera, mode, path.c_str(), window)) return -1;
  // Set while the modal window runs its event loop, so a Play or Start call arriving in that time
  // is refused.
  m_recording = 1;
  const QString text = QStringLiteral("Capturing AVI file... Please be patient.");
  const bool finished = g_progress ? g_progress(m_owner, seconds, text) : RunProgress(m_owner, seconds, text);
  // Stops after completion and after a cancel alike, and before the file is removed, so the SDK is
  // no longer recording into it.
  const int32_t stopped = korcam_record_movie(camera, KORCAM_MOVIE_STOP, nullptr, nullptr);
  m_recording = 0;
  // A failed stop takes precedence over a cancel: the result is -1 and the file is not deleted.
  if (!stopped) return -1;
  if (!finished) {
    QFile::remove(QString::fromStdString(path));
    // A cancel is reported in the mode without a window; with a window, the return value 0 is the
    // sole sign.
    if (mode == KORCAM_MOVIE_RECORD)
      kp::ui::MessageBox(m_owner, QStringLiteral("File capture was canceled by the user."), QString());
    return 0;
  }
  return 1;
}

int CMovieRecorder::RecordTimed(KORCAM_HANDLE camera, const std::string& path, int seconds) {
  return Timed(camera, path, seconds, KORCAM_MOVIE_RECORD, nullptr);
}

int CMovieRecorder::RecordTimedWithDisplay(KORCAM_HANDLE camera, const std::string& path, int seconds,
                                           KORCAM_WINDOW window) {
  return Timed(camera, path, seconds, KORCAM_MOVIE_RECORD_WINDOW, window);
}

int CMovieRecorder::Play(KORCAM_HANDLE, const QString& path) {
  // The camera argument is unused, as the player works from the file alone.
  if (m_recording) return 0;
  if (g_player)
    g_player(m_owner, path);
  else
    RunPlayer(m_owner, path);
  return 1;
}

}  // namespace kp::capture
