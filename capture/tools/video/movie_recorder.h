#pragma once
// Wraps the SDK's movie recording calls for the AVI capture dialog: unlimited recordings (start,
// stop), timed ones (a modal progress window counts the seconds) and playback of a movie file.
// The progress window and the player are run through replaceable runners so tests need no waits.
// User-interface thread only.
#include <QString>

#include <functional>
#include <string>

#include "platform/korcamapi/korcamapi.h"

class QWidget;

namespace kp::capture {

class CMovieRecorder {
 public:
  // Runs the progress window modally for seconds with text; true when it ended by itself (OK),
  // false when cancelled.
  using ProgressRunner = std::function<bool(QWidget* parent, int seconds, const QString& text)>;
  // Runs the movie player modally on path.
  using PlayerRunner = std::function<void(QWidget* parent, const QString& path)>;

  explicit CMovieRecorder(QWidget* owner);

  // 1 started, 0 refused (already recording, empty name, the SDK failed; each reported).
  int Start(KORCAM_HANDLE camera, const std::string& path);
  int StartWithDisplay(KORCAM_HANDLE camera, const std::string& path, KORCAM_WINDOW window);
  // 1 stopped; 0 not recording or the SDK failed. The file is kept either way.
  int Stop(KORCAM_HANDLE camera);
  // 1 recorded, 0 cancelled (file deleted), 2 empty name, -1 the SDK failed (a file that was
  // written is kept).
  int RecordTimed(KORCAM_HANDLE camera, const std::string& path, int seconds);
  int RecordTimedWithDisplay(KORCAM_HANDLE camera, const std::string& path, int seconds, KORCAM_WINDOW window);
  // Runs the player on path unless a recording runs (then 0); 1.
  int Play(KORCAM_HANDLE camera, const QString& path);

  bool Recording() const { return m_recording != 0; }
  const std::string& Path() const { return m_path; }

  static void SetProgressRunner(ProgressRunner runner);
  static void SetPlayerRunner(PlayerRunner runner);

 private:
  int StartMode(KORCAM_HANDLE camera, const std::string& path, int32_t mode, KORCAM_WINDOW window);
  int Timed(KORCAM_HANDLE camera, const std::string& path, int seconds, int32_t mode, KORCAM_WINDOW window);

  QWidget* m_owner;
  int32_t m_recording = 0;
  std::string m_path;
};

}  // namespace kp::capture
