/*
 * Keeps the one settings record, built on first use, and resets it in place.
 */
#include "capture/model/current_settings.h"

namespace kp::capture {

CurrentSettingsRecord& CurrentSettings() {
  static CurrentSettingsRecord record;
  return record;
}

void ResetCurrentSettings() { CurrentSettings() = CurrentSettingsRecord{}; }

}  // namespace kp::capture
