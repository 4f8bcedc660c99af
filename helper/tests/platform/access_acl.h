#pragma once

#include <sys/xattr.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace hoistwarden::testing {

// One entry of an access ACL: tag (0x01 owning user, 0x02 named user, 0x04 owning group, 0x08 named
// group, 0x10 mask, 0x20 other), rwx bits and the id a named entry names.
struct TestAclEntry {
  std::uint16_t tag;
  std::uint16_t permissions;
  std::uint32_t id;
};

inline constexpr std::uint32_t kNoAclId = 0xFFFFFFFF;

// Gives the open object the access ACL of `entries` in the kernel's attribute form (version 2, then
// tag, permissions and id per entry, little-endian, in the order of tag and id the kernel requires); the
// kernel sets the mode's group bits to the mask. False (errno set) when the file system keeps no ACLs
// or refuses these entries.
inline bool SetAccessAcl(int descriptor, std::vector<TestAclEntry> entries) {
  std::sort(entries.begin(), entries.end(), [](const TestAclEntry& left, const TestAclEntry& right) {
    return left.tag != right.tag ? left.tag < right.tag : left.id < right.id;
  });
  std::vector<std::uint8_t> bytes{2, 0, 0, 0};
  const auto append = [&bytes](std::uint32_t value, int width) {
    for (int index = 0; index < width; ++index) {
      bytes.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
    }
  };
  for (const TestAclEntry& entry : entries) {
    append(entry.tag, 2);
    append(entry.permissions, 2);
    append(entry.id, 4);
  }
  return ::fsetxattr(descriptor, "system.posix_acl_access", bytes.data(), bytes.size(), 0) == 0;
}

// Gives the open object an access ACL that grants uid 1234 read access besides the owner, group, mask
// and other entries.
inline bool AddAccessAclForAnotherUser(int descriptor) {
  return SetAccessAcl(
      descriptor,
      {{0x01, 6, kNoAclId}, {0x02, 4, 1234}, {0x04, 0, kNoAclId}, {0x10, 4, kNoAclId}, {0x20, 0, kNoAclId}});
}

}  // namespace hoistwarden::testing
