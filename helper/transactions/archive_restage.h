#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_handle.h"
#include "transactions/file_identity.h"
#include "transactions/payload_seal.h"
#include "transactions/restage_security_descriptor.h"
#include "transactions/restage_zip_rules.h"
#include "transactions/windows_transaction_fault_injector.h"

namespace hoistwarden::transactions {

// Checkpoints of the restage after those of its control-record write (0 to 2).
namespace restage_checkpoint {
inline constexpr std::uint32_t kArchiveCopyCreated = 3;
inline constexpr std::uint32_t kArchiveChunkCopied = 4;
inline constexpr std::uint32_t kArchiveCopyUnnamed = 5;
inline constexpr std::uint32_t kPayloadRootCreated = 6;
inline constexpr std::uint32_t kPayloadDirectoryCreated = 7;
inline constexpr std::uint32_t kPayloadFileCreated = 8;
inline constexpr std::uint32_t kPayloadFileExtracted = 9;
inline constexpr std::uint32_t kPayloadExtracted = 10;
inline constexpr std::uint32_t kPayloadSealed = 11;
inline constexpr std::uint32_t kRestageReleased = 12;
}  // namespace restage_checkpoint

// The seal of a restaged payload together with what it is bound to.
struct RestagedPayloadSeal {
  std::string nonce;
  std::string packageId;
  std::string descriptorSha256;
  std::string artifactSha256;
  PayloadSeal seal;
};

// Everything a restage created and holds; see ArchiveRestageResult.
struct ArchiveRestageState {
  std::string payloadRootPath;
  std::string payloadDirectoryName;
  RestagedPayloadSeal sealedPayload;
  platform::FileHandle parentAuthority;
  platform::FileHandle rootAuthority;
  platform::FileHandle stageParent;
  std::string stageName;
  FileIdentity stageIdentity;
  platform::FileHandle protectedZipCopy;
  platform::FileHandle controlRecord;
  FileIdentity payloadRootIdentity;
  std::vector<platform::FileHandle> retainedHandles;
  WindowsTransactionFaultInjector* faultInjector = nullptr;
  bool armed = true;

  ArchiveRestageState() = default;
  ArchiveRestageState(const ArchiveRestageState&) = delete;
  ArchiveRestageState& operator=(const ArchiveRestageState&) = delete;
  // While armed, removes what the restage created: the payload directory (only while it is still
  // the one created), the archive copy and the control record, each step on its own.
  ~ArchiveRestageState();

  // Calls the injector's checkpoint; a failure there disarms the state, so that the disk keeps the
  // state of that moment, as after a crash.
  void checkpoint(std::uint32_t number);
};

// The owner of a restaged payload. Its payload directory stays under its hidden name, pinned by the
// retained handles, until the directory-replacement transaction moves it, which runs release()
// just before. An empty owner (default or moved from) fails every accessor.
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

  // Disarms the result, closes the retained handles, deletes the control record and removes the
  // application's stage when it is still the directory that was opened (a failure there is left
  // for a later call). A second call only repeats the checkpoint.
  void release();

 private:
  ArchiveRestageState& state() const;

  std::unique_ptr<ArchiveRestageState> state_;
};

// Makes a protected copy of the signed archive in the stage, checks it against the signed digest
// and length, and extracts it into a new hidden payload directory in `restageParentPath`, every
// object with the restage descriptor of `authority`; ends with the payload's seal. On failure
// everything it created is removed again (unless a checkpoint stopped it), and the stage is never
// changed.
ArchiveRestageResult RestageSignedArchive(std::string_view stagePath, std::string_view restageParentPath,
                                          std::string_view transactionId, std::string_view packageId,
                                          std::string_view descriptorSha256, std::string_view artifactSha256,
                                          std::int64_t artifactLength, std::string_view releaseManifestText,
                                          RestageAuthority authority, RestageCaller caller,
                                          const ArchiveRestageLimits& limits,
                                          WindowsTransactionFaultInjector* faultInjector);

// A fresh lower-case version 4 UUID.
std::string NewRestageNonce();

}  // namespace hoistwarden::transactions
