/*
 * Seals a stage by listing its contents into a marker file at its root, and later proves that
 * neither the marker nor the contents changed. Writing returns the SHA-256 of the marker's bytes,
 * and verifying needs that digest back from the caller, because the marker cannot vouch for
 * itself. Verification first reads the marker and compares its digest, then takes a new inventory
 * and compares it with the recorded one. The inventory leaves the marker out, so the file added by
 * sealing does not count as a change.
 */
#include "update/io/stage_provenance_marker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>

#include "update/core/json_reader.h"
#include "update/core/sha256_hasher.h"
#include "update/core/update_error.h"
#include "update/io/directory_handles.h"
#include "update/io/file_descriptor.h"
#include "update/io/owned_staging_directory.h"
#include "update/io/small_state_file.h"
#include "update/io/staged_inventory.h"
#include "update/io/worker_thread.h"

namespace glowmere::update {

namespace {

QString markerPathOf(const QString& canonicalRoot) {
  return canonicalRoot + QLatin1Char('/') + kStageProvenanceMarkerName;
}

// Created below the stage's own descriptor and flushed with the folder, so a sealed stage survives a
// crash with its marker.
void writeMarker(const QString& canonicalRoot, const QByteArray& bytes) {
  const FileDescriptor root = openDirectoryNoFollow(canonicalRoot);
  writeNewFileBelow(root.get(), kStageProvenanceMarkerName, bytes, markerPathOf(canonicalRoot));
  if (::fsync(root.get()) != 0) {
    raiseFileSystemError(QStringLiteral("Cannot flush directory"), canonicalRoot);
  }
}

QByteArray readMarkerBytes(const QString& canonicalRoot) {
  SmallStateFileContent marker =
      readSmallStateFile(markerPathOf(canonicalRoot), kStageProvenanceMarkerMaxBytes);
  switch (marker.outcome) {
    case SmallStateFileOutcome::read:
      return std::move(marker.bytes);
    case SmallStateFileOutcome::tooLarge:
      throw UpdateFormatError(stage_message::kMarkerTooLarge);
    case SmallStateFileOutcome::missing:
    // A link or folder in the marker's place is reported just like an absent marker.
    case SmallStateFileOutcome::notARegularFile:
      break;
  }
  throw UpdateFormatError(stage_message::kMarkerMissing);
}

}  // namespace

QCoro::Task<StagedUpdateProvenanceState> writeStagedUpdateProvenance(QString artifactSha256,
                                                                     QString descriptorSha256, QString nonce,
                                                                     QString packageId, QString stageRoot) {
  const QString root = canonicalRealDirectory(stageRoot, stage_message::kStageRootLabel);
  validateOwnedStageName(root, nonce);
  if (packageId.trimmed().isEmpty() || !isLowerHexSha256(artifactSha256) ||
      !isLowerHexSha256(descriptorSha256)) {
    throw UpdateFormatError(stage_message::kMetadataInvalid);
  }
  struct stat status {};
  // `lstat` also sees a dangling link under the marker's name. This refuses a sealed stage before
  // its files are hashed; a marker that appears later is still caught by the exclusive creation in
  // `writeMarker`.
  if (::lstat(systemPath(markerPathOf(root)).constData(), &status) == 0) {
    throw UpdateFileSystemError(stage_message::kMarkerExists, markerPathOf(root));
  }
  StagedUpdateProvenance provenance{artifactSha256, descriptorSha256, {}, nonce, packageId};
  // Capturing by reference works because `root` and `provenance` live in this coroutine's frame,
  // which stays suspended until the worker is done.
  co_return co_await runOnWorkerThread([&] {
    provenance.entries = inventoryCanonicalStage(root);
    const QByteArray bytes = provenance.canonicalJson();
    writeMarker(root, bytes);
    return StagedUpdateProvenanceState{std::move(provenance), Sha256Hasher::hexOf(bytes)};
  });
}

StagedUpdateProvenanceState readStagedUpdateProvenance(const QString& stageRoot) {
  const QString root = canonicalRealDirectory(stageRoot, stage_message::kStageRootLabel);
  const QByteArray bytes = readMarkerBytes(root);
  StagedUpdateProvenance provenance = StagedUpdateProvenance::fromJson(readJson(bytes));
  // Any other spelling of the same content (white space, key order, unknown keys, 1.0) is refused.
  if (provenance.canonicalJson() != bytes) {
    throw UpdateFormatError(stage_message::kMarkerNotCanonical);
  }
  // The nonce comes from the marker itself, so it is checked against the folder's name: a valid
  // marker copied in from another stage fails here.
  validateOwnedStageName(root, provenance.nonce);
  return {std::move(provenance), Sha256Hasher::hexOf(bytes)};
}

QCoro::Task<StagedUpdateProvenance> verifyStagedUpdateProvenance(QString expectedSha256, QString stageRoot) {
  // Checked first, so a malformed argument is not reported as a changed marker.
  if (!isLowerHexSha256(expectedSha256)) {
    throw UpdateFormatError(stage_message::kExpectedDigestInvalid);
  }
  StagedUpdateProvenanceState state = readStagedUpdateProvenance(stageRoot);
  // Comparing digests before the inventory avoids hashing the whole stage when the marker already
  // differs.
  if (state.stageProvenanceSha256 != expectedSha256) {
    throw UpdateFormatError(stage_message::kMarkerDigestChanged);
  }
  const std::vector<StagedUpdateProvenanceEntry> inventory = co_await takeStagedInventory(stageRoot);
  // Comparing the canonical texts covers every recorded field and the order of entries, so an
  // added file or one with equal length but other content is noticed.
  if (canonicalInventoryJson(inventory) != canonicalInventoryJson(state.provenance.entries)) {
    throw UpdateFormatError(stage_message::kInventoryChanged);
  }
  co_return std::move(state.provenance);
}

}  // namespace glowmere::update
