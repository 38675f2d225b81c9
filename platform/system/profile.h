#pragma once
// The application profile: per-user settings by section and key, kept in the
// INI file $XDG_CONFIG_HOME/PELLIX DADAVAV/<application>.ini (default
// ~/.config). Sections and keys are the callers' own names and compare without
// regard to ASCII case. Integers are stored in decimal, binary values in hex,
// texts as they are (quoted, with C escapes, when they carry line breaks,
// control characters, surrounding blanks or a leading quote, so every text
// reads back exactly).
//
// Reads never fail: an absent file, section or key, or a value of the wrong
// form, gives the caller's default. Each write reaches the file at once,
// replacing it atomically (temporary file + rename); the folder is created
// when missing. All members may be called from any thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kp::sys {

class Profile {
 public:
  // The file's location is taken from XDG_CONFIG_HOME/HOME now, once.
  explicit Profile(std::string_view applicationName);

  static std::filesystem::path PathFor(std::string_view applicationName);
  std::filesystem::path Path() const;

  // A stored decimal in -2147483648 .. 4294967295 (values above INT_MAX come
  // back as the int with the same 32 bits, like a DWORD); else `defaultValue`.
  int GetProfileInt(std::string_view section, std::string_view key, int defaultValue) const;
  bool WriteProfileInt(std::string_view section, std::string_view key, int value);

  std::string GetProfileString(std::string_view section, std::string_view key,
                               std::string_view defaultValue = {}) const;
  bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value);

  // nullopt when absent or not hex.
  std::optional<std::vector<uint8_t>> GetProfileBinary(std::string_view section, std::string_view key) const;
  bool WriteProfileBinary(std::string_view section, std::string_view key, const void* data, size_t size);

  // True also when there was nothing to delete.
  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);

  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;

  // Gathers the writes made while it lives into one rewrite of the file at its
  // end (saving all settings writes hundreds of keys). Reads see the pending
  // values. Batches nest; Commit() ends it early and reports the write.
  class Batch {
   public:
    explicit Batch(Profile& profile);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    bool Commit();

   private:
    std::filesystem::path path_;
    bool open_ = true;
  };

 private:
  friend void SetAppProfileName(std::string_view applicationName);
  bool Write(std::string_view section, std::string_view key, const std::string& raw);

  mutable std::mutex mutex_;  // guards path_
  std::filesystem::path path_;
};

// The running application's profile, reached from anywhere (as the
// framework's application profile calls are). Named after the executable
// (ExecutableBaseName()) until SetAppProfileName is called.
Profile& AppProfile();
// Points AppProfile() at the named application's file; references obtained
// earlier stay valid and follow the change. Called once at start-up.
void SetAppProfileName(std::string_view applicationName);

}  // namespace kp::sys
