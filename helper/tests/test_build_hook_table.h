#pragma once

#include <functional>
#include <string>

#include "platform/test_build_hooks.h"

namespace hoistwarden::testing {

// Sets the helper's hook at `point`; an empty function removes it. The hooks live in one table that the
// first call installs as the helper's TestBuildHooks seam for the rest of the test program.
void SetTestBuildHook(platform::TestBuildHookPoint point, std::function<void(const std::string&)> hook);

}  // namespace hoistwarden::testing
