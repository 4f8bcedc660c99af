#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

#include "update/core/json_value.h"

namespace glowmere::update {

// The names a stage fixes for the application and the install helper alike.
inline const QString kStageFolderPrefix = QStringLiteral("verna_lift_stage_");
inline const QString kStageProvenanceMarkerName = QStringLiteral(".verna_lift_stage_provenance.json");
inline const QString kReleaseManifestName = QStringLiteral(".verna_lift_release_manifest.json");
inline constexpr std::int64_t kStageProvenanceSchemaVersion = 1;
// The largest provenance marker read: the install helper's bound (kMaxStageMarkerBytes of its release
// bounds), which holds the marker of the largest release it installs. A larger file is not a marker of
// ours, and reading it whole would let a planted file stall or exhaust the application.
inline constexpr std::int64_t kStageProvenanceMarkerMaxBytes = std::int64_t{64} << 20;

// Every message of the stage's records, folder checks and inventory, shared by the code and its
// tests. Those ending in a blank are followed by a path, a target or a kind.
namespace stage_message {
inline const QString kNotAnObject = QStringLiteral("stage provenance must be an object.");
inline const QString kUnsupportedSchema = QStringLiteral("Unsupported stage provenance schema.");
// "Stage provenance <key> is invalid."
QString memberInvalid(const QString& key);
inline const QString kIdentityInvalid = QStringLiteral("Stage provenance identity is invalid.");
inline const QString kSha256Invalid = QStringLiteral("Stage provenance SHA-256 is invalid.");
inline const QString kEntriesInvalid = QStringLiteral("Stage provenance entries are invalid.");
inline const QString kDuplicatePathPrefix = QStringLiteral("Duplicate provenance path: ");
inline const QString kEntriesNotSorted = QStringLiteral("Stage provenance entries are not sorted.");
inline const QString kEntryNotAnObject = QStringLiteral("provenance entry must be an object.");
inline const QString kEntryPathInvalid = QStringLiteral("Stage provenance path is invalid.");
inline const QString kInvalidEntryPathPrefix = QStringLiteral("Invalid entry path: ");
inline const QString kEntryKindInvalid = QStringLiteral("Stage provenance kind is invalid.");
inline const QString kEntryLengthInvalid = QStringLiteral("Provenance entry length is invalid.");
inline const QString kFileEntryInvalid = QStringLiteral("Provenance file entry is invalid.");
inline const QString kDirectoryEntryInvalid = QStringLiteral("Provenance directory entry is invalid.");
inline const QString kSymlinkEntryInvalid = QStringLiteral("Provenance symlink entry is invalid.");
inline const QString kInvalidSymlinkTargetPrefix = QStringLiteral("Invalid symlink target: ");
inline const QString kUnsupportedKindPrefix = QStringLiteral("Unsupported provenance entry kind: ");

// "<label> must be a real directory."
QString notARealDirectory(const QString& label);
inline const QString kStagingParentLabel = QStringLiteral("staging parent");
inline const QString kStageRootLabel = QStringLiteral("stage root");
inline const QString kRootParent = QStringLiteral("Filesystem roots cannot be staging parents.");
inline const QString kChildExists = QStringLiteral("Owned staging child already exists.");
inline const QString kCannotCreateChild = QStringLiteral("Unable to exclusively create owned staging child.");
inline const QString kNotBoundToNonce = QStringLiteral("Stage root is not bound to its marker nonce.");
inline const QString kMetadataInvalid = QStringLiteral("Stage provenance metadata is invalid.");
inline const QString kMarkerExists = QStringLiteral("Stage provenance marker already exists.");
inline const QString kInvalidInventoryPathPrefix = QStringLiteral("Invalid inventory path: ");
inline const QString kUnsupportedEntry = QStringLiteral("Unsupported staged filesystem entry.");
inline const QString kMarkerMissing = QStringLiteral("Stage provenance marker is missing or not a file.");
inline const QString kMarkerTooLarge = QStringLiteral("Stage provenance marker is too large.");
inline const QString kMarkerNotCanonical = QStringLiteral("Stage provenance marker is not canonical.");
inline const QString kExpectedDigestInvalid = QStringLiteral("Expected provenance SHA-256 is invalid.");
inline const QString kMarkerDigestChanged = QStringLiteral("Stage provenance marker digest changed.");
inline const QString kInventoryChanged = QStringLiteral("Staged update inventory changed.");
inline const QString kCleanupNonceInvalid = QStringLiteral("Owned staging cleanup nonce is invalid.");
inline const QString kCleanupEscapesParent = QStringLiteral("Owned staging cleanup path escapes parent.");
inline const QString kCleanupNonceMismatch = QStringLiteral("Owned staging cleanup nonce does not match.");
}  // namespace stage_message

// A lower-case UUID of version 4, the form of every stage nonce.
bool isStageNonce(const QString& text);
// 64 lower-case hexadecimal digits.
bool isLowerHexSha256(const QString& text);
// A path the inventory may hold: not empty, no leading or trailing slash, no backslash, no drive
// prefix ("C:"), and no empty, "." or ".." segment. Such a path can never leave the stage.
bool isValidStageRelativePath(const QString& path);
// Orders texts by their UTF-8 bytes as unsigned values, a proper prefix first: negative, zero or
// positive.
int compareUtf8(QStringView left, QStringView right);

// One object of a stage: a file with its length and SHA-256, a directory, or a link with its target.
struct StagedUpdateProvenanceEntry {
  QString kind;
  std::int64_t length = 0;
  QString path;
  std::optional<QString> sha256;
  std::optional<QString> target;

  // Fails with the format error of the first broken rule.
  static StagedUpdateProvenanceEntry fromJson(const JsonValue& value);
  // `sha256` and `target` are written only when present.
  JsonValue toJson() const;

  friend bool operator==(const StagedUpdateProvenanceEntry&, const StagedUpdateProvenanceEntry&) = default;
};

// The content of the stage's provenance marker: the stage's exact inventory bound to its nonce, the
// package, the release manifest and the artifact.
struct StagedUpdateProvenance {
  QString artifactSha256;
  QString descriptorSha256;
  // Ascending by path in UTF-8 byte order.
  std::vector<StagedUpdateProvenanceEntry> entries;
  QString nonce;
  QString packageId;

  // Fails with the format error of the first broken rule.
  static StagedUpdateProvenance fromJson(const JsonValue& value);
  JsonValue toJson() const;
  // The marker's bytes: the sorted compact text of toJson().
  QByteArray canonicalJson() const;
};

// The canonical text of an inventory, the form in which two inventories are compared.
QByteArray canonicalInventoryJson(const std::vector<StagedUpdateProvenanceEntry>& entries);

// A marker as written or read, with the SHA-256 of its exact bytes.
struct StagedUpdateProvenanceState {
  StagedUpdateProvenance provenance;
  QString stageProvenanceSha256;
};

}  // namespace glowmere::update
