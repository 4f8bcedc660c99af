/*
 * Answers start-identity queries by passing each one, with the object's own proc root, to the
 * matching reader and returning its result unchanged. One shared source over the default root is
 * built on first use.
 */
#include "platform/process_start_identity_source.h"

#include "platform/process_start_identity.h"

namespace hoistwarden::platform {

int LinuxProcessStartIdentitySource::ofProcess(std::int64_t processId,
                                               std::int64_t& identity) const noexcept {
  return ReadProcessStartIdentity(processId, identity, procRoot_);
}

int LinuxProcessStartIdentitySource::ofPidfd(int pidfd, std::int64_t& identity) const noexcept {
  return ReadPidfdStartIdentity(pidfd, identity, procRoot_);
}

const ProcessStartIdentitySource& SystemProcessStartIdentities() noexcept {
  static const LinuxProcessStartIdentitySource source;
  return source;
}

}  // namespace hoistwarden::platform
