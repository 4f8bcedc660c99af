#pragma once

#include <string>
#include <string_view>

#include "core/native_install_wire_records.h"

namespace glowmere::runner {

// The caller's side of the wire messages the helper's codec defines: the helper decodes commands and
// encodes Ready and status messages; the plugin does the reverse with the helper's own checks.

// Canonical text of a command that the helper's validation accepts.
std::string EncodeNativeInstallCommandV1(const hoistwarden::core::NativeInstallCommandV1& command);

// A Ready frame: canonical, exactly its six keys, valid by the helper's rules. Raises a PlatformFailure
// "helperRejected" that names the fault.
hoistwarden::core::NativeInstallReadyV1 DecodeNativeInstallReadyV1(std::string_view text);

// A status frame, likewise; raises "invalidHelperStatus".
hoistwarden::core::NativeInstallTransactionStatusV1 DecodeNativeInstallTransactionStatusV1(
    std::string_view text);

}  // namespace glowmere::runner
