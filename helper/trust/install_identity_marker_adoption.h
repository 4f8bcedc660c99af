#pragma once

#include <string_view>

#include "core/stage_provenance.h"
#include "platform/file_handle.h"

namespace hoistwarden::trust {

// Gives an installed directory of a same-user install the staged install identity marker when it has
// none, so that the target proves its package the way a later install checks it. The marker is written
// under "<marker>.<txid>.next" (created new, never through a link), flushed, renamed to the marker name
// without replacing anything and the directory flushed; a marker already there, or put there first by
// another helper, is only verified. A temporary file never stays behind. Refusals raise
// NativeInstallAuthorizationError; the file primitives' errors pass through.
void AdoptInstallIdentityMarker(std::string_view target, std::string_view stage, std::string_view packageId,
                                std::string_view expectedSha256, std::string_view transactionId,
                                const core::StageProvenance& provenance);

// The marker below `directory` is the package's and has the expected digest ("installed target identity
// marker mismatch").
void VerifyAdoptedInstallIdentityMarker(const platform::FileHandle& directory, std::string_view packageId,
                                        std::string_view expectedSha256);

}  // namespace hoistwarden::trust
