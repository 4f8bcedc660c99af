#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_handle.h"
#include "transactions/file_identity.h"
#include "transactions/payload_seal.h"
#include "transactions/pinned_directory.h"
#include "transactions/restage_leftover_sweep.h"
#include "transactions/restage_security_descriptor.h"
#include "transactions/restage_zip_rules.h"
#include "transactions/windows_transaction_fault_injector.h"

namespace hoistwarden::transactions {

// The seal of a restaged payload together with what it is bound to.
struct RestagedPayloadSeal {
  std::string nonce;
  std::string packageId;
  std::string descriptorSha256;
  std::string artifactSha256;
  PayloadSeal seal;
};

// Everything a restage created and holds; see ArchiveRestageResult. No handle per payload entry is
// kept: on Linux an open descriptor keeps nobody from renaming or deleting an object, the ownership
// of the payload directory does (platform/ownership_audit.h), so the payload is re-proved by identity and
// seal instead; what the sealing walk measured of each file lets that proof skip reading it again.
struct ArchiveRestageState {
  std::string payloadRootPath;
  std::string payloadDirectoryName;
  RestagedPayloadSeal sealedPayload;
  PayloadContentMeasurements measuredContents;
  platform::FileHandle parentAuthority;
  platform::FileHandle rootAuthority;
  platform::FileHandle stageParent;
  std::string stageName;
  FileIdentity stageIdentity;
  // Root and this user alone may control the stage's parent when release() removes the stage.
  std::uint32_t stageOwner = 0;
  std::uint64_t maxStageEntries = 0;
  // The request's, set with the state.
  const platform::Clock* clock = nullptr;
  platform::FileHandle protectedZipCopy;
  platform::FileHandle controlRecord;
  FileIdentity payloadRootIdentity;
  bool armed = true;

  ArchiveRestageState() = default;
  ArchiveRestageState(const ArchiveRestageState&) = delete;
  ArchiveRestageState& operator=(const ArchiveRestageState&) = delete;
  // While armed, removes what the restage created (removeCreated).
  ~ArchiveRestageState();

  // Removes what the restage created, then disarms: the payload directory (only while it is still the
  // one created), the archive copy and the control record last, each step on its own; a step that fails
  // leaves its object to a leftover sweep.
  void removeCreated() noexcept;

  // Runs the fault checkpoint; a failure there disarms the state, so that the disk keeps the state of
  // that moment, as after a crash.
  void checkpoint(RestageCheckpoint point);
};

// The owner of a restaged payload. Its payload directory stays under its hidden name until the
// directory-replacement transaction moves it, which runs release() just before. An empty owner
// (default or moved from) fails every accessor.
class ArchiveRestageResult {
 public:
  ArchiveRestageResult() = default;
  explicit ArchiveRestageResult(std::unique_ptr<ArchiveRestageState> state) noexcept
      : state_(std::move(state)) {}

  const std::string& payloadRootPath() const;
  const std::string& payloadSealSha256() const;
  const RestagedPayloadSeal& payloadSeal() const;
  const platform::FileHandle& parentAuthority() const;
  const platform::FileHandle& rootAuthority() const;
  // What the walk that sealed the payload measured of its files.
  const PayloadContentMeasurements& measuredContents() const;

  // The payload directory's name in the restage parent.
  const std::string& payloadDirectoryName() const;

  // Disarms the result, deletes the control record and removes the application's stage when it is
  // still the directory that was opened and its parent is controlled by root and the stage's user
  // alone. That removal runs as a trusted principal over what a user wrote, while the target lock is
  // held: it stops after the limits' entry count or 10 seconds, and a failure is reported as event
  // 1045 and left for a later call. A second call only repeats the checkpoint.
  void release();
  // Disarms the result and removes nothing: payload, control record and archive copy stay for the
  // recovery of a transaction that has not ended, and its leftover sweep once it has.
  void preserve() noexcept;
  // While armed, removes payload, archive copy and control record at once (a transaction that ended
  // without them), as the result would when it goes; then disarms. Never throws.
  void discard() noexcept;

 private:
  ArchiveRestageState& state() const;

  std::unique_ptr<ArchiveRestageState> state_;
};

// What a restage reads, where it writes and for whom. The two directories come open from the caller,
// who resolved their paths once (PinDirectoryPath); nothing here resolves a path.
struct ArchiveRestageRequest {
  // The application's stage directory, with its parent and name: its archive is read, and release()
  // removes it.
  const platform::FileHandle& stage;
  // The directory that receives the payload: the install target's parent.
  const PinnedDirectory& restageParent;
  std::string_view transactionId = {};
  std::string_view packageId = {};
  std::string_view descriptorSha256 = {};
  std::string_view artifactSha256 = {};
  std::int64_t artifactLength = 0;
  std::string_view releaseManifestText = {};
  RestageAuthority authority = RestageAuthority::installerProtected;
  RestageCaller caller = nullptr;
  const ArchiveRestageLimits& limits;
  // Times the bounded removal of the stage in release().
  const platform::Clock& clock;
  // Whether another transaction is still open. When given, the restage first removes what earlier
  // restages left in the parent that no open transaction owns (SweepRestageLeftovers), and reports it.
  RestageTransactionOpen transactionOpen = {};
};

// Makes a protected copy of the signed archive in the stage, checks it against the signed digest and
// length, and extracts it into a new hidden payload directory in the restage parent, every object with
// the restage descriptor of the authority; ends with the payload's seal. Before it creates anything,
// the restage parent and every directory above it must be controlled by root alone (installer-protected)
// or by root and the caller (portable), else "restage parent is not owner-controlled". On failure
// everything it created is removed again (unless a checkpoint stopped it), and the stage is never
// changed. It holds a bounded number of descriptors whatever the number of entries.
ArchiveRestageResult RestageSignedArchive(const ArchiveRestageRequest& request);

// A fresh lower-case version 4 UUID.
std::string NewRestageNonce();

}  // namespace hoistwarden::transactions
