#pragma once

#include <sys/xattr.h>

#include <cstdint>
#include <vector>

namespace hoistwarden::testing {

// Gives the open object an access ACL that grants uid 1234 read access besides the owner, group, mask
// and other entries, in the kernel's attribute form (version 2, then tag, permissions and id per
// entry, little-endian). False when the file system keeps no ACLs.
inline bool AddAccessAclForAnotherUser(int descriptor) {
  struct Entry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
  };
  constexpr std::uint32_t kNoId = 0xFFFFFFFF;
  const Entry entries[] = {
      {0x01, 6, kNoId}, {0x02, 4, 1234}, {0x04, 0, kNoId}, {0x10, 4, kNoId}, {0x20, 0, kNoId}};
  std::vector<std::uint8_t> bytes{2, 0, 0, 0};
  for (const Entry& entry : entries) {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&entry);
    bytes.insert(bytes.end(), raw, raw + sizeof entry);
  }
  return ::fsetxattr(descriptor, "system.posix_acl_access", bytes.data(), bytes.size(), 0) == 0;
}

}  // namespace hoistwarden::testing
