/*
 * Holds the wording of the failures raised while a release index and its nested blocks are read,
 * with one fixed text for each kind of fault.
 */
#pragma once

#include <QString>

namespace glowmere::update::release_index_message {

// Answers a missing version as well as a different one.
inline const QString kSchemaVersion = QStringLiteral("Release index must include schemaVersion 3.");
inline const QString kSupportPolicyObject = QStringLiteral("Release index supportPolicy must be an object.");
inline const QString kMinimumSupportedVersion =
    QStringLiteral("supportPolicy.minimumSupportedVersion must be a non-empty string.");
inline const QString kEnforcedAfter =
    QStringLiteral("supportPolicy.enforcedAfter must be a non-empty ISO-8601 string.");
inline const QString kItemRelease = QStringLiteral("Release index schema v3 items must include release.");
// Shared by version, platform and channel; the text does not tell which of them was empty.
inline const QString kItemIdentity =
    QStringLiteral("Release index identity fields must be non-empty strings.");
inline const QString kFreshInstallObject = QStringLiteral("Release index freshInstall must be an object.");
inline const QString kRolloutObject = QStringLiteral("Release index rollout must be an object.");
inline const QString kFreshInstallDownloadUrl =
    QStringLiteral("freshInstall.downloadUrl must be a non-empty string.");
inline const QString kFreshInstallMessage =
    QStringLiteral("freshInstall.message must be a string when present.");
// Also used when the percentage is missing or is not an integer.
inline const QString kRolloutPercentage =
    QStringLiteral("Release rollout percentage must be an integer from 0 to 100.");
inline const QString kRolloutSalt = QStringLiteral("Release rollout salt must be a non-empty string.");

}  // namespace glowmere::update::release_index_message
