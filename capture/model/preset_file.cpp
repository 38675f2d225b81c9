/*
 * Reads, extends and writes the preset list, finds where it is kept, and tells whether the
 * application that owns it is running. The file does not state its layout, so Load tries the
 * layouts from longest to shortest and accepts the first that uses up the file as expected. Names
 * and records are two parallel vectors, filled and appended together. Saving always uses the full
 * layout, whichever one was read.
 */
#include "capture/model/preset_file.h"

#include <dirent.h>
#include <unistd.h>

#include <filesystem>

#include "platform/system/archive.h"

namespace kp::capture {
namespace {

// Each layout is the beginning of the one before it in this list, which lets ReadFields serve them
// all by stopping early.
enum Layout { kFull = 0, kWithUnits = 1, kShort = 2 };

// The order of the reads is the file format and has to stay in step with Store.
void ReadFields(CPresetRecord& r, CArchive& ar, int layout) {
  for (float* f : {&r.exposure, &r.gain, &r.gamma, &r.saturation, &r.hue, &r.gain_red, &r.gain_green1, &r.gain_green2,
                   &r.gain_blue, &r.brightness, &r.contrast})
    ar >> *f;
  for (int32_t* i : {&r.flag_a, &r.flag_b, &r.setting_a, &r.flip_h, &r.flip_v, &r.light_source}) ar >> *i;
  ar >> r.pixel_size_x >> r.pixel_size_y >> r.magnification;
  if (layout == kShort) return;
  ar >> r.length_unit >> r.area_unit >> r.unit_scale;
  if (layout == kWithUnits) return;
  ar >> r.digital_red >> r.digital_green >> r.digital_blue;
}

int ReadRecord(CPresetRecord& r, CArchive& ar, int layout) {
  try {
    ReadFields(r, ar, layout);
    return 1;
  } catch (const CArchiveException&) {
    // The exception can come halfway through the fields, so the values already read are thrown
    // away too.
    r.SetDefaults();
    return 0;
  }
}

}  // namespace

// Writes the fields in the order in which ReadFields takes them for kFull; a field added to one
// must be added to the other at the same place.
void CPresetRecord::Store(CArchive& ar) const {
  for (float f :
       {exposure, gain, gamma, saturation, hue, gain_red, gain_green1, gain_green2, gain_blue, brightness, contrast})
    ar << f;
  for (int32_t i : {flag_a, flag_b, setting_a, flip_h, flip_v, light_source}) ar << i;
  ar << pixel_size_x << pixel_size_y << magnification;
  ar.WriteWideString(length_unit);
  ar.WriteWideString(area_unit);
  ar << unit_scale << digital_red << digital_green << digital_blue;
}

int CPresetRecord::ReadFull(CArchive& ar) { return ReadRecord(*this, ar, kFull); }
int CPresetRecord::ReadWithUnits(CArchive& ar) { return ReadRecord(*this, ar, kWithUnits); }
int CPresetRecord::ReadShort(CArchive& ar) { return ReadRecord(*this, ar, kShort); }

CPresetRecord FillFromCamera(KORCAM_HANDLE camera, int32_t flipH, int32_t flipV) {
  CPresetRecord r;
  auto read = [camera](int32_t id, float& target) {
    float v = 0;
    // The target is written only on success, which is how the defaults survive a failed read.
    if (korcam_get_property(camera, id, &v, nullptr)) target = v;
  };
  read(KORCAM_PROP_EXPOSURE, r.exposure);
  read(KORCAM_PROP_GAIN, r.gain);
  read(KORCAM_PROP_GAMMA, r.gamma);
  read(KORCAM_PROP_SATURATION, r.saturation);
  read(KORCAM_PROP_HUE, r.hue);
  read(KORCAM_PROP_GAIN_RED, r.gain_red);
  read(KORCAM_PROP_GAIN_GREEN1, r.gain_green1);
  read(KORCAM_PROP_GAIN_GREEN2, r.gain_green2);
  read(KORCAM_PROP_GAIN_BLUE, r.gain_blue);
  read(KORCAM_PROP_BRIGHTNESS, r.brightness);
  read(KORCAM_PROP_CONTRAST, r.contrast);
  r.flip_h = flipH;
  r.flip_v = flipV;
  // Light source does not fall back to the record's default: a failed read leaves -1 and stores
  // -2, while a reading of 3.0 stores 2.
  float light = -1.0f;
  read(KORCAM_PROP_LIGHT_SOURCE, light);
  r.light_source = static_cast<int32_t>(light) - 1;
  return r;
}

// Succeeds only when the whole file fits the layout. The members are cleared first and filled at
// the very end, so a failed attempt leaves the list empty for the next one.
bool CPresetList::Read(const std::string& path, int layout) {
  m_names.clear();
  m_records.clear();
  CArchive ar(path, CArchive::load);
  if (!ar.IsOpen()) return false;
  try {
    int32_t count = 0;
    ar >> count;
    // Each preset takes at least a name byte and the short record's 80 bytes.
    if (count < 0 || static_cast<uint64_t>(count) > ar.Remaining() / 81) return false;
    std::vector<std::string> names(static_cast<size_t>(count));
    std::vector<CPresetRecord> records(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      ar >> names[size_t(i)];
      if (!ReadRecord(records[size_t(i)], ar, layout)) return false;
    }
    // Bytes left over mean the layout guessed was not the file's, unless they are exactly the
    // camera library's arrays after full records (not read: the console does not keep them).
    const uint64_t left = ar.Remaining();
    // The arrays take 4 bytes plus 8 for each pair, per preset: after 3 full records exactly 36
    // bytes may be left.
    if (left != 0 && !(layout == kFull && left == uint64_t(count) * 12)) return false;
    m_names = std::move(names);
    m_records = std::move(records);
    return true;
  } catch (const CArchiveException&) {
    return false;
  }
}

// The longest layout goes first; a file read with too short a layout has bytes left over and is
// refused. A file with count 0 and nothing after it counts as Read, with an empty list.
CPresetList::LoadResult CPresetList::Load(const std::string& path) {
  for (int layout : {kFull, kWithUnits, kShort})
    if (Read(path, layout)) return LoadResult::Read;
  m_names.clear();
  m_records.clear();
  return LoadResult::Unreadable;
}

int CPresetList::Save(const std::string& path) const {
  // Returns before the archive is opened, so an empty list does not touch an existing file.
  if (m_names.empty()) return 0;
  CArchive ar(path, CArchive::store);
  if (!ar.IsOpen()) return 0;
  try {
    ar << static_cast<int32_t>(m_names.size());
    for (size_t i = 0; i < m_names.size(); ++i) {
      ar.WriteWideString(m_names[i]);
      m_records[i].Store(ar);
    }
  } catch (const CArchiveException&) {
    ar.Abort();
    return 0;
  }
  // Closing is part of the write, so its result decides whether the save counts.
  return ar.Close() ? 1 : 0;
}

void CPresetList::Append(const std::string& name, const CPresetRecord& record) {
  m_names.push_back(name);
  m_records.push_back(record);
}

// Only the application's folder is tested, not the preset file itself, so the returned path may
// name a file that does not exist yet.
std::string FindPresetFile(const std::vector<std::string>& folders, const std::string& application,
                           const std::string& serial, std::string* tested) {
  std::error_code ec;
  for (const std::string& folder : folders) {
    const std::string entry = folder + "/" + application;
    if (tested) *tested = entry;
    // The error_code form does not throw; a folder that cannot be examined counts as absent and
    // the search goes on.
    if (std::filesystem::is_directory(entry, ec)) return entry + "/Presets-" + serial;
  }
  return {};
}

// Compares the executable behind each process's /proc link with the name. If /proc cannot be
// opened the answer is false.
bool AnalysisApplicationRunning(const std::string& application) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return false;
  bool found = false;
  while (dirent* e = ::readdir(proc)) {
    // Process folders are named by number; other entries are skipped.
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    char target[4096];
    const std::string link = std::string("/proc/") + e->d_name + "/exe";
    // readlink adds no terminating zero, hence the byte kept free here and the zero written below.
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    // The process may have ended meanwhile, or its link may not be readable by this user; it is
    // passed over.
    if (n <= 0) continue;
    target[n] = '\0';
    std::string name = std::filesystem::path(target).filename().string();
    // Linux adds this to the link when the executable was removed or replaced while running;
    // without cutting it off, such a process would not match.
    const std::string deleted = " (deleted)";
    if (name.size() > deleted.size() && name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
      name.resize(name.size() - deleted.size());
    if (name == application) {
      found = true;
      break;
    }
  }
  ::closedir(proc);
  return found;
}

}  // namespace kp::capture
