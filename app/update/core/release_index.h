#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>
#include <vector>

#include "update/core/desktop_version_info.h"
#include "update/core/json_value.h"
#include "update/core/release_signature.h"
#include "update/core/release_support_policy.h"

namespace glowmere::update {

// A release that the updater cannot install: it is downloaded and installed by hand.
struct ReleaseFreshInstall {
  QUrl downloadUrl;
  std::optional<QString> message;
};

// A staged rollout; only a release at 100 % is offered.
struct ReleaseRollout {
  std::int64_t percentage = 0;
  // Not blank; kept untrimmed.
  QString salt;
};

// One published release of the release index.
struct ReleaseIndexItem {
  // Trimmed and not empty, as are `platform` and `channel`.
  QString version;
  // From "buildNumber", else from "shortVersion".
  std::optional<std::int64_t> buildNumber;
  QString platform;
  QString channel;
  bool mandatory = false;
  // The address of the release's "release.json".
  QUrl release;
  std::optional<ReleaseFreshInstall> freshInstall;
  std::optional<ReleaseRollout> rollout;

  // The version value the selection compares: the version text and, when it is 1 or more, the
  // build number. Fails with the format error of a version text that is not a semantic version.
  DesktopVersionInfo versionInfo() const;
  JsonValue toJson() const;
};

// The signed release index, "app-archive.json". Immutable after reading.
struct ReleaseIndex {
  std::int64_t schemaVersion = 3;
  QString appName;
  std::optional<ReleaseSupportPolicy> supportPolicy;
  std::vector<ReleaseIndexItem> items;
  std::optional<ReleaseSignature> signature;

  // Reads a decoded index; the first fault in reading order fails with its format error, or with a
  // type error for a member of the wrong JSON type.
  static ReleaseIndex fromJson(const JsonValue::Object& object);

  JsonValue toJson() const;
  // The written form with the signature's value emptied; its sorted compact bytes are signed.
  JsonValue toCanonicalSignatureJson() const;
  QByteArray canonicalSignatureBytes() const;
};

}  // namespace glowmere::update
