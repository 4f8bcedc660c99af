/*
 * Builds a FileIdentity from an open descriptor, compares two status results, and carries an
 * identity to and from its journal JSON. QueryFileIdentityRejectingLinks gathers the status and
 * the file system id, refuses unsuitable objects, and only then lets FileIdentityFromStatus pack
 * the fields. SerializeFileIdentity and ParseFileIdentity share the key constants below, so what
 * one writes passes the exact key check of the other.
 */
#include "transactions/file_identity.h"

#include <sys/stat.h>

#include "core/text_validators.h"
#include "transactions/journal_keys.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

constexpr std::string_view kAttributesKey = "attributes";
constexpr std::string_view kDirectoryKey = "directory";
constexpr std::string_view kFileIdKey = "fileId";
constexpr std::string_view kNumberOfLinksKey = "numberOfLinks";
constexpr std::string_view kVolumeSerialKey = "volumeSerial";

// Writes exactly eight bytes, lowest byte last, whatever the host byte order: 0x0102 gives six
// zero bytes, then 01 02. The caller must provide room for all eight.
void StoreBigEndian(std::uint64_t value, std::uint8_t* bytes) noexcept {
  for (int index = 7; index >= 0; --index) {
    bytes[index] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

}  // namespace

FileIdentity FileIdentityFromStatus(const platform::FileStatus& status, std::uint64_t volumeSerial) noexcept {
  FileIdentity identity;
  identity.volumeSerial = volumeSerial;
  // The inode fills bytes 0 to 7 and the birth time bytes 8 to 15. Journals hold this layout, so
  // another order would stop recorded ids from matching.
  StoreBigEndian(status.inode, identity.fileId.data());
  StoreBigEndian(static_cast<std::uint64_t>(status.birthNanoseconds), identity.fileId.data() + 8);
  identity.directory = S_ISDIR(status.mode);
  identity.attributes = identity.directory ? kFileAttributeDirectory : kFileAttributeNormal;
  identity.numberOfLinks = status.linkCount;
  return identity;
}

bool IsSameObject(const platform::FileStatus& left, const platform::FileStatus& right) noexcept {
  // Only the type bits of the mode count, so a chmod between the two results does not matter:
  // 0100644 and 0100600 both mask to 0100000.
  return left.device == right.device && left.inode == right.inode &&
         left.birthNanoseconds == right.birthNanoseconds && (left.mode & S_IFMT) == (right.mode & S_IFMT);
}

FileIdentity QueryFileIdentityRejectingLinks(const platform::FileHandle& handle) {
  platform::FileStatus status;
  platform::FileSystemInfo fileSystem;
  int error = platform::StatDescriptor(handle.descriptor(), status);
  // The second query runs only if the first succeeded, so `error` holds the first failure.
  if (error == 0) {
    error = platform::QueryFileSystem(handle.descriptor(), fileSystem);
  }
  if (error != 0) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::ioFailure, journal_message::kIdentityQueryFailed,
                      error);
  }
  // Tested before the type check below, which would also refuse a link but with the special-file
  // message.
  if (S_ISLNK(status.mode)) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::unsafeObject,
                      journal_message::kReparsePointRejected);
  }
  // FIFOs, sockets and devices: opening or reading one can block or act on hardware.
  if (!S_ISREG(status.mode) && !S_ISDIR(status.mode)) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::unsafeObject,
                      journal_message::kSpecialFileRejected);
  }
  const FileIdentity identity = FileIdentityFromStatus(status, fileSystem.id);
  // Directories are exempt because their link count is commonly above 1 through "." and the ".."
  // of subdirectories. A file already unlinked while open has count 0 and is refused too.
  if (!identity.directory && identity.numberOfLinks != 1) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::unsafeObject, journal_message::kHardLinkRejected);
  }
  return identity;
}

std::string FormatFileIdHex(const FileId& id) {
  return core::EncodeHexLower(std::string_view(reinterpret_cast<const char*>(id.data()), id.size()));
}

FileId ParseFileIdHex(std::string_view text) {
  FileId id{};
  if (!core::DecodeHex(text, id, core::HexLetters::eitherCase)) {
    RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, journal_message::kInvalidFileId);
  }
  return id;
}

JsonValue SerializeFileIdentity(const FileIdentity& identity) {
  JsonObject members;
  members.emplace(kAttributesKey, MakeJsonInteger(identity.attributes));
  members.emplace(kDirectoryKey, MakeJsonBool(identity.directory));
  members.emplace(kFileIdKey, MakeJsonString(FormatFileIdHex(identity.fileId)));
  members.emplace(kNumberOfLinksKey, MakeJsonInteger(identity.numberOfLinks));
  // A serial with its top bit set is written as a negative number: all 64 bits set gives -1, which
  // the cast in ParseFileIdentity turns back into the same bits.
  members.emplace(kVolumeSerialKey, MakeJsonInteger(static_cast<std::int64_t>(identity.volumeSerial)));
  return MakeJsonObject(std::move(members));
}

FileIdentity ParseFileIdentity(const JsonValue& value) {
  RequireExactJournalKeys(value,
                          {kAttributesKey, kDirectoryKey, kFileIdKey, kNumberOfLinksKey, kVolumeSerialKey});
  FileIdentity identity;
  identity.attributes = static_cast<std::uint32_t>(AsJsonInteger(RequireJsonMember(value, kAttributesKey)));
  identity.directory = AsJsonBool(RequireJsonMember(value, kDirectoryKey));
  identity.fileId = ParseFileIdHex(AsJsonString(RequireJsonMember(value, kFileIdKey)));
  // The cast drops the high bits instead of raising, so 4294967297 is read as 1.
  identity.numberOfLinks =
      static_cast<std::uint32_t>(AsJsonInteger(RequireJsonMember(value, kNumberOfLinksKey)));
  identity.volumeSerial =
      static_cast<std::uint64_t>(AsJsonInteger(RequireJsonMember(value, kVolumeSerialKey)));
  return identity;
}

}  // namespace hoistwarden::transactions
