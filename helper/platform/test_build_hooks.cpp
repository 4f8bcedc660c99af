#include "platform/test_build_hooks.h"

#include <utility>

namespace hoistwarden::platform {

#if HOISTWARDEN_TEST_ROOTS

namespace {

std::function<void(const std::string&)>& BetweenFixedExecutableOpensHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

}  // namespace

void RunBetweenFixedExecutableOpens(const std::string& path) {
  if (const auto& hook = BetweenFixedExecutableOpensHook()) {
    hook(path);
  }
}

void SetBetweenFixedExecutableOpensHook(std::function<void(const std::string&)> hook) {
  BetweenFixedExecutableOpensHook() = std::move(hook);
}

#else

void RunBetweenFixedExecutableOpens(const std::string&) {}

#endif

}  // namespace hoistwarden::platform
