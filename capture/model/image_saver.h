#pragma once
// Still-image saving of the capture console: the automatic naming state and the saver that applies
// the rules tying file types to 16-bit output, monochrome cameras and pixel-shift stills, and has the
// camera SDK write the file. No Qt: messages and the file-name question go through ISaverUi.
//
// Names: a template is a full path ending in '.' and a three-letter type ("/data/slide.tif"); the
// zero-padded counter goes before its last four characters ("/data/slide00007.tif").
// File types (last three characters, any letter case): bmp 0, tif 1, jpg 2, raw 3.
//
// Buffers (borrowed for the call): colour = the converted image, bottom row first, 24-bit (BGR) or
// 48-bit when 16-bit output is on; raw = the frame as taken (8 or 16 bits a sample; grey on a
// monochrome camera). User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/korcamapi/korcamapi.h"

namespace kp::capture {

enum FileType : int32_t { kFileBmp = 0, kFileTif = 1, kFileJpg = 2, kFileRaw = 3, kFileUnknown = -1 };

// The type of a path by its last three characters, in any letter case; kFileUnknown for any other
// ending or a path shorter than ".xyz".
int32_t GetFileType(const std::string& path);

// A prefix that stays a plain file name inside its folder: not empty, no '/' and no NUL.
bool IsSafePrefix(const std::string& prefix);

class CAutoSaveName {
 public:
  // A negative counter is stored as 0, digits below 1 as 1.
  void Set(const std::string& nameTemplate, int32_t counter, int32_t digits, int32_t overwrite);
  // The template with the counter inserted before its type; a template shorter than four characters
  // gets the counter at its start.
  std::string Compose() const;
  // The first composed name from the counter on that no file has; the counter itself is kept.
  std::string NextFree() const;
  // Overwrite on: Compose(); off: NextFree().
  std::string GetName() const;
  // The counter moves past the name GetName gives.
  void Advance();

  const std::string& Template() const { return m_template; }
  void SetTemplate(const std::string& t) { m_template = t; }
  int32_t Counter() const { return m_counter; }
  int32_t Digits() const { return m_digits; }
  int32_t Overwrite() const { return m_overwrite; }

 private:
  std::string ComposeWith(int32_t counter) const;

  std::string m_template;
  int32_t m_counter = 0;
  int32_t m_digits = 5;
  int32_t m_overwrite = 0;
};

class ISaverUi {
 public:
  virtual ~ISaverUi() = default;
  virtual void Message(const std::string& text, const std::string& caption) = 0;
  // The Save As question: the filter offers bmp and jpg only without 16-bit output, raw only for a
  // still that is not a pixel-shift still. False when cancelled.
  virtual bool AskSavePath(const std::string& initialPath, bool sixteenBit, bool pixelShift, std::string* path) = 0;
};

// What one save call is given.
struct StillFrame {
  int32_t height = 0;
  int32_t width = 0;
  uint8_t* colour = nullptr;
  uint8_t* raw = nullptr;
  bool monochrome = false;
  bool sixteenBit = false;
  bool pixelShift = false;
};

class CImageSaver {
 public:
  explicit CImageSaver(ISaverUi* ui) : m_ui(ui) {}

  // -1 unknown type, 0 refused (16-bit as BMP or JPEG), 1 handled (written, or failed or refused with
  // its message). A failed write is reported with the SDK's error code.
  int32_t SaveFrame(KORCAM_HANDLE camera, const std::string& path, const StillFrame& frame);
  // The name written; empty when automatic saving is off or nothing could be written (reported).
  std::string SaveAuto(KORCAM_HANDLE camera, const StillFrame& frame);
  // Asks for a name and saves; 0 when a 16-bit image was to be saved as BMP or JPEG (reported),
  // else 1 (also when cancelled).
  int32_t SaveAs(KORCAM_HANDLE camera, const StillFrame& frame);

  void EnableAutoSave(const std::string& nameTemplate, int32_t counter, int32_t digits, int32_t overwrite);
  void DisableAutoSave() { m_autoSave = 0; }
  int32_t AutoSaveOn() const { return m_autoSave; }
  CAutoSaveName& Naming() { return m_naming; }

  std::string lastPath = "*.bmp";
  int32_t saved = 0;  // 1 after a successful write, 0 after a refused one
  int32_t fileType = kFileUnknown;
  bool lastWriteOk = false;  // the last SaveFrame wrote its file
  bool cancelled = false;    // the last SaveAs question was cancelled

 private:
  bool Write(KORCAM_HANDLE camera, const std::string& path, int32_t width, int32_t height, int32_t pixelFormat,
             const uint8_t* data);
  void ReportWriteFailure();

  ISaverUi* m_ui;
  CAutoSaveName m_naming;
  int32_t m_autoSave = 0;
};

}  // namespace kp::capture
