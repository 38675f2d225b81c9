// Record and Play of the main dialog: what the recording window is asked, between which engine
// pauses, and what refuses it.
#include "capture/model/console_controller.h"

namespace kp::capture {

void CConsoleController::Record() {
  CaptureGuard();
  if (m_s.sixteenBitOutput) {
    Report("Cannot capture video when 16-bit mode is enabled.", "");
    return;
  }
  IMovieRecorder* movie = m_host ? m_host->MovieRecorder() : nullptr;
  if (!movie) return;
  movie->SetSixteenBitOutput(false);
  if (movie->Recording()) {
    movie->StopRecording();
  } else {
    // The recording changes the stream's callbacks: the engines wait meanwhile.
    m_host->PauseAllEngines();
    movie->StartRecording();
    m_host->ResumeAllEngines();
  }
}

void CConsoleController::Play() {
  CaptureGuard();
  IMovieRecorder* movie = m_host ? m_host->MovieRecorder() : nullptr;
  if (movie && !movie->Play()) Report("Could not play file.", "ERROR");
}

}  // namespace kp::capture
