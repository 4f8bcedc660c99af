#pragma once

#include <functional>
#include <string>

namespace hoistwarden::platform {

// A point where a test build lets tests act inside a registry write, so that a writer dying there is
// tested for real. Built like SystemRoots: a production build links the version that does nothing.

// Runs after "<name>.value.next" is flushed and before it is renamed over the value.
void RunBetweenRegistryValueFlushAndRename(const std::string& valueName);

#if HOISTWARDEN_TEST_ROOTS
// Sets the hook; an empty function removes it.
void SetBetweenRegistryValueFlushAndRenameHook(std::function<void(const std::string&)> hook);
#endif

}  // namespace hoistwarden::platform
