#pragma once

#include <QString>

#include "update/core/desktop_version_info.h"
#include "update/core/json_value.h"
#include "update/core/update_instant.h"

namespace glowmere::update {

// The release index's optional support policy: versions below the minimum are no longer supported
// once `enforcedAfter` has passed.
struct ReleaseSupportPolicy {
  // Trimmed, not empty.
  QString minimumSupportedVersion;
  UpdateInstant enforcedAfter;

  // Reads the "supportPolicy" object; fails with the policy's format errors.
  static ReleaseSupportPolicy fromJson(const JsonValue::Object& object);
  JsonValue toJson() const;

  // The running version is below the minimum. A minimum that is not a semantic version fails with
  // its format error.
  bool appliesTo(const DesktopVersionInfo& runningVersion) const;
  // The policy applies and `now` is not before `enforcedAfter`.
  bool isEnforced(const DesktopVersionInfo& runningVersion, UpdateInstant now) const;
};

}  // namespace glowmere::update
