#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event_sink.h"

namespace hoistwarden::platform {

// Every fixed location of the helper's machine-wide state. A production build knows only the fixed
// paths: nothing a caller controls (environment, working folder) moves a trust decision. A build with
// HOISTWARDEN_TEST_ROOTS (tests only) may place them all below one test root, each keeping its layout,
// so that tests of separate processes run against state of their own.
struct SystemRoots {
  std::string registry;         // /var/lib/verna-lift/registry
  std::string systemTasks;      // /var/lib/verna-lift/tasks
  std::string globalNamespace;  // /run/verna-lift/global
  std::string trustStore;       // /etc/verna-lift/trust
  // Where a protected install lives: /opt, /usr/lib, /usr/local/lib.
  std::vector<std::string> protectedInstallRoots;
  // The one program that may raise the helper to root for a user who is not root: /usr/bin/pkexec.
  std::string elevationProgram;

  friend bool operator==(const SystemRoots&, const SystemRoots&) = default;
};

// The fixed locations. In a test build, when the environment names a test root, the same locations
// below it; a test root that is not an absolute path to a directory that only root may write (owned by
// root, no write for its group, others or an ACL entry) raises std::runtime_error.
SystemRoots CurrentSystemRoots();

// A test build with a test root also appends "<id> <type> <text>" (type "information" or "error") as
// one line to "events.log" in the test root, so tests can read the events of processes they started.
// Best effort; a production build does nothing here.
void AppendTestEventRecord(std::uint32_t eventId, EventType type, std::string_view text) noexcept;

// What a program started with a login's environment (a user's task, the relaunched application) needs
// to keep a test build's test root: "HOISTWARDEN_TEST_SYSTEM_ROOT=<root>" when one is named; nothing in
// a production build.
std::vector<std::string> TestRootEnvironment();

}  // namespace hoistwarden::platform
