#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_handle.h"
#include "transactions/file_identity.h"
#include "transactions/pinned_directory.h"

namespace hoistwarden::trust {

// The helper's own copy of the staged vendor installer, ".verna-lift-inno-<txid>.exe" beside the install
// directory: root:root 0755 in a parent only root can change, so nobody else can write it. It holds the
// parent and the copy open, the copy read-only: a file with any writer open cannot be executed
// (ETXTBSY), so the verifier and the runner could not run a copy held for writing.
//
// Released by destruction: an armed copy (not preserved) is deleted through its handle and the parent
// flushed; a preserved one stays on disk for the transaction's resolution or for recovery.
class ProtectedInnoRestage {
 public:
  ProtectedInnoRestage() = default;
  ProtectedInnoRestage(const ProtectedInnoRestage&) = delete;
  ProtectedInnoRestage& operator=(const ProtectedInnoRestage&) = delete;
  ~ProtectedInnoRestage();

  // Keeps the copy on disk after release. "protected Inno restage cannot be preserved" once it was
  // cleaned up.
  void preserve();
  // Deletes the copy through its handle after proving it is still the restaged file ("protected Inno
  // restage identity changed before cleanup"); nothing on a second call.
  void cleanup();

  const std::string& installerPath() const noexcept { return installerPath_; }
  const std::string& installerLeaf() const noexcept { return installerLeaf_; }
  const transactions::FileIdentity& identity() const noexcept { return identity_; }

 private:
  friend std::unique_ptr<ProtectedInnoRestage> RestageProtectedInnoInstaller(
      const std::string&, const std::string&, std::string_view, std::string_view, std::int64_t, int);

  std::string installerPath_;
  std::string installerLeaf_;
  transactions::FileIdentity identity_;
  platform::FileHandle parentHandle_;
  platform::FileHandle fileHandle_;
  bool deleteOnRelease_ = true;
  bool owned_ = true;
};

using ProtectedInnoRestageOwner = std::unique_ptr<ProtectedInnoRestage>;

// Copies the staged installer at `sourcePath` into `targetParentPath` under ".verna-lift-inno-<nonce>.exe"
// and proves that the copy has the staged length, digest and signer. `nonce` is the transaction id (a
// lower-case version-4 UUID); `callerProcess` the caller's pidfd. Raises WindowsInnoRestageError; errors
// of the file primitives and of executable trust pass through. A failed restage leaves no copy.
ProtectedInnoRestageOwner RestageProtectedInnoInstaller(const std::string& sourcePath,
                                                        const std::string& targetParentPath,
                                                        std::string_view nonce,
                                                        std::string_view expectedSha256,
                                                        std::int64_t expectedLength, int callerProcess);

// Opens the install target's parent once, for every later step: a directory reached without a symbolic
// link, which root alone can change, as must every directory above it ("protected Inno target parent is
// not authoritative"; a missing or unopenable one "protected Inno target parent is unavailable").
transactions::PinnedDirectory OpenInnoTargetParent(const std::string& path);

// The size of an open installer file; "Inno installer length is unavailable" when unreadable or 0.
std::int64_t InnoInstallerLength(const platform::FileHandle& file);

// Removes the copy a dead helper left at `installerPath`, after proving it is still the restaged
// installer (descriptor, length, digest, signature). Nothing when it is gone already.
void CleanupRecoveredInnoRestage(const std::string& installerPath, std::string_view expectedSha256,
                                 std::int64_t expectedLength);

}  // namespace hoistwarden::trust
