/*
 * Chooses the buffer and pixel format of a still from its path's type and its flags, and has the
 * SDK write it. SaveAuto takes a name from the counter and SaveAs asks the user; both go through
 * SaveFrame, whose return value tells refused from handled, while lastWriteOk tells whether a file
 * was written. SaveAuto retries a refused 16-bit BMP or JPEG as TIF, whereas SaveAs only reports
 * it. The ui pointer may be null: messages are then dropped and SaveAs counts as cancelled.
 */
#include "capture/model/image_saver.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kp::capture {

namespace {

constexpr const char* kSixteenBitTypes =
    "Unable to save as BMP or JPEG formats. Only TIF and RAW formats are supported in 16-bit mode. Using default "
    "file type: TIF.\n";

// The error_code overload does not throw for file system errors; it returns false, so a path that
// cannot be examined counts as having no file.
bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(path), ec);
}

}  // namespace

int32_t GetFileType(const std::string& path) {
  // The type needs the dot before it: "x.tif" has one, "tif" alone does not name a file of that type.
  if (path.size() < 4 || path[path.size() - 4] != '.') return kFileUnknown;
  std::string ext = path.substr(path.size() - 3);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which non-ASCII bytes can be.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "raw") return kFileRaw;
  if (ext == "tif") return kFileTif;
  if (ext == "jpg") return kFileJpg;
  if (ext == "bmp") return kFileBmp;
  return kFileUnknown;
}

// A NUL would end the name early wherever it is passed on through c_str(), as Write does.
bool IsSafePrefix(const std::string& prefix) {
  return !prefix.empty() && prefix.find('/') == std::string::npos && prefix.find('\0') == std::string::npos;
}

void CAutoSaveName::Set(const std::string& nameTemplate, int32_t counter, int32_t digits, int32_t overwrite) {
  m_template = nameTemplate;
  m_counter = std::max(counter, 0);
  m_digits = std::max(digits, 1);
  m_overwrite = overwrite;
}

std::string CAutoSaveName::ComposeWith(int32_t counter) const {
  std::string number = std::to_string(counter);
  // m_digits is a minimum width: with 5 digits, 123 becomes "00123" while 123456 stays whole.
  if (static_cast<int32_t>(number.size()) < m_digits)
    number.insert(0, static_cast<size_t>(m_digits) - number.size(), '0');
  std::string name = m_template;
  const size_t at = name.size() >= 4 ? name.size() - 4 : 0;
  name.insert(at, number);
  return name;
}

std::string CAutoSaveName::Compose() const { return ComposeWith(m_counter); }

std::string CAutoSaveName::NextFree() const {
  int32_t counter = m_counter;
  while (counter < INT32_MAX && Exists(ComposeWith(counter))) ++counter;
  return ComposeWith(counter);
}

std::string CAutoSaveName::GetName() const { return m_overwrite ? Compose() : NextFree(); }

void CAutoSaveName::Advance() {
  if (m_counter < INT32_MAX) ++m_counter;
}

void CImageSaver::EnableAutoSave(const std::string& nameTemplate, int32_t counter, int32_t digits, int32_t overwrite) {
  m_naming.Set(nameTemplate, counter, digits, overwrite);
  m_autoSave = 1;
}

bool CImageSaver::Write(KORCAM_HANDLE camera, const std::string& path, int32_t width, int32_t height,
                        int32_t pixelFormat, const uint8_t* data) {
  if (!data) return false;
  // Without a camera (an opened picture in demo mode) the SDK's plain writer does the same.
  if (!camera) return korcam_save_image_file(width, height, pixelFormat, data, path.c_str()) != 0;
  return korcam_save_camera_image(camera, width, height, pixelFormat, data, path.c_str()) != 0;
}

// Reads the error code when it runs, so call it directly after the SDK call that failed.
void CImageSaver::ReportWriteFailure() {
  char text[96];
  std::snprintf(text, sizeof text, "Failed to save image.  Error: %d", static_cast<int>(korcam_last_error()));
  if (m_ui) m_ui->Message(text, "KORCAM ERROR");
}

int32_t CImageSaver::SaveFrame(KORCAM_HANDLE camera, const std::string& path, const StillFrame& f) {
  // Cleared first so that each early return below leaves it false.
  lastWriteOk = false;
  fileType = GetFileType(path);
  if (fileType == kFileUnknown) return -1;
  if (f.sixteenBit && (fileType == kFileBmp || fileType == kFileJpg)) {
    // The other paths that write nothing leave saved as it was; lastWriteOk is the field that
    // describes this call.
    saved = 0;
    return 0;
  }
  bool ok = false;
  switch (fileType) {
    case kFileRaw:
      if (f.pixelShift) {
        if (m_ui) m_ui->Message("A jitterex image cannot be saved in the RAW format.", "ERROR");
        // Returning 1 means the user has already been told, so SaveAuto and SaveAs add no message
        // of their own.
        return 1;
      }
      if (!f.raw) {
        // An opened picture has no camera frame behind it.
        if (m_ui) m_ui->Message("This picture has no raw camera data to save.", "ERROR");
        return 1;
      }
      ok = Write(camera, path, f.width, f.height, f.sixteenBit ? KORCAM_PIXEL_GREY16 : KORCAM_PIXEL_GREY8, f.raw);
      break;
    case kFileTif:
      if (f.sixteenBit && f.monochrome) {
        // The grey samples replace the colour buffer's start; a failed conversion leaves colour data
        // there, which must never be written as a grey picture.
        const KORCAM_CONVERSION c{KORCAM_DEMOSAIC_HIGH_QUALITY, 0};
        if (!korcam_convert_grey16(camera, f.colour, f.raw, f.width, f.height, 1, &c)) {
          ReportWriteFailure();
          return 1;
        }
        ok = Write(camera, path, f.width, f.height, KORCAM_PIXEL_GREY16, f.colour);
      } else if (f.sixteenBit) {
        ok = Write(camera, path, f.width, f.height, KORCAM_PIXEL_RGB48, f.colour);
      } else if (f.monochrome) {
        // At 8 bits the raw frame of a monochrome camera is already grey and is written without
        // conversion.
        ok = Write(camera, path, f.width, f.height, KORCAM_PIXEL_GREY8, f.raw);
      } else {
        ok = Write(camera, path, f.width, f.height, KORCAM_PIXEL_RGB24, f.colour);
      }
      break;
    default:  // BMP, JPEG at 8 bits
      // Monochrome stills also go out as 24-bit colour here, since this branch does not look at
      // the flag.
      ok = Write(camera, path, f.width, f.height, KORCAM_PIXEL_RGB24, f.colour);
      break;
  }
  if (ok) {
    saved = 1;
    lastWriteOk = true;
  } else {
    ReportWriteFailure();
  }
  return 1;
}

std::string CImageSaver::SaveAuto(KORCAM_HANDLE camera, const StillFrame& frame) {
  if (!m_autoSave) return {};
  std::string name = m_naming.GetName();
  int32_t r = SaveFrame(camera, name, frame);
  if (r == -1) {
    if (m_ui)
      m_ui->Message("The automatic file name \"" + name + "\" has no bmp, jpg, tif or raw type. Nothing was saved.",
                    "ERROR");
    return {};
  }
  if (r == 0) {
    if (m_ui) m_ui->Message(kSixteenBitTypes, "Format Error");
    fileType = kFileTif;
    // The template itself is changed, so later automatic saves go straight to TIF instead of being
    // refused each time.
    std::string t = m_naming.Template();
    if (t.size() >= 4) t.replace(t.size() - 4, 4, ".tif");
    m_naming.SetTemplate(t);
    // The name is composed again because a number that was free as ".bmp" may be taken as ".tif".
    name = m_naming.GetName();
    r = SaveFrame(camera, name, frame);
  }
  if (r != 1) return {};
  // The counter also moves on after a failed write; only the returned name depends on lastWriteOk.
  m_naming.Advance();
  return lastWriteOk ? name : std::string();
}

int32_t CImageSaver::SaveAs(KORCAM_HANDLE camera, const StillFrame& frame) {
  std::string path;
  cancelled = !m_ui || !m_ui->AskSavePath(lastPath, frame.sixteenBit, frame.pixelShift, &path);
  if (cancelled) return 1;
  // Stored before saving, so a name that was refused or failed is still the next question's
  // starting path.
  lastPath = path;
  const int32_t r = SaveFrame(camera, path, frame);
  if (r == 0) {
    if (m_ui)
      m_ui->Message("Unable to save as BMP or JPEG formats. Only TIF and RAW formats are supported in 16-bit mode.",
                    "Format Error");
    return 0;
  }
  if (r == -1 && m_ui) m_ui->Message("\"" + path + "\" has no bmp, jpg, tif or raw type. Nothing was saved.", "ERROR");
  return 1;
}

}  // namespace kp::capture
