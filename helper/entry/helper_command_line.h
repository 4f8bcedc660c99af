#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/native_install_authorization.h"

namespace hoistwarden::entry {

// Selects the one mode that the arguments match exactly (count, and every switch byte for byte at its
// position; argument 0 is the program), applies its elevation rule, checks its transaction id or nonce,
// and runs it. Returns the exit code: 160 when no mode matches or an argument is unreadable, 740 when
// the elevation rule is broken (both before anything is touched), 5 when the cryptography library
// cannot start or the mode's body failed, else what the mode returned. `installPlatform` is the platform
// whose releases the protected install session installs: this build's own, except in the test driver of
// the installer route.
int RunHelperCommandLine(int argumentCount, const char* const* arguments,
                         std::string_view installPlatform = core::kNativeInstallPlatform);

// Stores `argument` in `out` when it has exactly `length` bytes, each below 128; false otherwise (also
// for no argument).
bool ReadAsciiArgumentOfLength(const char* argument, std::size_t length, std::string& out);

}  // namespace hoistwarden::entry
