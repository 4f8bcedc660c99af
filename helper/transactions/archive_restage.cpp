/*
 * Turns the archive in a caller's stage into an extracted payload directory below a parent
 * directory that only trusted owners control. The archive is first copied into that parent and
 * checked there, and the extraction reads that copy alone. While extracting, the code records what
 * each entry should be; it then measures the directory anew and accepts it only if both seals
 * agree. One state object holds every handle, name and identity from the start, so a failure at
 * any step leaves it with what has to be released, and success hands it to the result.
 */
#include "transactions/archive_restage.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <span>
#include <utility>

#include "core/failure_event_scope.h"
#include "core/helper_event.h"
#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/text_validators.h"
#include "platform/file_content_calls.h"
#include "platform/file_system_calls.h"
#include "platform/random_bytes.h"
#include "platform/test_build_hooks.h"
#include "transactions/archive_restage_zip_reader.h"
#include "transactions/directory_path_cache.h"
#include "transactions/restage_control_record.h"
#include "transactions/secure_file_mutations.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/windows_archive_restage_error.h"
#include "transactions/write_behind.h"

namespace hoistwarden::transactions {
namespace {

using platform::FileHandle;
using platform::OpenAccess;
using platform::OpenDisposition;
using platform::OpenKind;
using RestageStep = RestageCheckpoint;

constexpr std::size_t kCopyChunkBytes = 65536;

// Creating with createNew makes a name that already exists a failure, so an object somebody else
// put there is never taken over as part of the payload.
constexpr RelativeOpenRequest kCreateDirectory{
    .access = OpenAccess::read, .kind = OpenKind::directory, .disposition = OpenDisposition::createNew};
// Read access is needed besides write because the archive copy is hashed and extracted through the
// same handle that wrote it.
constexpr RelativeOpenRequest kCreateFile{.access = OpenAccess::readWrite,
                                          .kind = OpenKind::nonDirectory,
                                          .disposition = OpenDisposition::createNew};

// Runs one step of the restage; when it fails, reports `row` before the failure propagates.
template <typename Step>
auto Guarded(std::size_t row, Step&& step) {
  // The scope has to be alive while the step throws, so the step runs inside this function and its
  // result is returned by value.
  core::FailureEventScope scope(row);
  return step();
}

// Checks the request on its own, before any file is touched. Later code relies on it: the artifact
// length is known to be positive, so its casts to unsigned cannot wrap.
void CheckBinding(std::string_view transactionId, std::string_view packageId,
                  std::string_view descriptorSha256, std::string_view artifactSha256,
                  std::int64_t artifactLength, std::string_view releaseManifestText,
                  const ArchiveRestageLimits& limits) {
  CheckArchiveRestageHardBounds(limits);
  if (!core::IsLowercaseUuid4(transactionId) || packageId.empty() ||
      !core::IsLowerHexSha256(descriptorSha256) || !core::IsLowerHexSha256(artifactSha256) ||
      artifactLength <= 0 || releaseManifestText.empty()) {
    RaiseRestageError(restage_message::kBindingInvalid);
  }
  const JsonValue manifest = ParseJson(releaseManifestText);
  // The text must equal its own canonical form byte for byte. A manifest that parses to the same
  // values but is spelled differently is refused, so one release has one text and one digest.
  if (SerializeCanonicalJson(manifest) != releaseManifestText ||
      RestageSha256Hex(releaseManifestText) != descriptorSha256) {
    RaiseRestageError(restage_message::kBindingInvalid);
  }
}

std::uint64_t FileLength(const FileHandle& file) {
  platform::FileStatus status;
  if (platform::StatDescriptor(file.descriptor(), status) != 0) {
    RaiseRestageError(restage_message::kLengthQueryFailed);
  }
  return status.size;
}

std::string JoinPath(std::string_view parent, std::string_view name) {
  std::string joined(parent);
  // Adds a separator only where none is: "/" and "a" give "/a", "/srv" and "a" give "/srv/a". An
  // empty parent gives "/a".
  if (joined.empty() || joined.back() != '/') {
    joined += '/';
  }
  return joined + std::string(name);
}

// Takes the stage as the caller opened it, and keeps its parent, its name and its identity for
// release, which removes the stage only while it is still the directory opened here.
void RequireStage(const FileHandle& stage, ArchiveRestageState& state) {
  if (!stage.valid()) {
    RaiseRestageError(restage_message::kAbsoluteOpenFailed);
  }
  // Stored before the checks below, which read it; the caller must have set stageOwner in the
  // state beforehand, as the owner check compares against it.
  state.stageIdentity = QueryFileIdentityRejectingLinks(stage);
  platform::FileStatus status;
  if (!state.stageIdentity.directory || platform::StatDescriptor(stage.descriptor(), status) != 0) {
    RaiseRestageError(restage_message::kAbsoluteOpenFailed);
  }
  // The stage is the caller's own folder; root removes it later, so it must not be anyone else's.
  if (status.uid != state.stageOwner) {
    RaiseRestageError(restage_message::kStageParentNotOwnerControlled);
  }
  state.stageParent = stage.containingDirectory();
  state.stageName = stage.name();
}

// Root alone may control an installer-protected restage parent; root and the caller a portable one.
std::uint32_t TrustedOwnerOf(RestageAuthority authority, RestageCaller caller) {
  // Gives user id 0 for the protected case without looking at the caller, which may be null there.
  // A portable restage has no owner to trust without a caller, so null is an error.
  if (authority == RestageAuthority::installerProtected) {
    return 0;
  }
  if (caller == nullptr) {
    RaiseRestageError(restage_message::kCallerUnavailable);
  }
  return caller->uid;
}

// The restage parent as the caller pinned it; it and every directory above it must be controlled by
// the trusted owner and root alone before anything is created in it.
FileHandle RequireRestageParent(const PinnedDirectory& parent, std::uint32_t trustedOwner) {
  // The validity test comes first so that the identity is never queried on an invalid handle.
  if (!parent.handle.valid() || !QueryFileIdentityRejectingLinks(parent.handle).directory) {
    RaiseRestageError(restage_message::kAbsoluteOpenFailed);
  }
  if (!IsOwnerControlled(parent.handle, trustedOwner)) {
    RaiseRestageError(restage_message::kParentNotOwnerControlled);
  }
  // Hands back the very directory that was checked, not one opened again by path, so all later
  // creations happen in the directory that passed.
  return parent.handle.share();
}

// Copies the artifact into the held copy and checks the copy against the signed length and digest
// and the artifact against its retained identity. Only the copy is hashed, read back once written:
// its digest is the one that matters, as the copy is what the extraction reads.
void CopyArtifact(const FileHandle& artifact, const FileIdentity& artifactIdentity, const FileHandle& copy,
                  std::string_view artifactSha256, std::int64_t artifactLength, ArchiveRestageState& state) {
  const auto length = static_cast<std::uint64_t>(artifactLength);
  std::array<char, kCopyChunkBytes> chunk{};
  std::uint64_t total = 0;
  WriteBehind writeBehind(copy.descriptor());
  for (;;) {
    std::size_t count = 0;
    // Reads at an explicit offset, so short reads do no harm: the next round continues at the new
    // total.
    if (platform::ReadAt(artifact.descriptor(), total, chunk.data(), chunk.size(), count) != 0) {
      RaiseRestageError(restage_message::kRetainedReadFailed);
    }
    // An artifact that ends early leaves the loop here with a total below the signed length and is
    // refused by the final check.
    if (count == 0) {
      break;
    }
    // Nothing keeps the user from appending to the artifact while it is copied: bytes beyond the
    // signed length are refused before they reach the protected parent, not after it filled up.
    if (count > length - total) {
      RaiseRestageError(restage_message::kCopyMismatch);
    }
    if (platform::WriteAllAt(copy.descriptor(), total, {chunk.data(), count}) != 0 ||
        !writeBehind.advance(total + count)) {
      RaiseRestageError(restage_message::kCopyFailed);
    }
    if (count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - total) {
      RaiseRestageError(restage_message::kCopyLengthOverflow);
    }
    state.checkpoint(RestageStep::archiveChunkCopied);
    total += count;
  }
  if (!writeBehind.finish(total)) {
    RaiseRestageError(restage_message::kCopyFailed);
  }
  // The tests run left to right and stop at the first failure, so the copy is flushed first and
  // the costly hash comes last. Comparing the artifact's identity with the one taken before the
  // copy notices a change made meanwhile.
  const bool verified = platform::SyncDescriptor(copy.descriptor()) == 0 && total == length &&
                        QueryFileIdentityRejectingLinks(artifact) == artifactIdentity &&
                        FileLength(copy) == length && RestageSha256OfHandle(copy) == artifactSha256;
  if (!verified) {
    RaiseRestageError(restage_message::kCopyMismatch);
  }
}

// Creates one object below `parent` with the creation descriptor and checks it carries it.
FileHandle CreateRestageObject(const FileHandle& parent, std::string_view name, bool directory,
                               const RestageCreateSecurityDescriptor& creation, RestageAuthority authority,
                               RestageCaller caller, ArchiveRestageState& state,
                               RestageStep createdCheckpoint) {
  // Creation and applying the descriptor share one guard, so a failure of either is reported under
  // the same row. The handle leaves the lambda only once the descriptor was applied.
  FileHandle created = Guarded(core::helper_event_row::kSecurityDescriptorFailure, [&] {
    FileHandle opened = OpenRelativeNoReparse(parent, name, directory ? kCreateDirectory : kCreateFile);
    platform::CrashAtTestCheckpoint(platform::TestCrashCheckpoint::restageEntryCreated);
    creation.apply(opened, directory);
    return opened;
  });
  state.checkpoint(createdCheckpoint);
  // Reads the security back from the object instead of relying on the call that applied it;
  // callers get a handle only if this passes.
  Guarded(core::helper_event_row::kSecurityDescriptorFailure,
          [&] { VerifyRestageSecurityDescriptor(created, authority, caller); });
  return created;
}

// Extracts the inventory below the payload root: directories shallow first, then files in archive
// order; returns the entries of the expected seal. Each created object is closed once it is verified;
// a parent directory is reached again through the payload root by its path and recorded identity
// (DirectoryPathCache), so the extraction holds a bounded number of descriptors.
class PayloadExtraction {
 public:
  // The payload root must already be open in the state, since the parent cache is built on it
  // here. The state and the creation descriptor are held by reference and must outlive this
  // object.
  PayloadExtraction(ArchiveRestageState& state, const RestageCreateSecurityDescriptor& creation,
                    RestageAuthority authority, RestageCaller caller)
      : state_(state),
        creation_(creation),
        authority_(authority),
        caller_(caller),
        parents_(state.rootAuthority) {}

  std::vector<core::StageProvenanceEntry> run(RestageZipReader& reader, const ArchiveRestageLimits& limits) {
    ZipDirectoryMap directories;
    // The whole inventory is taken before the first object is created, so an archive that is
    // refused here leaves the payload root empty.
    const std::vector<ZipInventoryEntry> entries = InventorySignedZip(reader.archive(), limits, directories);
    createDirectories(directories);
    for (const ZipInventoryEntry& entry : entries) {
      // Directory entries are skipped because createDirectories has made them all by now,
      // including those the files below need as parents.
      if (!entry.directory) {
        extractFile(reader, entry);
      }
    }
    // One flush of the payload's file system makes every extracted file durable at once, instead of
    // one disk round trip per file; their write-back started as they were written. It reports a
    // write-back error of any of them: the root was opened before the first was written.
    if (platform::SyncFileSystem(state_.rootAuthority.descriptor()) != 0) {
      RaiseRestageError(restage_message::kExtractionFailed);
    }
    // Moves the recorded entries out, so an instance serves for one run only.
    return std::move(expected_);
  }

 private:
  const FileHandle& parentOf(const ZipEntryPath& path) {
    // An entry with a single component lies directly in the payload root, which has no record in
    // created_.
    if (path.components.size() == 1) {
      return state_.rootAuthority;
    }
    // For a wide path "a\b\c.txt" this looks up "a\b", then opens the components "a" and "b" and
    // expects the identity recorded when that directory was made. A parent that was never created
    // is an error, not something to create on demand.
    const auto found = created_.find(path.widePath.substr(0, path.widePath.rfind('\\')));
    if (found == created_.end()) {
      RaiseRestageError(restage_message::kParentMissing);
    }
    return parents_.open(std::span(path.components).first(path.components.size() - 1), found->second);
  }

  void createDirectories(const ZipDirectoryMap& directories) {
    std::vector<const ZipEntryPath*> ordered;
    for (const auto& [key, node] : directories) {
      // The map also holds nodes that are not directories; only directories are created here, and
      // files wait for extractFile.
      if (node.directory) {
        ordered.push_back(&node.entryPath);
      }
    }
    // Sorts by depth and then by path, so "b" comes before "a/c" and every parent exists before
    // its children. Sorting by path alone would not state that rule as plainly, and parentOf fails
    // on a missing parent.
    std::sort(ordered.begin(), ordered.end(), [](const ZipEntryPath* left, const ZipEntryPath* right) {
      return std::pair(left->components.size(), std::string_view(left->utf8Path)) <
             std::pair(right->components.size(), std::string_view(right->utf8Path));
    });
    for (const ZipEntryPath* path : ordered) {
      const FileHandle directory =
          CreateRestageObject(parentOf(*path), path->components.back(), true, creation_, authority_, caller_,
                              state_, RestageStep::payloadDirectoryCreated);
      // Taken while the handle from the creation is still open, so the recorded identity belongs
      // to the directory made here and not to one that later took its name.
      const FileIdentity identity = QueryFileIdentityRejectingLinks(directory);
      if (!identity.directory) {
        RaiseRestageError(restage_message::kDirectoryIdentityChanged);
      }
      created_.emplace(path->widePath, identity);
      // Directories enter the seal too, with length 0 and no digest, so a missing or additional
      // empty directory also makes the seals differ.
      expected_.push_back({path->utf8Path, std::string(core::stage_entry_kind::kDirectory), 0, {}, {}});
    }
  }

  void extractFile(RestageZipReader& reader, const ZipInventoryEntry& entry) {
    const FileHandle file =
        CreateRestageObject(parentOf(entry.entryPath), entry.entryPath.components.back(), false, creation_,
                            authority_, caller_, state_, RestageStep::payloadFileCreated);
    const std::optional<std::string> sha256 =
        ExtractEntryToFile(reader, entry.index, file, entry.uncompressedSize);
    // Checks the length on the file itself besides the result of the extraction, as the
    // inventory's size is what goes into the seal.
    if (!sha256 || FileLength(file) != entry.uncompressedSize) {
      RaiseRestageError(restage_message::kExtractionFailed);
    }
    const FileIdentity identity = QueryFileIdentityRejectingLinks(file);
    // A new file has exactly one name. A second link would let the file be reached, and changed,
    // through a path outside the payload.
    if (identity.directory || identity.numberOfLinks != 1) {
      RaiseRestageError(restage_message::kFileIdentityChanged);
    }
    // The digest comes from the extraction, not from reading the file again; the later measurement
    // of the directory supplies the independent second value.
    expected_.push_back({entry.entryPath.utf8Path,
                         std::string(core::stage_entry_kind::kFile),
                         static_cast<std::int64_t>(entry.uncompressedSize),
                         *sha256,
                         {}});
    state_.checkpoint(RestageStep::payloadFileExtracted);
  }

  ArchiveRestageState& state_;
  const RestageCreateSecurityDescriptor& creation_;
  RestageAuthority authority_;
  RestageCaller caller_;
  DirectoryPathCache parents_;
  std::map<std::string, FileIdentity> created_;  // wide path -> identity of the directory created there
  std::vector<core::StageProvenanceEntry> expected_;
};

}  // namespace

std::string NewRestageNonce() {
  std::array<std::uint8_t, 16> bytes{};
  if (!platform::FillRandomBytes(bytes)) {
    RaiseRestageError(restage_message::kNonceGenerationFailed);
  }
  // Sets the version and variant bits of a random UUID and keeps the other bits: in the seventh
  // byte 0xFF becomes 0x4F, in the ninth 0xFF becomes 0xBF.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  const std::string hex = core::EncodeHexLower({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  // Cuts the 32 hex digits into groups of 8, 4, 4, 4 and 12.
  const std::string nonce = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
                            hex.substr(16, 4) + "-" + hex.substr(20);
  if (!core::IsLowercaseUuid4(nonce)) {
    RaiseRestageError(restage_message::kNonceNotUuid4);
  }
  return nonce;
}

// Runs the steps in a fixed order: check the request, the stage and the parent, clear earlier
// remains, record the attempt, copy, extract, seal. Each failure leaves by exception, and the
// caller gets a result only for a payload that was measured and matched.
ArchiveRestageResult RestageSignedArchive(const ArchiveRestageRequest& request) {
  const RestageAuthority authority = request.authority;
  const RestageCaller caller = request.caller;
  Guarded(core::helper_event_row::kRequestBindingFailure, [&] {
    CheckBinding(request.transactionId, request.packageId, request.descriptorSha256, request.artifactSha256,
                 request.artifactLength, request.releaseManifestText, request.limits);
  });
  // Made before anything is created on disk, so each later object can be placed in it at once and
  // an exception destroys it along with what it holds.
  auto state = std::make_unique<ArchiveRestageState>();
  // Keeps the address of the clock and not a copy, so the clock must live as long as the state
  // uses it.
  state->clock = &request.clock;
  state->maxStageEntries = request.limits.maxEntries;
  // Without a caller the stage has to belong to root. RequireStage compares against this value, so
  // it is set first.
  state->stageOwner = caller != nullptr ? caller->uid : 0;
  const RestageCreateSecurityDescriptor creation =
      Guarded(core::helper_event_row::kSecurityDescriptorFailure,
              [&] { return BuildRestageCreateSecurityDescriptor(authority, caller); });

  Guarded(core::helper_event_row::kStageProvenanceFailure, [&] { RequireStage(request.stage, *state); });
  const FileHandle& stage = request.stage;
  const FileHandle artifact = Guarded(core::helper_event_row::kStageManifestFailure, [&] {
    // Opened by name below the held stage handle, so replacing a directory on the stage's path
    // cannot lead to another artifact.
    return OpenRelativeNoReparse(stage, kStageArtifactName,
                                 {.access = OpenAccess::read, .kind = OpenKind::nonDirectory});
  });
  const FileIdentity artifactIdentity = Guarded(core::helper_event_row::kRequestBindingFailure, [&] {
    const FileIdentity identity = QueryFileIdentityRejectingLinks(artifact);
    // A wrong length is found here without copying a byte. The identity returned is the one
    // CopyArtifact compares with after the copy.
    if (identity.directory || FileLength(artifact) != static_cast<std::uint64_t>(request.artifactLength)) {
      RaiseRestageError(restage_message::kRetainedLengthChanged);
    }
    return identity;
  });

  state->parentAuthority = Guarded(core::helper_event_row::kDirectoryHandleFailure, [&] {
    return RequireRestageParent(request.restageParent, TrustedOwnerOf(authority, caller));
  });
  const FileHandle& parent = state->parentAuthority;
  // Deals with an earlier attempt at this same transaction before a new nonce is drawn and new
  // objects are added beside its remains.
  Guarded(core::helper_event_row::kTargetMarkerFailure, [&] {
    RecoverPreviousRestage(parent, request.transactionId, request.packageId, request.descriptorSha256,
                           request.artifactSha256, authority, caller, request.limits);
  });
  // Remains of other transactions are swept only if the request can tell which transactions are
  // open; without that callback a live one could not be told from an abandoned one.
  if (request.transactionOpen) {
    ReportRestageSweep(SweepRestageLeftovers({.parent = parent,
                                              .authority = authority,
                                              .caller = caller,
                                              .limits = request.limits,
                                              .transactionOpen = request.transactionOpen}),
                       request.restageParent.path);
  }
  const std::string nonce = NewRestageNonce();
  // Written before the copy and the payload directory exist. Both names derive from the nonce in
  // it, so an attempt that is cut short leaves a record from which its objects can be found.
  state->controlRecord = Guarded(core::helper_event_row::kTargetMarkerFailure, [&] {
    return WriteRestageControlRecord(
        parent,
        {std::string(request.transactionId), nonce, std::string(request.packageId),
         std::string(request.descriptorSha256), std::string(request.artifactSha256),
         std::string(RestageAuthorityText(authority))},
        authority, caller, creation);
  });

  // Each created object is held by the state before its descriptor is applied, so that a failure
  // there still removes it.
  Guarded(core::helper_event_row::kSecurityDescriptorFailure, [&] {
    state->protectedZipCopy = OpenRelativeNoReparse(parent, RestageArchiveCopyName(nonce), kCreateFile);
    platform::CrashAtTestCheckpoint(platform::TestCrashCheckpoint::restageCopyCreated);
    creation.apply(state->protectedZipCopy, false);
  });
  state->checkpoint(RestageStep::archiveCopyCreated);
  Guarded(core::helper_event_row::kSecurityDescriptorFailure,
          [&] { VerifyRestageSecurityDescriptor(state->protectedZipCopy, authority, caller); });
  CopyArtifact(artifact, artifactIdentity, state->protectedZipCopy, request.artifactSha256,
               request.artifactLength, *state);
  // The verified copy loses its name but stays readable through the held handle, which the
  // extraction uses. Nobody can open it by path any more, and its space is freed once the last
  // descriptor closes.
  DeleteExactHandle(state->protectedZipCopy);
  // Makes the removal of the name durable before the payload directory is begun.
  FlushHandle(parent);
  state->checkpoint(RestageStep::archiveCopyUnnamed);

  state->payloadDirectoryName = RestagePayloadDirectoryName(nonce);
  Guarded(core::helper_event_row::kSecurityDescriptorFailure, [&] {
    state->rootAuthority = OpenRelativeNoReparse(parent, state->payloadDirectoryName, kCreateDirectory);
    // Recorded directly after creation and before the descriptor is applied, so even a failure
    // there leaves the state knowing which directory is its own.
    state->payloadRootIdentity = QueryFileIdentityRejectingLinks(state->rootAuthority);
    platform::CrashAtTestCheckpoint(platform::TestCrashCheckpoint::restagePayloadRootCreated);
    creation.apply(state->rootAuthority, true);
  });
  state->checkpoint(RestageStep::payloadRootCreated);
  Guarded(core::helper_event_row::kSecurityDescriptorFailure,
          [&] { VerifyRestageSecurityDescriptor(state->rootAuthority, authority, caller); });
  state->payloadRootPath = JoinPath(request.restageParent.path, state->payloadDirectoryName);

  std::vector<core::StageProvenanceEntry> expectedEntries;
  {
    // The block ends the reader's life before sealing starts. Its end() is reached only when the
    // extraction succeeded.
    RestageZipReader reader(state->protectedZipCopy, static_cast<std::uint64_t>(request.artifactLength));
    expectedEntries = PayloadExtraction(*state, creation, authority, caller).run(reader, request.limits);
    reader.end();
  }
  // The root's own entries are flushed first and then the parent's entry for the root, so the
  // payload does not become reachable on disk before its top level is.
  FlushHandle(state->rootAuthority);
  FlushHandle(parent);
  state->checkpoint(RestageStep::payloadExtracted);
  platform::CrashAtTestCheckpoint(platform::TestCrashCheckpoint::restagePayloadExtracted);

  // This seal states what the extraction meant to write; it is built from the recorded entries and
  // not from the disk.
  PayloadSeal expected = BuildPayloadSeal(request.packageId, request.descriptorSha256, request.artifactSha256,
                                          std::move(expectedEntries), request.limits.maxSealBytes);
  // Opened again by name to prove that the name still leads to the directory that was filled; the
  // identity check below refuses a replaced one.
  FileHandle reopened = OpenRelativeNoReparse(parent, state->payloadDirectoryName,
                                              {.access = OpenAccess::read, .kind = OpenKind::directory});
  if (!(QueryFileIdentityRejectingLinks(reopened) == state->payloadRootIdentity)) {
    RaiseRestageError(restage_message::kRootIdentityChanged);
  }
  // Measures what is really on disk through the reopened handle, so an added, missing or altered
  // entry gives another digest. The contents measured on the way are kept in the state.
  const PayloadSeal actual = ComputePayloadSeal(reopened, request.packageId, request.descriptorSha256,
                                                request.artifactSha256, request.limits.maxPathStorageBytes,
                                                request.limits.maxSealBytes, &state->measuredContents);
  if (actual.payloadSealSha256 != expected.payloadSealSha256) {
    RaiseRestageError(restage_message::kPayloadDiffers);
  }
  // From here on the state holds the handle through which the payload was measured, in place of
  // the one used for extracting.
  state->rootAuthority = std::move(reopened);
  // The expected seal is moved away here, so this has to follow the comparison. Both seals have
  // the same digest by now.
  state->sealedPayload = {nonce, std::string(request.packageId), std::string(request.descriptorSha256),
                          std::string(request.artifactSha256), std::move(expected)};
  state->checkpoint(RestageStep::payloadSealed);
  // Ownership of the state passes to the result, and with it the duty to release the payload.
  return ArchiveRestageResult(std::move(state));
}

}  // namespace hoistwarden::transactions
