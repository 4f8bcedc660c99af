/*
 * Reads the access ACL of an open object and decodes it into entries. ReadAccessAclEntries fetches
 * the raw attribute and passes it to ParseAccessAclEntries, which checks its form before decoding.
 * The caller's vector changes only when 0 is returned.
 */
#include "platform/access_acl_entries.h"

#include <sys/xattr.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/system_error_kind.h"

namespace hoistwarden::platform {
namespace {

constexpr char kAccessAclEntriesName[] = "system.posix_acl_access";
constexpr std::uint32_t kAccessAclEntriesVersion = 2;
constexpr std::size_t kAclHeaderBytes = 4;
constexpr std::size_t kAclEntryBytes = 8;

// Works from the highest byte down, so the bytes 02 00 00 00 give 2. The range from offset to
// offset + width must lie within the bytes.
std::uint32_t AclLittleEndianAt(std::string_view bytes, std::size_t offset, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t index = width; index > 0; --index) {
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + index - 1]);
  }
  return value;
}

}  // namespace

int ParseAccessAclEntries(std::string_view attribute, std::vector<AccessAclEntry>& entries) {
  // The size is tested first, so the subtraction cannot wrap and the version bytes exist. 20 bytes
  // hold (20 - 4) / 8 = 2 entries; a bare header is a valid empty list.
  if (attribute.size() < kAclHeaderBytes || (attribute.size() - kAclHeaderBytes) % kAclEntryBytes != 0 ||
      AclLittleEndianAt(attribute, 0, 4) != kAccessAclEntriesVersion) {
    return EINVAL;
  }
  std::vector<AccessAclEntry> parsed;
  for (std::size_t offset = kAclHeaderBytes; offset < attribute.size(); offset += kAclEntryBytes) {
    parsed.push_back({.tag = static_cast<std::uint16_t>(AclLittleEndianAt(attribute, offset, 2)),
                      .permissions = static_cast<std::uint16_t>(AclLittleEndianAt(attribute, offset + 2, 2)),
                      .id = AclLittleEndianAt(attribute, offset + 4, 4)});
  }
  entries = std::move(parsed);
  return 0;
}

int ReadAccessAclEntries(int descriptor, std::vector<AccessAclEntry>& entries) {
  for (;;) {
    std::string attribute;
    ssize_t size = ::fgetxattr(descriptor, kAccessAclEntriesName, nullptr, 0);
    if (size > 0) {
      attribute.resize(static_cast<std::size_t>(size));
      size = ::fgetxattr(descriptor, kAccessAclEntriesName, attribute.data(), attribute.size());
    }
    if (size >= 0) {
      // The attribute may have shrunk since its size was asked; only the bytes really read are
      // parsed.
      attribute.resize(static_cast<std::size_t>(size));
      return ParseAccessAclEntries(attribute, entries);
    }
    const int error = LastError();
    if (error == ENODATA || error == ENOTSUP) {
      entries.clear();
      return 0;
    }
    // ERANGE: the attribute grew between asking its size and reading it; ask again.
    if (error != ERANGE) {
      return error;
    }
  }
}

}  // namespace hoistwarden::platform
