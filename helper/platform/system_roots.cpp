/*
 * Builds the set of fixed paths from one prefix, which is empty in a production build. With
 * HOISTWARDEN_TEST_ROOTS the prefix comes from the environment, and ReadTestRoot reads and checks
 * it afresh on every call, so nothing is cached. The callers differ on a refused root:
 * CurrentSystemRoots throws, while the event copy and the environment list act as if none were
 * named.
 */
#include "platform/system_roots.h"

#if HOISTWARDEN_TEST_ROOTS
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/owned_handle.h"
#include "platform/ownership_audit.h"
#endif

namespace hoistwarden::platform {
namespace {

// The prefix is joined as plain text: "/tmp/t" gives "/tmp/t/opt", and an empty prefix gives
// "/opt".
SystemRoots RootsBelow(const std::string& prefix) {
  return {
      .registry = prefix + "/var/lib/verna-lift/registry",
      .systemTasks = prefix + "/var/lib/verna-lift/tasks",
      .globalNamespace = prefix + "/run/verna-lift/global",
      .trustStore = prefix + "/etc/verna-lift/trust",
      .protectedInstallRoots = {prefix + "/opt", prefix + "/usr/lib", prefix + "/usr/local/lib"},
      .elevationProgram = prefix + "/usr/bin/pkexec",
  };
}

#if HOISTWARDEN_TEST_ROOTS

constexpr const char* kTestRootVariable = "HOISTWARDEN_TEST_SYSTEM_ROOT";

// An unset and an empty variable are both none; refused stays separate so that a bad root raises
// an error instead of falling back to the real paths.
enum class TestRootState : std::uint8_t { none, accepted, refused };

// The test root the environment names, if any, and whether it is acceptable: a directory that nobody but
// root may write, by the ownership rule.
TestRootState ReadTestRoot(std::string& root) {
  // secure_getenv gives null in a secure-execution process, such as a set-user-ID one, so the
  // variable counts as unset there.
  const char* named = ::secure_getenv(kTestRootVariable);
  if (named == nullptr || *named == '\0') {
    return TestRootState::none;
  }
  root = named;
  if (root.front() != '/') {
    return TestRootState::refused;
  }
  // O_NOFOLLOW refuses a link only in the last component. The ownership is then read from the open
  // descriptor, not from the path again, so it belongs to the directory that was opened.
  const OwnedHandle directory(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  AuditedSecurity security;
  const bool accepted = directory.valid() && ReadAuditedSecurity(directory.get(), security) == 0 &&
                        OnlyTrustedMayWrite(security, 0);
  return accepted ? TestRootState::accepted : TestRootState::refused;
}

#endif

}  // namespace

SystemRoots CurrentSystemRoots() {
#if HOISTWARDEN_TEST_ROOTS
  std::string root;
  // For none, `root` is still empty and the production paths result.
  if (ReadTestRoot(root) == TestRootState::refused) {
    throw std::runtime_error(std::string(kTestRootVariable) +
                             " must name an absolute path to a directory owned by root that neither its "
                             "group nor others may write");
  }
  return RootsBelow(root);
#else
  return RootsBelow("");
#endif
}

#if HOISTWARDEN_TEST_ROOTS

void AppendTestEventRecord(std::uint32_t eventId, EventType type, std::string_view text) noexcept {
  std::string root;
  if (ReadTestRoot(root) != TestRootState::accepted) {
    return;
  }
  // Id 12 of type error with text "x" becomes "12 error x"; any other type is written as
  // information.
  const std::string line = std::to_string(eventId) +
                           (type == EventType::error ? " error " : " information ") + std::string(text) +
                           "\n";
  const int log = ::open((root + "/events.log").c_str(),
                         O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
  if (log < 0) {
    return;
  }
  // One write per line: the lines of separate processes never interleave. A failed write is as
  // ignored as one to the system log this copies.
  [[maybe_unused]] const ssize_t written = ::write(log, line.data(), line.size());
  ::close(log);
}

std::vector<std::string> TestRootEnvironment() {
  std::string root;
  if (ReadTestRoot(root) != TestRootState::accepted) {
    return {};
  }
  return {std::string(kTestRootVariable) + "=" + root};
}

#else

void AppendTestEventRecord(std::uint32_t, EventType, std::string_view) noexcept {}

std::vector<std::string> TestRootEnvironment() {
  return {};
}

#endif

}  // namespace hoistwarden::platform
