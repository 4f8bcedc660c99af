#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace hoistwarden::platform {

// The kinds of POSIX ACL entries, as the kernel tags them.
enum class AclTag : std::uint16_t {
  owningUser = 0x01,
  namedUser = 0x02,
  owningGroup = 0x04,
  namedGroup = 0x08,
  mask = 0x10,
  other = 0x20,
};

// One entry of an access ACL: its tag, its rwx bits (4 read, 2 write, 1 execute) and, for a named
// user or group, the uid or gid it names.
struct AccessAclEntry {
  std::uint16_t tag = 0;
  std::uint16_t permissions = 0;
  std::uint32_t id = 0;

  friend bool operator==(const AccessAclEntry&, const AccessAclEntry&) = default;
};

// The entries of an access ACL in the kernel's attribute form: version 2 in 4 bytes, then 8 bytes per
// entry (tag, permissions, id; little-endian). EINVAL for another version or a length that is no whole
// number of entries; 0 otherwise.
[[nodiscard]] int ParseAccessAclEntries(std::string_view attribute, std::vector<AccessAclEntry>& entries);

// The access ACL ("system.posix_acl_access") of an object open for data: no entries when it has none or
// its file system keeps no ACLs. 0 or the errno of the failed call (EINVAL for an attribute in no known
// form).
[[nodiscard]] int ReadAccessAclEntries(int descriptor, std::vector<AccessAclEntry>& entries);

}  // namespace hoistwarden::platform
