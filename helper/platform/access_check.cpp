/*
 * Takes a snapshot of the process's credentials and decides from an object's mode bits what such a
 * snapshot may do with it.
 */
#include "platform/access_check.h"

#include <unistd.h>

#include <algorithm>

namespace hoistwarden::platform {
namespace {

constexpr std::uint32_t kAnyExecuteBit = 0111;

}  // namespace

CredentialSnapshot CurrentCredentials() {
  CredentialSnapshot token{.uid = ::geteuid(), .gid = ::getegid(), .groups = {}};
  // The first call only asks for the count. If either call fails, the snapshot has no
  // supplementary groups.
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
  const int filled = groups.empty() ? 0 : ::getgroups(count, groups.data());
  token.groups.assign(groups.begin(), groups.begin() + std::max(filled, 0));
  return token;
}

std::uint32_t GrantedAccess(const PosixSecurity& object, const CredentialSnapshot& token) noexcept {
  if (token.uid == 0) {
    const bool executable = object.directory || (object.mode & kAnyExecuteBit) != 0;
    return kReadAccess | kWriteAccess | (executable ? kExecuteAccess : 0);
  }
  // The first class that matches decides alone: with mode 0077 the owner gets 0 here, although the
  // group and everyone else get 7.
  if (token.uid == object.uid) {
    return (object.mode >> 6) & 7;
  }
  if (token.gid == object.gid ||
      std::find(token.groups.begin(), token.groups.end(), object.gid) != token.groups.end()) {
    return (object.mode >> 3) & 7;
  }
  return object.mode & 7;
}

bool AccessCheck(const PosixSecurity& object, const CredentialSnapshot& token,
                 std::uint32_t desired) noexcept {
  return (GrantedAccess(object, token) & desired) == desired;
}

}  // namespace hoistwarden::platform
