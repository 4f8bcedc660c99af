#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "update/core/update_instant.h"
#include "update/core/update_platform.h"

namespace glowmere::update {

// What `pendingV3` takes to make the marker of a hand-off.
struct PendingInstallFields {
  std::optional<QString> appVersion;
  UpdateInstant createdAt;
  std::optional<QString> diagnosticsText;
  QString expectedPackageId;
  QString stageProvenanceSha256;
  QString stagingPath;
  QString transactionId;
  std::optional<std::int64_t> updateBuildNumber;
  QString updateVersion;
  QString channel = kUpdateChannel;
  QString packageVersion = kUpdaterVersion;
  QString platform = kUpdatePlatform;
};

// The durable record of an install handed to the updater plugin, resolved at the next start. The
// members are in the order of the file's keys.
struct UpdateInstallRecoveryMarker {
  UpdateInstant createdAt;
  QString packageVersion;
  QString platform;
  QString channel;
  std::optional<QString> appVersion;
  std::optional<QString> updateVersion;
  std::optional<std::int64_t> updateBuildNumber;
  std::optional<QString> expectedPackageId;
  std::optional<QString> stagingPath;
  std::optional<QString> stageProvenanceSha256;
  std::optional<QString> diagnosticsText;
  std::optional<QString> transactionId;

  // The marker of a hand-off, its values trimmed. Fails with an argument error naming the field:
  // "must be a lowercase UUID" (transactionId), "must not be blank" (expectedPackageId,
  // updateVersion, channel, stagingPath, packageVersion, platform), "must be lowercase 64-hex
  // SHA-256" (stageProvenanceSha256).
  static UpdateInstallRecoveryMarker pendingV3(const PendingInstallFields& fields);

  // The file's bytes: one compact object, keys in member order, absent values as null, createdAt in
  // UTC with milliseconds (and microseconds when not zero), then one line feed.
  QByteArray toFileBytes() const;
  // Reads a decoded file. Fails with "Recovery marker is not a JSON object.", "Recovery marker is
  // missing <key>.", "Recovery marker <key> must be a string or null." (format errors), a type error
  // for a build number that is no integer, and the format error of a createdAt that does not parse.
  static UpdateInstallRecoveryMarker fromFileBytes(const QByteArray& bytes);

  bool operator==(const UpdateInstallRecoveryMarker&) const = default;
};

}  // namespace glowmere::update
