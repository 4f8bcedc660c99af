/*
 * Copies a signed installer into an owner-controlled directory under a name of its own, and
 * removes that copy again. The restage checks the source through one open descriptor, copies from
 * that same descriptor, checks the copy as strictly as the source and then keeps it open
 * read-only. The returned object carries the pinned parent, the open copy and the identity
 * recorded for it; cleanup() and the destructor delete through those handles, unless preserve()
 * has switched the destructor's deletion off. When no such object exists any more,
 * CleanupRecoveredInnoRestage works from the path, digest and length alone and repeats the checks
 * before it deletes.
 */
#include "trust/protected_inno_restage.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "core/text_validators.h"
#include "platform/executable_file_calls.h"
#include "platform/file_content_calls.h"
#include "platform/file_security.h"
#include "platform/ownership_audit.h"
#include "platform/sddl.h"
#include "transactions/restage_security_descriptor.h"
#include "transactions/secure_file_mutations.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/windows_transaction_journal_error.h"
#include "transactions/write_behind.h"
#include "trust/retained_executable_identity.h"
#include "trust/windows_inno_restage_error.h"

namespace hoistwarden::trust {
namespace {

using platform::FileHandle;
using transactions::RelativeOpenRequest;

// Placed around the nonce, these give the copy's file name: ".verna-lift-inno-", the UUID, ".exe".
constexpr std::string_view kRestagedInstallerPrefix = ".verna-lift-inno-";
constexpr std::string_view kRestagedInstallerSuffix = ".exe";
// Owner and group Administrators, full access for SYSTEM and Administrators, read and execute for Users:
// root:root 0755 on a file.
constexpr std::string_view kCopySddl = "O:BAG:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;GRGX;;;BU)";
constexpr std::size_t kCopyChunkBytes = 65536;

// Raises the same error whether the text does not parse or its descriptor has no owner, group and
// mode equivalent.
platform::PosixSecurity CopySecurity() {
  const std::optional<platform::SecurityDescriptor> descriptor = platform::ParseSddl(kCopySddl);
  std::optional<platform::PosixSecurity> security;
  if (descriptor) {
    security =
        platform::PosixSecurityFromDescriptor(*descriptor, false, true, platform::SystemUserAccounts());
  }
  if (!security) {
    ThrowWindowsInnoRestageError(inno_restage_message::kDescriptorCreationFailed);
  }
  return *security;
}

// The copy must carry exactly the restage descriptor, compared entry by entry as the archive restage
// compares its own (the Windows entry flags mean nothing on a file here, so both descriptors give root:root
// 0755).
void VerifyCopySecurity(const FileHandle& copy) {
  transactions::VerifyRestageSecurityDescriptor(copy, transactions::RestageAuthority::installerProtected,
                                                nullptr);
}

// CaptureExecutableIdentity ends with the match of the handle against what it captured, so the identity
// is the open file's.
bool IsSignedInstaller(const RetainedExecutableIdentity& identity, std::string_view expectedSha256) {
  return identity.authenticodeTrusted && identity.sha256 == expectedSha256;
}

// Copies the declared length of the source into the new file in 64 KiB chunks and makes it durable.
// The copy stops at the declared length: a source grown meanwhile costs one byte of reading, not the
// whole tail, and a shorter or longer source is refused.
void CopyInstaller(int source, const FileHandle& copy, std::int64_t expectedLength) {
  if (expectedLength < 0) {
    ThrowWindowsInnoRestageError(inno_restage_message::kCopyNotDurable);
  }
  const auto length = static_cast<std::uint64_t>(expectedLength);
  std::vector<char> chunk(kCopyChunkBytes);
  transactions::WriteBehind writeBehind(copy.descriptor());
  std::uint64_t copied = 0;
  while (copied < length) {
    std::size_t count = 0;
    // The last chunk is cut to what remains: for 150000 bytes the requests are 65536, 65536 and
    // 18928, if each read is filled. A short read is fine, because the offset advances by the
    // bytes actually read.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), length - copied));
    if (platform::ReadAt(source, copied, chunk.data(), wanted, count) != 0) {
      ThrowWindowsInnoRestageError(inno_restage_message::kSourceReadFailed);
    }
    // End of file before the declared length: the source has shrunk, and without this test the
    // loop would never end.
    if (count == 0) {
      ThrowWindowsInnoRestageError(inno_restage_message::kCopyNotDurable);
    }
    if (platform::WriteAllAt(copy.descriptor(), copied, {chunk.data(), count}) != 0 ||
        !writeBehind.advance(copied + count)) {
      ThrowWindowsInnoRestageError(inno_restage_message::kCopyFailed);
    }
    copied += count;
  }
  std::size_t beyond = 0;
  // One byte is asked for just past the declared end; getting it means the source is longer than
  // declared.
  if (platform::ReadAt(source, copied, chunk.data(), 1, beyond) != 0) {
    ThrowWindowsInnoRestageError(inno_restage_message::kSourceReadFailed);
  }
  // Only a copy that has been synced and whose own size equals the declared length counts as
  // complete.
  if (beyond != 0 || !writeBehind.finish(copied) || platform::SyncDescriptor(copy.descriptor()) != 0 ||
      InnoInstallerLength(copy) != expectedLength) {
    ThrowWindowsInnoRestageError(inno_restage_message::kCopyNotDurable);
  }
}

}  // namespace

ProtectedInnoRestage::~ProtectedInnoRestage() {
  // Both handles are needed, the file's to delete and the parent's to flush the removal. If
  // restaging fails before the copy is opened, the file handle is not valid and nothing is
  // deleted.
  if (deleteOnRelease_ && owned_ && parentHandle_.valid() && fileHandle_.valid()) {
    // A destructor cannot report: a copy that stays behind is found again by recovery, which removes it
    // after the same identity checks (CleanupRecoveredInnoRestage).
    try {
      transactions::DeleteExactHandle(fileHandle_);
      fileHandle_.reset();
      transactions::FlushHandle(parentHandle_);
    } catch (const std::exception&) {
      fileHandle_.reset();
    }
  }
}

// Leaves the copy on disk when the object goes away. It raises if no copy is held, so a caller
// cannot believe that something was kept; an explicit cleanup() still deletes afterwards.
void ProtectedInnoRestage::preserve() {
  if (!owned_ || !parentHandle_.valid() || !fileHandle_.valid()) {
    ThrowWindowsInnoRestageError(inno_restage_message::kCannotPreserve);
  }
  deleteOnRelease_ = false;
}

// The reporting counterpart of the destructor: failures raise here. After a successful call the
// object owns nothing, so a second call returns at once.
void ProtectedInnoRestage::cleanup() {
  if (!owned_) {
    return;
  }
  // The open file must still have the identity recorded during restaging, otherwise nothing is
  // deleted.
  if (!parentHandle_.valid() || !fileHandle_.valid() ||
      transactions::QueryFileIdentityRejectingLinks(fileHandle_) != identity_) {
    ThrowWindowsInnoRestageError(inno_restage_message::kChangedBeforeCleanup);
  }
  transactions::DeleteExactHandle(fileHandle_);
  fileHandle_.reset();
  // Flushing the directory makes the removal of the entry durable. Ownership is given up only
  // after that has succeeded.
  transactions::FlushHandle(parentHandle_);
  owned_ = false;
  deleteOnRelease_ = false;
}

// Pins the directory first and audits the pinned handle, so the audit and all later work concern
// the same directory even if the path is changed meanwhile.
transactions::PinnedDirectory OpenInnoTargetParent(const std::string& path) {
  transactions::PinnedDirectory parent;
  try {
    parent = transactions::PinDirectoryPath(path);
  } catch (const transactions::WindowsTransactionJournalError& error) {
    // A link on the way, a file or a special object in the parent's place: not the folder named.
    if (error.kind() == platform::SystemErrorKind::unsafeObject || error.code() == ENOTDIR) {
      ThrowWindowsInnoRestageError(inno_restage_message::kParentNotAuthoritative);
    }
    ThrowWindowsInnoRestageError(inno_restage_message::kParentUnavailable);
  }
  // The audit takes uid 0 as the owner and covers the chain of directories, not just the last one.
  const platform::OwnershipAudit audit = platform::AuditOwnerControlledChain(parent.handle.descriptor(), 0);
  if (audit.error != 0) {
    ThrowWindowsInnoRestageError(inno_restage_message::kParentUnavailable);
  }
  // Anyone else who could rename entries here could swap the copy under its name.
  if (!audit.ownerControlled) {
    ThrowWindowsInnoRestageError(inno_restage_message::kParentNotAuthoritative);
  }
  return parent;
}

// Refuses an empty file, and a size above the largest signed 64-bit value, which the cast below
// could not represent.
std::int64_t InnoInstallerLength(const FileHandle& file) {
  platform::FileStatus status;
  if (platform::StatDescriptor(file.descriptor(), status) != 0 || status.size == 0 ||
      status.size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    ThrowWindowsInnoRestageError(inno_restage_message::kLengthUnavailable);
  }
  return static_cast<std::int64_t>(status.size);
}

ProtectedInnoRestageOwner RestageProtectedInnoInstaller(const std::string& sourcePath,
                                                        const std::string& targetParentPath,
                                                        std::string_view nonce,
                                                        std::string_view expectedSha256,
                                                        std::int64_t expectedLength, int callerProcess) {
  // The nonce becomes part of a file name, and the strict UUID form keeps slashes and dots out of
  // it.
  if (!core::IsLowercaseUuid4(nonce) || expectedSha256.size() != 64 || expectedLength <= 0 ||
      callerProcess < 0) {
    ThrowWindowsInnoRestageError(inno_restage_message::kInvalidRequest);
  }
  platform::OwnedHandle sourceDescriptor;
  if (platform::OpenRegularFileNoFollow(sourcePath, sourceDescriptor) != 0) {
    ThrowWindowsInnoRestageError(inno_restage_message::kSourceUnavailable);
  }
  const FileHandle source(std::move(sourceDescriptor));
  // Identity, length and the later copy all use this one descriptor, so replacing the file under
  // sourcePath afterwards does not change what is copied.
  const RetainedExecutableIdentity sourceIdentity =
      CaptureExecutableIdentity(source.descriptor(), sourcePath);
  if (!IsSignedInstaller(sourceIdentity, expectedSha256) || InnoInstallerLength(source) != expectedLength) {
    ThrowWindowsInnoRestageError(inno_restage_message::kSourceChanged);
  }

  auto restage = std::make_unique<ProtectedInnoRestage>();
  // Stored in the object before the copy exists, so if a later step raises, the destructor has the
  // parent handle it needs for removal.
  transactions::PinnedDirectory parent = OpenInnoTargetParent(targetParentPath);
  restage->parentHandle_ = std::move(parent.handle);
  restage->installerLeaf_ =
      std::string(kRestagedInstallerPrefix) + std::string(nonce) + std::string(kRestagedInstallerSuffix);
  restage->installerPath_ = (std::filesystem::path(parent.path) / restage->installerLeaf_).native();
  // Worked out before the file is created, so a failure here leaves nothing on disk.
  const platform::PosixSecurity security = CopySecurity();

  // createNew asks for a fresh file, so the copy is not written into one that already exists under
  // this name.
  restage->fileHandle_ = transactions::OpenRelativeNoReparse(
      restage->parentHandle_, restage->installerLeaf_,
      RelativeOpenRequest{.access = platform::OpenAccess::readWrite,
                          .kind = platform::OpenKind::nonDirectory,
                          .disposition = platform::OpenDisposition::createNew});
  if (platform::ClearNonBlocking(restage->fileHandle_.descriptor()) != 0 ||
      platform::ApplyPosixSecurity(restage->fileHandle_.descriptor(), security) != 0) {
    ThrowWindowsInnoRestageError(inno_restage_message::kDescriptorCreationFailed);
  }
  // The permissions are set and verified while the file is still empty; no installer bytes are
  // written before that.
  VerifyCopySecurity(restage->fileHandle_);
  CopyInstaller(source.descriptor(), restage->fileHandle_, expectedLength);
  restage->identity_ = transactions::QueryFileIdentityRejectingLinks(restage->fileHandle_);

  const RetainedExecutableIdentity copyIdentity =
      CaptureExecutableIdentity(restage->fileHandle_.descriptor(), restage->installerPath_);
  // The copy is hashed and its signature checked on its own, and it must have the same signer
  // certificate as the source. The second identity query shows that the file did not change while
  // it was being captured.
  if (!IsSignedInstaller(copyIdentity, expectedSha256) ||
      copyIdentity.signerCertificateSha256 != sourceIdentity.signerCertificateSha256 ||
      transactions::QueryFileIdentityRejectingLinks(restage->fileHandle_) != restage->identity_) {
    ThrowWindowsInnoRestageError(inno_restage_message::kRestageIdentityMismatch);
  }
  // The writable descriptor goes: the copy is held from here on by a read-only one of the same file, so
  // it can be executed.
  FileHandle readOnly = transactions::OpenRelativeNoReparse(
      restage->parentHandle_, restage->installerLeaf_,
      RelativeOpenRequest{.access = platform::OpenAccess::read, .kind = platform::OpenKind::nonDirectory});
  // The read-only open went by name, so the identity shows whether that name still leads to the
  // verified file. Only then does it replace the writable handle.
  if (transactions::QueryFileIdentityRejectingLinks(readOnly) != restage->identity_) {
    ThrowWindowsInnoRestageError(inno_restage_message::kRestageIdentityMismatch);
  }
  restage->fileHandle_ = std::move(readOnly);
  // Makes the new directory entry durable before the caller learns of the copy.
  transactions::FlushHandle(restage->parentHandle_);
  return restage;
}

void CleanupRecoveredInnoRestage(const std::string& installerPath, std::string_view expectedSha256,
                                 std::int64_t expectedLength) {
  const std::filesystem::path path(installerPath);
  // The path must name a file directly: "/srv/app/" has an empty file name and
  // "/srv/x/../app/a.exe" is not normal, so both are refused.
  if (!path.is_absolute() || path != path.lexically_normal() || path.filename().empty() ||
      expectedSha256.size() != 64 || expectedLength < 1) {
    ThrowWindowsInnoRestageError(inno_restage_message::kInvalidRecoveredCleanup);
  }
  const transactions::PinnedDirectory parent = OpenInnoTargetParent(path.parent_path().native());
  const std::string leaf = path.filename().native();
  // If the checked open yields nothing, there is nothing to remove and that is no error, so
  // recovery can be run again.
  if (!transactions::OpenRelativeChecked(parent.handle, leaf)) {
    return;
  }
  const FileHandle copy = transactions::OpenRelativeNoReparse(
      parent.handle, leaf,
      RelativeOpenRequest{.access = platform::OpenAccess::read, .kind = platform::OpenKind::nonDirectory});
  // Permissions, signature, digest, length and an unchanged identity must all hold before the
  // deletion. A file that merely has the right name raises and stays in place.
  VerifyCopySecurity(copy);
  const transactions::FileIdentity identity = transactions::QueryFileIdentityRejectingLinks(copy);
  const RetainedExecutableIdentity captured = CaptureExecutableIdentity(copy.descriptor(), installerPath);
  if (!IsSignedInstaller(captured, expectedSha256) || InnoInstallerLength(copy) != expectedLength ||
      transactions::QueryFileIdentityRejectingLinks(copy) != identity) {
    ThrowWindowsInnoRestageError(inno_restage_message::kRecoveredIdentityChanged);
  }
  // Deletes by the handle that was just checked, not by the path, and then flushes the parent so
  // that the removal lasts.
  transactions::DeleteExactHandle(copy);
  transactions::FlushHandle(parent.handle);
}

}  // namespace hoistwarden::trust
