/*
 * Keeps one process-wide callback that a test build runs inside a registry value write; other
 * builds get an empty function.
 */
#include "platform/registry_test_hooks.h"

#include <utility>

namespace hoistwarden::platform {

#if HOISTWARDEN_TEST_ROOTS

namespace {

std::function<void(const std::string&)>& BetweenFlushAndRenameHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

}  // namespace

void RunBetweenRegistryValueFlushAndRename(const std::string& valueName) {
  // Calling an empty `std::function` would throw, so an unset hook is skipped.
  if (const auto& hook = BetweenFlushAndRenameHook()) {
    hook(valueName);
  }
}

void SetBetweenRegistryValueFlushAndRenameHook(std::function<void(const std::string&)> hook) {
  BetweenFlushAndRenameHook() = std::move(hook);
}

#else

void RunBetweenRegistryValueFlushAndRename(const std::string&) {}

#endif

}  // namespace hoistwarden::platform
