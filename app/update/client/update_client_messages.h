#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace glowmere::update {

// Every message the update client raises itself, shared by the code and its tests.
namespace update_client_message {
inline const QString kPackageIdArgument = QStringLiteral("expectedPackageId");
inline const QString kMustNotBeBlank = QStringLiteral("must not be blank");
inline const QString kIndexSignatureFailed =
    QStringLiteral("app-archive.json signature verification failed.");
// "release.json packageId does not match expected package identity: expected <id>, got <id>."
QString packageIdMismatch(const QString& expected, const QString& actual);
// "release.json version does not match app-archive.json: expected <version>, got <version>."
QString versionMismatch(const QString& expected, const QString& actual);
// "release.json buildNumber does not match app-archive.json: expected <n>, got <n>.", null for none.
QString buildNumberMismatch(const std::optional<std::int64_t>& expected,
                            const std::optional<std::int64_t>& actual);
inline const QString kUnsupportedArtifactKindPrefix = QStringLiteral("Unsupported update artifact kind: ");

inline const QString kOtherClient =
    QStringLiteral("Update check result was created by a different UpdateClient.");
inline const QString kStale = QStringLiteral("Update check result is stale.");
inline const QString kAlreadyUsed = QStringLiteral("Update check result has already been used.");

inline const QString kAlreadyClaimed = QStringLiteral("Staged update has already been claimed for dispatch.");
inline const QString kOtherSession = QStringLiteral("Staged update belongs to a different update session.");
inline const QString kPackageIdentityMismatch =
    QStringLiteral("Staged update package identity does not match the persisted request.");
inline const QString kNotADirectory = QStringLiteral("Staged update path is not a directory.");
inline const QString kProvenanceUnavailable =
    QStringLiteral("Retained verified stage provenance is unavailable.");
}  // namespace update_client_message

}  // namespace glowmere::update
