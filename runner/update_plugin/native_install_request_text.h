#pragma once

#include <string>

#include "core/native_install_request_v1.h"

namespace glowmere::runner {

// The canonical JSON text of a request: keys in byte order at every level, no white space;
// "diagnosticsDestination" only when present.
std::string EncodeNativeInstallRequestV1(const hoistwarden::core::NativeInstallRequestV1& request);

// The text of a request that the helper's own decoder accepts; a request it refuses raises a
// PlatformFailure "invalidInstallRequest" carrying the decoder's code, and nothing is sent.
std::string CheckedNativeInstallRequestText(const hoistwarden::core::NativeInstallRequestV1& request);

}  // namespace glowmere::runner
