#pragma once

#include <functional>
#include <string>

namespace hoistwarden::platform {

// Points where a test build lets tests act inside a check, so that races are tested for real. Built
// like SystemRoots: a production build links the version that does nothing and cannot be set.

// Runs between the two opens of a fixed executable (the path is the one being verified).
void RunBetweenFixedExecutableOpens(const std::string& path);

#if HOISTWARDEN_TEST_ROOTS
// Sets the hook of RunBetweenFixedExecutableOpens; an empty function removes it.
void SetBetweenFixedExecutableOpensHook(std::function<void(const std::string&)> hook);
#endif

}  // namespace hoistwarden::platform
