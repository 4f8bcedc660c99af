#include "platform/test_build_hooks.h"

#if HOISTWARDEN_TEST_ROOTS
#include <signal.h>
#include <stdlib.h>

#include <array>
#include <cstddef>
#include <utility>
#endif

namespace hoistwarden::platform {

#if HOISTWARDEN_TEST_ROOTS

namespace {

constexpr std::size_t kHookPoints =
    static_cast<std::size_t>(TestBuildHookPoint::afterExecutableContentHashed) + 1;

std::function<void(const std::string&)>& HookOf(TestBuildHookPoint point) {
  static std::array<std::function<void(const std::string&)>, kHookPoints> hooks;
  return hooks.at(static_cast<std::size_t>(point));
}

}  // namespace

void RunTestBuildHook(TestBuildHookPoint point, const std::string& subject) {
  if (const auto& hook = HookOf(point)) {
    hook(subject);
  }
}

void SetTestBuildHook(TestBuildHookPoint point, std::function<void(const std::string&)> hook) {
  HookOf(point) = std::move(hook);
}

void CrashAtTestCheckpoint(TestCrashCheckpoint checkpoint) noexcept {
  const char* named = ::secure_getenv("HOISTWARDEN_TEST_CRASH_AT");
  if (named != nullptr && named == TestCrashCheckpointName(checkpoint)) {
    ::raise(SIGKILL);
  }
}

std::optional<std::string> TestRootEnvironmentEntry() {
  constexpr const char* kTestRootVariable = "HOISTWARDEN_TEST_SYSTEM_ROOT";
  const char* root = ::secure_getenv(kTestRootVariable);
  if (root == nullptr || *root == '\0') {
    return std::nullopt;
  }
  return std::string(kTestRootVariable) + "=" + root;
}

#else

void RunTestBuildHook(TestBuildHookPoint, const std::string&) {}

std::optional<std::string> TestRootEnvironmentEntry() {
  return std::nullopt;
}

void CrashAtTestCheckpoint(TestCrashCheckpoint) noexcept {}

#endif

std::string_view TestCrashCheckpointName(TestCrashCheckpoint checkpoint) noexcept {
  switch (checkpoint) {
    case TestCrashCheckpoint::backupCreated:
      return "backupCreated";
    case TestCrashCheckpoint::targetActivated:
      return "targetActivated";
    case TestCrashCheckpoint::installerRunning:
      return "installerRunning";
    case TestCrashCheckpoint::claimConsumed:
      return "claimConsumed";
  }
  return {};
}

}  // namespace hoistwarden::platform
